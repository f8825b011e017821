// What a run of the real program left: its exit code and what it wrote to stdout and stderr,
// collected the one way the binary tests need it.
#ifndef PCXVIEW_TESTS_HOST_CHILD_OUTCOME_H
#define PCXVIEW_TESTS_HOST_CHILD_OUTCOME_H

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct Outcome {
  int ExitCode = -1;  // 1000 + the signal for a run a signal ended
  std::string Out, Err;
};

inline std::string ReadAll(int Fd) {
  std::string Text;
  char Buffer[4096];
  for (ssize_t N; (N = read(Fd, Buffer, sizeof Buffer)) > 0;) Text.append(Buffer, static_cast<size_t>(N));
  return Text;
}

// Reads the child's stdout and stderr pipes (either -1 when not captured) together until both
// close, so that a child filling one while the other is read cannot stall both, then closes
// them and reaps the child.
inline Outcome CollectOutcome(pid_t Pid, int Out, int Err) {
  Outcome O;
  struct Stream {
    int Fd;
    std::string* Text;
  };
  std::vector<Stream> Open;
  if (Out >= 0) Open.push_back({Out, &O.Out});
  if (Err >= 0) Open.push_back({Err, &O.Err});
  while (!Open.empty()) {
    std::vector<pollfd> Polled;
    for (const Stream& S : Open) Polled.push_back({S.Fd, POLLIN, 0});
    if (poll(Polled.data(), Polled.size(), -1) < 0) continue;
    for (size_t I = Polled.size(); I-- > 0;) {
      if (Polled[I].revents == 0) continue;
      char Buffer[4096];
      const ssize_t N = read(Open[I].Fd, Buffer, sizeof Buffer);
      if (N > 0) {
        Open[I].Text->append(Buffer, static_cast<size_t>(N));
      } else {
        close(Open[I].Fd);
        Open.erase(Open.begin() + static_cast<long>(I));
      }
    }
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  O.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 1000 + WTERMSIG(Status);
  return O;
}

#endif
