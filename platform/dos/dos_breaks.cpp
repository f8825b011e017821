// Keyboard break (INT 23h) and critical error (INT 24h) taken over for the run.
#include "platform/dos/dos.h"
#include "platform/platform.h"

extern "C" void BreakHandler();
extern "C" void CriticalErrorHandler();

volatile uint8_t CriticalErrorNumber;
volatile uint8_t CriticalErrorSeen;

namespace {

enum : uint8_t { BreakVector = 0x23, CriticalErrorVector = 0x24 };

struct FarPointer {
  uint16_t Offset, Segment;
};

FarPointer SavedBreak, SavedCriticalError;
bool TakenOver;

// 35h get interrupt vector: AL the number; ES:BX the vector.
FarPointer GetVector(uint8_t Number) {
  Registers R = NewRegisters();
  R.al = Number;
  DosService(0x35, R);
  return FarPointer{R.bx, R.es};
}

// 25h set interrupt vector: AL the number, DS:DX the handler. DS is only ever ours, so a
// vector of another segment goes back through the interrupt table itself.
void SetVector(uint8_t Number, FarPointer Vector) {
  uint16_t Ours;
  asm("movw %%cs, %0" : "=r"(Ours));
  if (Vector.Segment == Ours) {
    Registers R = NewRegisters();
    R.al = Number;
    R.dx = Vector.Offset;
    DosService(0x25, R);
    return;
  }
  // The vector table at 0000:0000, four bytes a vector, written with interrupts off.
  const uint16_t At = static_cast<uint16_t>(Number * 4u);
  asm volatile(
      "pushfw\n\t"
      "cli\n\t"
      "pushw %%es\n\t"
      "xorw %%ax, %%ax\n\t"
      "movw %%ax, %%es\n\t"
      "movw %1, %%es:(%%bx)\n\t"
      "movw %2, %%es:2(%%bx)\n\t"
      "popw %%es\n\t"
      "popfw"
      :
      : "b"(At), "r"(Vector.Offset), "r"(Vector.Segment)
      : "ax", "memory");
}

FarPointer Ours(void (*Handler)()) {
  uint16_t Segment;
  asm("movw %%cs, %0" : "=r"(Segment));
  return FarPointer{Near(reinterpret_cast<const void*>(Handler)), Segment};
}

}  // namespace

void DosTakeOverBreaks() {
  SavedBreak = GetVector(BreakVector);
  SavedCriticalError = GetVector(CriticalErrorVector);
  SetVector(BreakVector, Ours(BreakHandler));
  SetVector(CriticalErrorVector, Ours(CriticalErrorHandler));
  TakenOver = true;
}

void DosGiveBackBreaks() {
  if (!TakenOver) return;
  TakenOver = false;
  SetVector(BreakVector, SavedBreak);
  SetVector(CriticalErrorVector, SavedCriticalError);
}

// From BreakHandler: a keyboard break ends the run with 255 and no message.
extern "C" [[noreturn]] void DosBreakEnd() {
  DosGiveBackBreaks();
  DosExit(255);
}
