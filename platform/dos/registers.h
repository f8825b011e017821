// The one way into DOS and the BIOS: a register set, loaded before the interrupt and stored
// back after it, flags included. Only interrupt.S issues an interrupt.
#ifndef PCXVIEW_PLATFORM_DOS_REGISTERS_H
#define PCXVIEW_PLATFORM_DOS_REGISTERS_H

#include <stdint.h>

#define BYTE_PAIR(Word, Low, High) \
  union {                          \
    uint16_t Word;                 \
    struct {                       \
      uint8_t Low, High;           \
    };                             \
  }

// The layout is interrupt.S's: keep the two in step.
struct Registers {
  BYTE_PAIR(ax, al, ah);  // offset 0
  BYTE_PAIR(bx, bl, bh);  // 2
  BYTE_PAIR(cx, cl, ch);  // 4
  BYTE_PAIR(dx, dl, dh);  // 6
  uint16_t si;            // 8
  uint16_t di;            // 10
  uint16_t flags;         // 12, out only
  uint16_t es;            // 14, out only (35h returns a vector in ES:BX)
};

#undef BYTE_PAIR

enum : uint16_t { CarryFlag = 0x0001 };

// Every field zero. The carry flag is not among them: interrupt.S sets it just before the
// INT, so that a service that does nothing reads as failed.
inline Registers NewRegisters() {
  Registers R;
  R.ax = R.bx = R.cx = R.dx = R.si = R.di = R.flags = R.es = 0;
  return R;
}

enum : uint8_t { VideoBiosInterrupt = 0x10, DosInterruptNumber = 0x21 };

extern "C" void DosInterrupt(uint8_t Number, Registers* Regs);

// A near pointer as DOS sees it: an offset in the program's one segment.
inline uint16_t Near(const void* Pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(Pointer));
}

#endif
