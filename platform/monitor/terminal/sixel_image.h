// The frame as a sixel image, exact: each DAC entry the frame uses gets a colour register of
// its own in the DAC's colour, and each image pixel shows one frame pixel (nearest
// neighbour: no dithering, no smoothing).
//
// A register's colour is given in whole percent of full scale, rounded to the nearest; the
// DAC's 64 levels land within one level of where they were. A terminal with fewer registers
// than the frame has colours gets the frame's colours cut down by median cut to as many
// as it has, each DAC entry drawn in the nearest of them.
#ifndef PCXVIEW_PLATFORM_MONITOR_SIXEL_IMAGE_H
#define PCXVIEW_PLATFORM_MONITOR_SIXEL_IMAGE_H

#include <stdint.h>

#include "platform/host_common/vga_picture.h"
#include "platform/monitor/terminal/byte_buffer.h"
#include "platform/monitor/picture_fit.h"

struct SixelPalette {
  uint16_t Count;             // registers defined, 0 up to Count - 1
  uint8_t Register[256];      // the register of each DAC entry
  DacEntry Colour[256];       // each register's colour, in the DAC's 6 bits
};

// The percent that stands for a 6-bit DAC value, widened to 8 bits as everywhere else.
uint8_t DacPercent(uint8_t Value);

// The registers for the colours the frame uses, at most Registers of them (2 to 256).
void MakeSixelPalette(const uint8_t* Frame, const DacEntry* Dac, unsigned Registers, SixelPalette* Palette);

// Appends the whole image (DCS q ... ST) at Size, drawn from the cursor's cell on. False
// when memory runs out.
bool EncodeSixel(const uint8_t* Frame, const SixelPalette& Palette, ImageSize Size, ByteBuffer& Out);

#endif
