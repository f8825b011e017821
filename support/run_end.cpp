/*
 * Pairs the break takeover with its release, writing out pending output before the release.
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
