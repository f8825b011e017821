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

// 07h direct character input without echo: AL the character; no break check.
uint8_t DosDirectInput() {
#ifdef MEASURE_PICTURE_TIME
  PictureTimeReport();  // the program waits for a key only once the picture is complete
#endif
  Registers R = NewRegisters();
  DosService(0x07, R);
  return R.al;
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
