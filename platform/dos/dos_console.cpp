// DOS console, clock, command tail and the end of the process, interrupt 21h.
#include "platform/dos/dos.h"
#include "platform/platform.h"

// 06h direct console output: DL the character. (DL = FFh would read instead; no caller
// writes that byte.)
void DosDirectOutput(uint8_t Ch) {
  Registers R = NewRegisters();
  R.dl = Ch;
  DosService(0x06, R);
}

// 44h, AL 00h device information of handle 0: a device (bit 7) that is the console's input
// (bit 0), not a file or another device that standard input was redirected to.
static bool InputIsConsole() {
  enum : uint16_t { ConsoleInput = 0x81 };
  Registers R = NewRegisters();
  return DosService(0x44, R) == 0 && (R.dx & ConsoleInput) == ConsoleInput;
}

// 07h direct character input without echo: AL the character; no break check. A key without
// a character comes from the console as 0 and then its scan code: the scan code is read too,
// so that it does not reach the next program or the prompt. A 0 of a redirected input is
// one byte like any other.
uint8_t DosDirectInput() {
#ifdef MEASURE_PICTURE_TIME
  PictureTimeReport();  // the program waits for a key only once the picture is complete
#endif
  Registers R = NewRegisters();
  DosService(0x07, R);
  const uint8_t Ch = R.al;
  if (Ch == 0 && InputIsConsole()) DosService(0x07, R);
  return Ch;
}

// 2Ch get the time: CH hour, CL minute, DH second, DL hundredths.
void DosGetTime(uint8_t* Hour, uint8_t* Minute, uint8_t* Second, uint8_t* Hundredths) {
  Registers R = NewRegisters();
  DosService(0x2C, R);
  *Hour = R.ch;
  *Minute = R.cl;
  *Second = R.dh;
  *Hundredths = R.dl;
}

// 4Ch end the process: AL the exit code.
void DosExit(uint8_t Code) {
  Registers R = NewRegisters();
  R.al = Code;
  for (;;) DosService(0x4C, R);
}

uint16_t DosCommandTail(const uint8_t** Text) {
  enum : uint16_t { TailLength = 0x80, TailText = 0x81 };
  *Text = ProgramSegmentPrefix + TailText;
  return ProgramSegmentPrefix[TailLength];
}
