// What the emulated VGA shows: the mode 13h frame and the DAC. The program's VGA holds them;
// the monitor process receives a copy of both over its link.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_VGA_PICTURE_H
#define PCXVIEW_PLATFORM_HOST_COMMON_VGA_PICTURE_H

#include <stdint.h>

enum : unsigned { FrameWidth = 320, FrameHeight = 200, FrameBytes = FrameWidth * FrameHeight };

struct DacEntry {
  uint8_t Red, Green, Blue;  // 6 bits each
};

// A 6-bit DAC value as 8 bits, with full scale reaching 255.
inline uint8_t DacTo8Bit(uint8_t Value) { return static_cast<uint8_t>((Value << 2) | (Value >> 4)); }

#endif
