// SCRDUMP.COM NAME: writes the 80 x 25 text screen of page 0 (B800:0000, or B000:0000 in the
// monochrome mode 7; a character and an attribute per cell, 4,000 bytes), then the row and
// the column of page 0's cursor (2 bytes) to the file NAME, so that a test can read what the
// program before it left on the screen and where the next output goes. Exit code 0, or 1
// when the file cannot be written.
#include <stdint.h>

#include "tests/dos/probe.h"

namespace {

enum : uint16_t { ScreenBytes = 80 * 25 * 2, DumpBytes = ScreenBytes + 2 };
enum : uint16_t { TextSegment = 0xB800, MonochromeTextSegment = 0xB000 };
enum : uint8_t { MonochromeTextMode = 0x07 };

uint8_t Screen[DumpBytes];
uint8_t Name[128];

void VideoBios(uint8_t Function, Registers& R) {
  R.ah = Function;
  DosInterrupt(VideoBiosInterrupt, &R);
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  probe::TakeName(Name);
  Registers R = NewRegisters();
  VideoBios(0x0F, R);  // get video mode: AL the mode
  const uint16_t Segment = (R.al & 0x7F) == MonochromeTextMode ? MonochromeTextSegment : TextSegment;
  R = NewRegisters();
  VideoBios(0x03, R);  // get cursor position of page BH 0: DH row, DL column
  Screen[ScreenBytes] = R.dh;
  Screen[ScreenBytes + 1] = R.dl;

  uint32_t To = Near(Screen), From = 0, Count = ScreenBytes;
  asm volatile("pushw %%ds\n\tmovw %w[Segment], %%ds\n\trep movsb\n\tpopw %%ds"
               : "+D"(To), "+S"(From), "+c"(Count)
               : [Segment] "r"(Segment)
               : "memory");

  probe::WriteAndExit(Name, Screen, DumpBytes);
}
