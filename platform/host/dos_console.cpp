// DOS console, clock, command line, breaks and the end of the process, on Linux.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/host.h"
#include "platform/host/vga_output.h"
#include "platform/host_common/whole_transfer.h"
#include "platform/platform.h"

namespace {

uint8_t* CommandTail;
uint16_t CommandTailLength;

// Direct console output goes to fd 1, written out at each line end and at the end.
uint8_t DirectBuffer[256];
unsigned DirectCount;

void FlushDirectOutput() {
  WriteWhole(1, DirectBuffer, DirectCount);
  DirectCount = 0;
}

void OnBreak(int) { HostBreak(); }

// A stop (SIGTSTP) gives the terminal back first: the view's screen, then raw mode. The
// key wait takes it again when the run is continued in the foreground.
void OnStop(int) {
  const int Saved = errno;
  MonitorPause();
  TerminalPause();
  kill(getpid(), SIGSTOP);
  errno = Saved;
}

void OnContinue(int) { TerminalContinued(); }

const int BreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void HostSetCommandLine(int Argc, char** Argv) {
  size_t Length = 0;
  for (int I = 1; I < Argc; ++I) Length += strlen(Argv[I]) + (I > 1);
  if (Length > 0xFFFF) Length = 0xFFFF;
  CommandTail = static_cast<uint8_t*>(malloc(Length + 1));
  if (CommandTail == nullptr) return;
  size_t At = 0;
  for (int I = 1; I < Argc && At < Length; ++I) {
    if (I > 1) CommandTail[At++] = ' ';
    for (const char* C = Argv[I]; *C != 0 && At < Length; ++C) CommandTail[At++] = static_cast<uint8_t>(*C);
  }
  CommandTailLength = static_cast<uint16_t>(At);
}

uint16_t DosCommandTail(const uint8_t** Text) {
  static const uint8_t Empty[1] = {0};
  *Text = CommandTail ? CommandTail : Empty;
  return CommandTailLength;
}

void DosDirectOutput(uint8_t Ch) {
  DirectBuffer[DirectCount++] = Ch;
  // While the picture is drawn on the terminal, a line written now would vanish with it.
  if ((Ch == '\n' && !MonitorHoldsTerminal()) || DirectCount == sizeof DirectBuffer) FlushDirectOutput();
}

uint8_t DosDirectInput() {
  uint8_t Key;
  if (MonitorReadKey(&Key)) return Key;
  return TerminalReadKey();
}

void DosGetTime(uint8_t* Hour, uint8_t* Minute, uint8_t* Second, uint8_t* Hundredths) {
  struct timespec Now;
  clock_gettime(CLOCK_REALTIME, &Now);
  struct tm Local;
  localtime_r(&Now.tv_sec, &Local);
  *Hour = static_cast<uint8_t>(Local.tm_hour);
  *Minute = static_cast<uint8_t>(Local.tm_min);
  *Second = static_cast<uint8_t>(Local.tm_sec > 59 ? 59 : Local.tm_sec);  // a leap second
  *Hundredths = static_cast<uint8_t>(Now.tv_nsec / 10000000);
}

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
  MonitorClose();
  TerminalRestore();
}

void DosExit(uint8_t Code) {
  HostRestoreAll();  // first: a terminal showing the picture gets its text screen back
  FlushDirectOutput();
  TextScreenWriteOut();
  _exit(Code);
}
