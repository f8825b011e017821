// SCRDUMP.COM NAME: writes the 80 x 25 text screen of page 0 (B800:0000, a character and an
// attribute per cell, 4,000 bytes) to the file NAME, so that a test can read what the
// program before it left on the screen. Exit code 0, or 1 when the file cannot be written.
#include <stdint.h>

#include "platform/dos/registers.h"

extern "C" const uint8_t ProgramSegmentPrefix[256];

namespace {

enum : uint16_t { ScreenBytes = 80 * 25 * 2, TextSegment = 0xB800 };

uint8_t Screen[ScreenBytes];
uint8_t Name[128];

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

  uint32_t To = Near(Screen), From = 0, Count = ScreenBytes;
  asm volatile("pushw %%ds\n\tmovw %w[Segment], %%ds\n\trep movsb\n\tpopw %%ds"
               : "+D"(To), "+S"(From), "+c"(Count)
               : [Segment] "r"(static_cast<uint16_t>(TextSegment))
               : "memory");

  Registers R = NewRegisters();
  R.dx = Near(Name);  // 3Ch create: CX attributes 0, DS:DX the name; AX the handle
  if (Dos(0x3C, R)) Exit(1);
  const uint16_t Handle = R.ax;
  R = NewRegisters();
  R.bx = Handle;  // 40h write
  R.cx = ScreenBytes;
  R.dx = Near(Screen);
  if (Dos(0x40, R) || R.ax != ScreenBytes) Exit(1);
  R = NewRegisters();
  R.bx = Handle;  // 3Eh close
  if (Dos(0x3E, R)) Exit(1);
  Exit(0);
}
