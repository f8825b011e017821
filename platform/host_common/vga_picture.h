// What the emulated VGA shows: the mode 13h frame and the DAC. The program's VGA holds them;
// the monitor process receives a copy of both over its link.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_VGA_PICTURE_H
#define PCXVIEW_PLATFORM_HOST_COMMON_VGA_PICTURE_H

#include <stdint.h>

enum : unsigned { FrameWidth = 320, FrameHeight = 200, FrameBytes = FrameWidth * FrameHeight };
// The frame as a VGA monitor shows mode 13h: 4:3, each pixel 1.2 times taller than wide.
enum : int { AspectWidth = 320, AspectHeight = 240 };

struct DacEntry {
  uint8_t Red, Green, Blue;  // 6 bits each
};

// A 6-bit DAC value as 8 bits, with full scale reaching 255.
inline uint8_t DacTo8Bit(uint8_t Value) { return static_cast<uint8_t>((Value << 2) | (Value >> 4)); }

// The DAC's entries as 8-bit red, green, blue and an opaque alpha, in that byte order.
inline void DacToRgba(const DacEntry* Dac, unsigned Count, uint8_t (*Rgba)[4]) {
  for (unsigned I = 0; I < Count; ++I) {
    Rgba[I][0] = DacTo8Bit(Dac[I].Red);
    Rgba[I][1] = DacTo8Bit(Dac[I].Green);
    Rgba[I][2] = DacTo8Bit(Dac[I].Blue);
    Rgba[I][3] = 255;
  }
}

#endif
