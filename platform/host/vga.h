// The emulated VGA: what a monitor reads.
#ifndef PCXVIEW_PLATFORM_HOST_VGA_H
#define PCXVIEW_PLATFORM_HOST_VGA_H

#include <stdint.h>

enum : unsigned { FrameWidth = 320, FrameHeight = 200, FrameBytes = FrameWidth * FrameHeight };

struct DacEntry {
  uint8_t Red, Green, Blue;  // 6 bits each
};

const uint8_t* VgaFrameBuffer();  // mode 13h: 200 rows of 320 colour indices
const DacEntry* VgaDac();         // 256 entries
uint8_t VgaMode();

// A 6-bit DAC value as 8 bits, with full scale reaching 255.
inline uint8_t DacTo8Bit(uint8_t Value) { return static_cast<uint8_t>((Value << 2) | (Value >> 4)); }

#endif
