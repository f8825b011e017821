// DOS's console in memory: nothing is shown, the key is Enter at once, the clock stands at
// midnight, the command tail is empty, and the end of the process goes where it is told.
#include <cstdlib>

#include "platform/memory/memory_platform.h"
#include "platform/platform.h"

namespace {

void (*ExitHandler)(uint8_t);

}  // namespace

void OnMemoryExit(void (*Handler)(uint8_t Code)) { ExitHandler = Handler; }

void DosDirectOutput(uint8_t) {}
uint8_t DosDirectInput() { return '\r'; }
void DosGetTime(uint8_t* Hour, uint8_t* Minute, uint8_t* Second, uint8_t* Hundredths) {
  *Hour = *Minute = *Second = *Hundredths = 0;
}
void DosExit(uint8_t Code) {
  if (ExitHandler != nullptr) ExitHandler(Code);
  std::abort();
}
uint16_t DosCommandTail(const uint8_t** Text) {
  static const uint8_t Empty[1] = {0};
  *Text = Empty;
  return 0;
}
