/*
 * Ends a run in one order, whichever way it ends: buffered output written, break handling given
 * back, then DosExit with an eight-bit code.
 */
#include "support/run_end.h"

#include "platform/platform.h"
#include "support/standard_output.h"

void StartRun() { DosTakeOverBreaks(); }

void EndRun() {
  FlushStandardOutput();
  DosGiveBackBreaks();
}

void Terminate(uint16_t Code) {
  EndRun();
  DosExit(static_cast<uint8_t>(Code));
}

static void DirectText(const char* Chars) {
  while (*Chars != 0) DosDirectOutput(static_cast<uint8_t>(*Chars++));
}

static void DirectHex(uint16_t Value) {
  static const char HexDigits[] = "0123456789ABCDEF";
  // Highest digit first, leading zeros kept: 2Fh prints as 002F.
  for (int Shift = 12; Shift >= 0; Shift -= 4)
    DosDirectOutput(static_cast<uint8_t>(HexDigits[(Value >> Shift) & 15]));
}

void RunFailureStop(uint16_t Code, uint32_t Place) {
  // Message and exit share the low byte: 300 becomes 44, shown as 044.
  const uint8_t ExitCode = static_cast<uint8_t>(Code);
  // Comes before the message, which bypasses the buffer and would otherwise overtake text still
  // held there.
  EndRun();
  DirectText("Runtime error ");
  DosDirectOutput(static_cast<uint8_t>('0' + ExitCode / 100));
  DosDirectOutput(static_cast<uint8_t>('0' + ExitCode / 10 % 10));
  DosDirectOutput(static_cast<uint8_t>('0' + ExitCode % 10));
  DirectText(" at ");
  DirectHex(static_cast<uint16_t>(Place >> 16));
  DosDirectOutput(':');
  DirectHex(static_cast<uint16_t>(Place));
  DirectText(".\r\n");
  DosExit(ExitCode);
}
