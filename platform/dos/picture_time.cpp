// The measuring build (MEASURE.COM): how long from the start to the complete picture, in
// ticks of the BIOS clock (18.2 a second) at 0040:006C. The start waits for a tick to begin,
// so N ticks mean at least N and under N + 1 tick lengths.
#include "platform/dos/dos.h"
#include "platform/platform.h"

namespace {

uint16_t StartTick;
bool Reported;

uint16_t BiosTicks() {
  uint16_t Ticks;
  asm volatile("pushw %%es\n\tmovw $0x40, %%ax\n\tmovw %%ax, %%es\n\tmovw %%es:0x6C, %0\n\tpopw %%es"
               : "=r"(Ticks)
               :
               : "ax");
  return Ticks;
}

}  // namespace

void PictureTimeStart() {
  const uint16_t Now = BiosTicks();
  while (BiosTicks() == Now) {
  }
  StartTick = BiosTicks();
}

// At the key wait: "ticks N" and a line end, once.
void PictureTimeReport() {
  if (Reported) return;
  Reported = true;
  uint16_t Ticks = static_cast<uint16_t>(BiosTicks() - StartTick);
  char Digits[6];
  int Count = 0;
  do {
    Digits[Count++] = static_cast<char>('0' + Ticks % 10);
    Ticks = static_cast<uint16_t>(Ticks / 10);
  } while (Ticks != 0);
  for (const char* C = "ticks "; *C != 0; ++C) DosDirectOutput(static_cast<uint8_t>(*C));
  while (Count > 0) DosDirectOutput(static_cast<uint8_t>(Digits[--Count]));
  DosDirectOutput('\r');
  DosDirectOutput('\n');
}
