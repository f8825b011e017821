// The 256-colour palette at the end of the picture file.
#ifndef PCXVIEW_VIEWER_PALETTE_LOADER_H
#define PCXVIEW_VIEWER_PALETTE_LOADER_H

#include <stdint.h>

#include "vga/vga_graphics.h"

// The marker byte, then the DAC's 768 values as 8-bit ones.
enum : uint16_t { PaletteAreaBytes = 1 + DacPaletteBytes };
enum : uint8_t { PaletteMarker = 12 };

extern uint8_t Marker;

// Tests the marker 769 bytes before the end, turns the 768 bytes after it into 6-bit DAC
// values and loads them; a missing marker refuses the picture.
void ReadPalette();

#endif
