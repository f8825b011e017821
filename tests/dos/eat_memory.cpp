// EATMEM.COM KB: stays resident over all conventional memory but the last KB kilobytes, so
// that the next program started gets only that much. For the test of a band buffer that
// does not fit.
#include <stdint.h>

#include "platform/dos/registers.h"

extern "C" const uint8_t ProgramSegmentPrefix[256];

extern "C" [[noreturn]] void DosMain() {
  const uint8_t Length = ProgramSegmentPrefix[0x80];
  const uint8_t* Tail = ProgramSegmentPrefix + 0x81;
  uint16_t Leave = 0;
  for (uint16_t I = 0; I < Length; ++I)
    if (Tail[I] >= '0' && Tail[I] <= '9') Leave = static_cast<uint16_t>(Leave * 10 + (Tail[I] - '0'));

  uint16_t Segment;
  asm("movw %%cs, %0" : "=r"(Segment));
  const uint16_t Top = static_cast<uint16_t>(ProgramSegmentPrefix[2] | ProgramSegmentPrefix[3] << 8);
  const uint16_t Owned = static_cast<uint16_t>(Top - Segment);      // paragraphs
  const uint16_t LeaveParagraphs = static_cast<uint16_t>(Leave * 64u);
  const uint16_t Keep = Owned > LeaveParagraphs + 0x1000u ? static_cast<uint16_t>(Owned - LeaveParagraphs)
                                                          : 0x1000u;

  Registers R = NewRegisters();
  R.ah = 0x31;  // 31h terminate and stay resident: AL exit code, DX paragraphs kept
  R.dx = Keep;
  for (;;) DosInterrupt(DosInterruptNumber, &R);
}
