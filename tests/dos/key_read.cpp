// KEYREAD.COM NAME: asks DOS, without waiting, for a byte that the console holds for the next
// program (function 06h, DL FFh: direct console input), as the next program of a batch file
// or the prompt would get it, and writes to the file NAME "N" when there is none, or "Y" and
// the byte; so that a test can tell whether the program before it left part of a key behind.
// Exit code 0, or 1 when the file cannot be written.
#include <stdint.h>

#include "platform/dos/registers.h"

extern "C" const uint8_t ProgramSegmentPrefix[256];

namespace {

uint8_t Name[128];
uint8_t Said[2] = {'N', 0};

enum : uint16_t { ZeroFlag = 0x0040 };

uint16_t Dos(uint8_t Function, Registers& R) {
  R.ah = Function;
  DosInterrupt(DosInterruptNumber, &R);
  return R.flags & CarryFlag;
}

[[noreturn]] void Exit(uint8_t Code) {
  Registers R = NewRegisters();
  R.al = Code;
  for (;;) Dos(0x4C, R);
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  const uint8_t Length = ProgramSegmentPrefix[0x80];
  const uint8_t* Tail = ProgramSegmentPrefix + 0x81;
  uint16_t At = 0, Used = 0;
  while (At < Length && Tail[At] <= ' ') ++At;
  while (At < Length && Tail[At] > ' ' && Used + 1u < sizeof Name) Name[Used++] = Tail[At++];
  Name[Used] = 0;

  Registers R = NewRegisters();
  R.dl = 0xFF;  // 06h with DL FFh: a byte in AL and ZF clear, or ZF set when none is there
  Dos(0x06, R);
  if ((R.flags & ZeroFlag) == 0) {
    Said[0] = 'Y';
    Said[1] = R.al;
  }
  const uint16_t Count = Said[0] == 'Y' ? 2 : 1;

  R = NewRegisters();
  R.dx = Near(Name);  // 3Ch create: CX attributes 0, DS:DX the name; AX the handle
  if (Dos(0x3C, R)) Exit(1);
  const uint16_t Handle = R.ax;
  R = NewRegisters();
  R.bx = Handle;  // 40h write
  R.cx = Count;
  R.dx = Near(Said);
  if (Dos(0x40, R) || R.ax != Count) Exit(1);
  R = NewRegisters();
  R.bx = Handle;  // 3Eh close
  if (Dos(0x3E, R)) Exit(1);
  Exit(0);
}
