// Interrupts 23h and 24h on Linux: SIGINT, SIGTERM and SIGHUP are the keyboard break and end
// the run through the orderly end with 255; a stop (SIGTSTP) and a continue give the terminal
// back and take it again. Owns the signal handlers and the giving back of everything the run
// holds (the monitor, the terminal's raw mode) however the process ends.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/host.h"
#include "platform/host/vga_output.h"
#include "platform/platform.h"

namespace {

void OnBreak(int) { HostBreak(); }

// A stop (SIGTSTP) gives the terminal back first: the view's screen, then raw mode. The
// key wait takes it again when the run is continued in the foreground.
void OnStop(int) {
  const int Saved = errno;
  VgaOutputPause();
  TerminalPause();
  kill(getpid(), SIGSTOP);
  errno = Saved;
}

void OnContinue(int) { TerminalContinued(); }

const int BreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void DosTakeOverBreaks() {
  struct sigaction Action;
  memset(&Action, 0, sizeof Action);
  Action.sa_handler = OnBreak;
  sigfillset(&Action.sa_mask);
  for (int Signal : BreakSignals) sigaction(Signal, &Action, nullptr);
  Action.sa_flags = SA_RESTART;
  Action.sa_handler = OnStop;
  sigaction(SIGTSTP, &Action, nullptr);
  Action.sa_handler = OnContinue;
  sigaction(SIGCONT, &Action, nullptr);
}

void DosGiveBackBreaks() {
  for (int Signal : BreakSignals) signal(Signal, SIG_DFL);
  signal(SIGTSTP, SIG_DFL);
  signal(SIGCONT, SIG_DFL);
}

void HostBreak() {
  // The orderly end with 255 and nothing more written; a second break waits for it.
  sigset_t All;
  sigfillset(&All);
  sigprocmask(SIG_BLOCK, &All, nullptr);
  HostRestoreAll();
  _exit(255);
}

void HostRestoreAll() {
  VgaOutputClose();
  TerminalRestore();
}
