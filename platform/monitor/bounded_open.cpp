// A view's opening under a bound (bounded_open.h): the thread that opens and the wait for
// it. Owns the opening's thread and what it reports: a byte a stage through a pipe.
#include "platform/monitor/bounded_open.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include "platform/host_common/monitor_link.h"

namespace {

pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
bool Abandoned, Finished;
int Report = -1;  // the thread's end of the pipe
bool (*Opening)();
void (*Closing)();

const char Connected = 'c', Succeeded = 'y', Failed = 'n';

void Tell(char What) {
  while (write(Report, &What, 1) < 0 && errno == EINTR) {
  }
}

void* OpenInThread(void*) {
  const bool Opened = Opening();
  pthread_mutex_lock(&Lock);
  Finished = true;
  const bool Late = Abandoned;
  if (Late && Opened) Closing();
  pthread_mutex_unlock(&Lock);
  if (!Late) Tell(Opened ? Succeeded : Failed);
  close(Report);
  return nullptr;
}

double Seconds() {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<double>(Now.tv_sec) + Now.tv_nsec / 1e9;
}

// The next byte from the opening within the bound; 0 when none came in time. pcxview's end
// of the link ends the monitor meanwhile: nothing is shown yet, nothing is to be given back.
char NextReport(int Fd, double Until) {
  for (;;) {
    const double Left = Until - Seconds();
    if (Left <= 0) return 0;
    struct pollfd Waits[2] = {{Fd, POLLIN, 0}, {MonitorLinkFd, POLLRDHUP, 0}};
    const int Ready = poll(Waits, 2, static_cast<int>(Left * 1000) + 1);
    if (Ready < 0 && errno != EINTR) return 0;
    if (Ready <= 0) continue;
    if (Waits[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) _exit(0);
    char Byte;
    const ssize_t Got = read(Fd, &Byte, 1);
    if (Got == 1) return Byte;
    if (Got == 0) return Failed;
  }
}

}  // namespace

OpenOutcome OpenWithinBound(bool (*Open)(), void (*CloseLate)()) {
  int Ends[2];
  if (pipe2(Ends, O_CLOEXEC) != 0) return Open() ? OpenedInTime : FailedInTime;
  Opening = Open;
  Closing = CloseLate;
  Report = Ends[1];
  pthread_t Thread;
  if (pthread_create(&Thread, nullptr, OpenInThread, nullptr) != 0) {
    close(Ends[0]);
    close(Ends[1]);
    return Open() ? OpenedInTime : FailedInTime;
  }
  pthread_detach(Thread);
  OpenOutcome Outcome = ConnectionOverdue;
  char Byte = NextReport(Ends[0], Seconds() + StageSeconds);
  if (Byte == Connected) {
    Outcome = OpeningOverdue;
    Byte = NextReport(Ends[0], Seconds() + StageSeconds);
  }
  if (Byte == Succeeded || Byte == Failed) {
    close(Ends[0]);
    return Byte == Succeeded ? OpenedInTime : FailedInTime;
  }
  pthread_mutex_lock(&Lock);
  if (Finished) {
    // It ended just now: its last byte is in the pipe.
    pthread_mutex_unlock(&Lock);
    do Byte = NextReport(Ends[0], Seconds() + 1);
    while (Byte == Connected);
    close(Ends[0]);
    return Byte == Succeeded ? OpenedInTime : FailedInTime;
  }
  Abandoned = true;
  pthread_mutex_unlock(&Lock);
  close(Ends[0]);
  return Outcome;
}

void OpenStageDone() { Tell(Connected); }

bool OpenAbandoned() {
  pthread_mutex_lock(&Lock);
  const bool Answer = Abandoned;
  pthread_mutex_unlock(&Lock);
  return Answer;
}
