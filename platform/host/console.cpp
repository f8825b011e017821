// DOS console, clock, command line, breaks and the end of the process, on Linux.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/host.h"
#include "platform/host/monitor.h"
#include "platform/platform.h"

namespace {

uint8_t* CommandTail;
uint16_t CommandTailLength;

// Direct console output goes to fd 1, written out at each line end and at the end.
uint8_t DirectBuffer[256];
unsigned DirectCount;

void WriteAll(int Fd, const uint8_t* Bytes, size_t Count) {
  while (Count > 0) {
    ssize_t N = write(Fd, Bytes, Count);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return;
    Bytes += N;
    Count -= static_cast<size_t>(N);
  }
}

void FlushDirectOutput() {
  WriteAll(1, DirectBuffer, DirectCount);
  DirectCount = 0;
}

void OnBreak(int) {
  // The orderly end with 255 and nothing more written.
  HostRestoreAll();
  _exit(255);
}

bool HasInputWithin(int Milliseconds) {
  struct pollfd Input = {0, POLLIN, 0};
  return poll(&Input, 1, Milliseconds) > 0;
}

int ReadInputByte() {
  uint8_t Byte;
  for (;;) {
    ssize_t N = read(0, &Byte, 1);
    if (N == 1) return Byte;
    if (N < 0 && errno == EINTR) continue;
    return -1;  // end of input, or an error: either ends the wait
  }
}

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
  TerminalEnterRaw();
  int Byte = ReadInputByte();
  // A cursor or function key arrives from a terminal as ESC [ or ESC O and more; DOS gives 0
  // for a key without a character of its own. The rest of its bytes are discarded.
  if (Byte == 0x1B && isatty(0) && HasInputWithin(25)) {
    int Next = ReadInputByte();
    if (Next == '[' || Next == 'O') Byte = 0;
  }
  TerminalRestore();
  return Byte < 0 ? 0 : static_cast<uint8_t>(Byte);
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
}

void DosGiveBackBreaks() {
  for (int Signal : BreakSignals) signal(Signal, SIG_DFL);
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
