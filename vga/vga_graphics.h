// Mode 13h and the colour table of the VGA DAC.
#ifndef PCXVIEW_VGA_VGA_GRAPHICS_H
#define PCXVIEW_VGA_VGA_GRAPHICS_H

#include <stdint.h>

enum : uint16_t { DacPaletteBytes = 768 };

// 256 colours of red, green, blue, 6 bits each, colour 0 first: the DAC's own order.
extern uint8_t DacPalette[DacPaletteBytes];

// Whether the video BIOS says that the display is a VGA's, the one adapter with mode 13h that
// this program runs on: EGA, CGA, Tandy and Hercules have no such mode, and their BIOS does
// not know the question.
bool VgaPresent();
// Mode 13h: 320 x 200, 256 colours, every pixel 0, the BIOS default colours.
void SetGraphicsMode();
// The write index to 0, one wait for the start of a vertical retrace, then all 768 values
// in one burst.
void LoadDacPalette();

#endif
