// A failed run's message, where there is no terminal: pcxview's error line goes to stderr
// and its run-time error to stdout, both of which a desktop sends nowhere anyone looks. Both
// are passed on as they come, and kept: the text screen that stderr receives, else stdout's
// last line, is the message.
//
// The box is our own, drawn with Xlib (message_box.h). Without a display, libX11 or a font,
// the message goes to stderr only.
#include "platform/launcher/shown_failure.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host_common/whole_transfer.h"
#include "platform/launcher/message_box.h"

namespace {

const int BreakCode = 255;

volatile pid_t Viewer = -1;

// A break sent to this process is meant for the run.
void PassOn(int Signal) {
  if (Viewer > 0) kill(Viewer, Signal);
}

// What one of the viewer's outputs said: its whole text up to a bound (stderr's text
// screen), or its last line (stdout's run-time error).
struct Kept {
  char Text[2048];
  size_t Length;
  char Line[256];
  size_t LineLength;
  char LastLine[256];
};

void EndLine(Kept& K) {
  if (K.LineLength > 0) {
    memcpy(K.LastLine, K.Line, K.LineLength);
    K.LastLine[K.LineLength] = 0;
  }
  K.LineLength = 0;
}

void Keep(Kept& K, const char* Bytes, size_t Count) {
  for (size_t I = 0; I < Count; ++I) {
    const char C = Bytes[I];
    if (K.Length < sizeof K.Text - 1) K.Text[K.Length++] = C;
    if (C == '\n') {
      EndLine(K);
    } else if (C != '\r' && K.LineLength < sizeof K.Line - 1) {
      K.Line[K.LineLength++] = C;
    }
  }
}

// Passes the viewer's stdout and stderr on until both end.
void PassOutputOn(int Out, int Err, Kept& Said, Kept& Printed) {
  struct pollfd Ends[2] = {{Out, POLLIN, 0}, {Err, POLLIN, 0}};
  int Open = 2;
  while (Open > 0) {
    if (poll(Ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int I = 0; I < 2; ++I) {
      if (Ends[I].fd < 0 || Ends[I].revents == 0) continue;
      char Bytes[4096];
      const ssize_t Got = read(Ends[I].fd, Bytes, sizeof Bytes);
      if (Got < 0 && errno == EINTR) continue;
      if (Got <= 0) {
        close(Ends[I].fd);
        Ends[I].fd = -1;
        --Open;
        continue;
      }
      // Ours may be closed or gone: what the viewer said is still kept.
      WriteWhole(I == 0 ? 1 : 2, Bytes, static_cast<size_t>(Got));
      Keep(I == 0 ? Printed : Said, Bytes, static_cast<size_t>(Got));
    }
  }
}

}  // namespace

int RunShowingFailure(char* const Args[]) {
  int Out[2], Err[2];
  if (pipe2(Out, O_CLOEXEC) != 0 || pipe2(Err, O_CLOEXEC) != 0) return 127;
  signal(SIGPIPE, SIG_IGN);
  struct sigaction Action;
  memset(&Action, 0, sizeof Action);
  Action.sa_handler = PassOn;
  static const int Breaks[] = {SIGINT, SIGTERM, SIGHUP};
  for (int Signal : Breaks) sigaction(Signal, &Action, nullptr);

  const pid_t Pid = fork();
  if (Pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (dup2(Out[1], 1) < 0 || dup2(Err[1], 2) < 0) _exit(127);
    execv(Args[0], Args);
    fprintf(stderr, "pcxview-open: cannot run %s: %s\n", Args[0], strerror(errno));
    _exit(127);
  }
  close(Out[1]);
  close(Err[1]);
  if (Pid < 0) return 127;
  Viewer = Pid;

  static Kept Said, Printed;  // stderr, stdout
  PassOutputOn(Out[0], Err[0], Said, Printed);
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  Viewer = -1;
  // From here a break ends this process, the message box with it.
  for (int Signal : Breaks) signal(Signal, SIG_DFL);
  const int Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  if (Code == 0 || Code == BreakCode) return Code;

  EndLine(Printed);
  while (Said.Length > 0 && (Said.Text[Said.Length - 1] == '\n' || Said.Text[Said.Length - 1] == '\r'))
    --Said.Length;
  Said.Text[Said.Length] = 0;
  char Message[sizeof Said.Text + 64];
  if (Said.Length > 0)
    snprintf(Message, sizeof Message, "%s", Said.Text);
  else if (Printed.LastLine[0] != 0)
    snprintf(Message, sizeof Message, "%s", Printed.LastLine);
  else if (WIFSIGNALED(Status))
    snprintf(Message, sizeof Message, "pcxview ended by signal %d.", WTERMSIG(Status));
  else
    snprintf(Message, sizeof Message, "pcxview ended with exit code %d.", Code);
  ShowMessageBox(Message, Code);
  return Code;
}
