// DOS's console, clock, command tail and end of the process on Linux: direct output to fd 1,
// direct input from the key wait, the real-time clock, the arguments joined as a command
// tail. Owns the direct output's buffer, written out at each line end and at the end.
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
  if ((Ch == '\n' && !VgaOutputHoldsTerminal()) || DirectCount == sizeof DirectBuffer) FlushDirectOutput();
}

uint8_t DosDirectInput() {
  const int Key = HostReadKey();
  if (Key == TerminalGone) HostBreak();
  return static_cast<uint8_t>(Key);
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

namespace {

// pcxview takes no options: a first word such as --help is a picture's name, as on DOS, and
// fails to open. After the program's own line, stderr says where its use is told.
void SayWhereTheManualIs(uint8_t Code) {
  if (Code != 103 || CommandTailLength == 0 || CommandTail[0] != '-') return;
  static const char Line[] = "pcxview takes no options, only a picture's name: man pcxview tells its use\n";
  WriteWhole(2, Line, sizeof Line - 1);
}

}  // namespace

void DosExit(uint8_t Code) {
  HostRestoreAll();  // first: a terminal showing the picture gets its text screen back
  FlushDirectOutput();
  TextScreenWriteOut();
  SayWhereTheManualIs(Code);
  _exit(Code);
}
