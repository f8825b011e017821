// DOS console, clock, command tail and the end of the run, from the page.
#include "platform/platform.h"
#include "platform/web/page.h"

namespace {
// As long as any name a page can be given; the program itself holds 255 bytes of it.
enum : uint16_t { TailCapacity = 1024 };
uint8_t CommandTail[TailCapacity];
}  // namespace

void DosDirectOutput(uint8_t Ch) { PageDirectOutput(Ch); }

uint8_t DosDirectInput() { return PageReadKey(); }

void DosGetTime(uint8_t* Hour, uint8_t* Minute, uint8_t* Second, uint8_t* Hundredths) {
  PageGetTime(Hour, Minute, Second, Hundredths);
}

void DosExit(uint8_t Code) { PageExit(Code); }

uint16_t DosCommandTail(const uint8_t** Text) {
  *Text = CommandTail;
  return PageCommandTail(CommandTail, TailCapacity);
}
