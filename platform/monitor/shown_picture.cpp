// The monitor's copy of what the program's VGA shows (shown_picture.h). Owns the frame and
// the DAC; the link's messages write them, the views read them.
#include "platform/monitor/shown_picture.h"

namespace {

uint8_t VideoMemory[ShownMemoryBytes];
DacEntry Dac[ShownDacEntries];

}  // namespace

const uint8_t* ShownFrame() { return VideoMemory; }
const DacEntry* ShownDac() { return Dac; }

uint8_t* FrameToShow() { return VideoMemory; }
DacEntry* DacToShow() { return Dac; }
