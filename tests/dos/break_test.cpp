// BRKTEST.COM BREAK | CRITICAL: the run's handlers of interrupts 23h and 24h, raised by hand,
// since DOSBox raises neither for a program that waits in function 07h or reads its own drives.
//   BREAK     takes the handlers over and raises a keyboard break: the run must end with 255.
//   CRITICAL  takes them over and raises a critical error "drive not ready" (2): the handler
//             must answer "fail" (3) and keep the error number; ends with 150 plus it, else 1.
#include <stdint.h>

#include "platform/dos/dos.h"
#include "platform/platform.h"

extern "C" [[noreturn]] void DosMain() {
  const uint8_t Length = ProgramSegmentPrefix[0x80];
  const uint8_t* Tail = ProgramSegmentPrefix + 0x81;
  uint8_t Mode = 0;
  for (uint16_t I = 0; I < Length && Mode == 0; ++I)
    if (Tail[I] > ' ') Mode = Tail[I];

  DosTakeOverBreaks();
  if (Mode == 'B') {
    asm volatile("int $0x23" ::: "memory");
    DosExit(1);  // the handler did not end the run
  }
  if (Mode == 'C') {
    uint16_t Answer;
    asm volatile("int $0x24" : "=a"(Answer) : "a"(static_cast<uint16_t>(0)), "D"(static_cast<uint16_t>(2))
                 : "memory", "cc");
    DosGiveBackBreaks();
    const bool Failed = (Answer & 0xFF) == 3 && CriticalErrorSeen;
    DosExit(static_cast<uint8_t>(Failed ? 150 + CriticalErrorNumber : 1));
  }
  DosGiveBackBreaks();
  DosExit(2);
}
