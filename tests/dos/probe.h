// What the small DOS programs of the tests (KEYREAD.COM, SCRDUMP.COM) share: DOS's services
// called directly, without the program's DOS platform, so that each probe sees DOS as the
// next program of a batch file would; the file name their command tail gives; writing their
// finding to it and the exit.
#ifndef PCXVIEW_TESTS_DOS_PROBE_H
#define PCXVIEW_TESTS_DOS_PROBE_H

#include <stdint.h>

#include "platform/dos/registers.h"

extern "C" const uint8_t ProgramSegmentPrefix[256];

namespace probe {

// Interrupt 21h, function AH; the carry flag as it came back.
inline uint16_t Dos(uint8_t Function, Registers& R) {
  R.ah = Function;
  DosInterrupt(DosInterruptNumber, &R);
  return R.flags & CarryFlag;
}

[[noreturn]] inline void Exit(uint8_t Code) {
  Registers R = NewRegisters();
  R.al = Code;
  for (;;) Dos(0x4C, R);
}

// The command tail's first word, as a name for DOS (ended by a 0).
template <uint16_t Size>
void TakeName(uint8_t (&Name)[Size]) {
  const uint8_t Length = ProgramSegmentPrefix[0x80];
  const uint8_t* Tail = ProgramSegmentPrefix + 0x81;
  uint16_t At = 0, Used = 0;
  while (At < Length && Tail[At] <= ' ') ++At;
  while (At < Length && Tail[At] > ' ' && Used + 1u < Size) Name[Used++] = Tail[At++];
  Name[Used] = 0;
}

// Count bytes into a new file of that name, then the exit: 0, or 1 when the file cannot be
// written.
[[noreturn]] inline void WriteAndExit(const uint8_t* Name, const uint8_t* Bytes, uint16_t Count) {
  Registers R = NewRegisters();
  R.dx = Near(Name);  // 3Ch create: CX attributes 0, DS:DX the name; AX the handle
  if (Dos(0x3C, R)) Exit(1);
  const uint16_t Handle = R.ax;
  R = NewRegisters();
  R.bx = Handle;  // 40h write
  R.cx = Count;
  R.dx = Near(Bytes);
  if (Dos(0x40, R) || R.ax != Count) Exit(1);
  R = NewRegisters();
  R.bx = Handle;  // 3Eh close
  if (Dos(0x3E, R)) Exit(1);
  Exit(0);
}

}  // namespace probe

#endif
