// KEYREAD.COM NAME: asks DOS, without waiting, for a byte that the console holds for the next
// program (function 06h, DL FFh: direct console input), as the next program of a batch file
// or the prompt would get it, and writes to the file NAME "N" when there is none, or "Y" and
// the byte; so that a test can tell whether the program before it left part of a key behind.
// Exit code 0, or 1 when the file cannot be written.
#include <stdint.h>

#include "tests/dos/probe.h"

namespace {

uint8_t Name[128];
uint8_t Said[2] = {'N', 0};

enum : uint16_t { ZeroFlag = 0x0040 };

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  probe::TakeName(Name);
  Registers R = NewRegisters();
  R.dl = 0xFF;  // 06h with DL FFh: a byte in AL and ZF clear, or ZF set when none is there
  probe::Dos(0x06, R);
  if ((R.flags & ZeroFlag) == 0) {
    Said[0] = 'Y';
    Said[1] = R.al;
  }
  probe::WriteAndExit(Name, Said, Said[0] == 'Y' ? 2 : 1);
}
