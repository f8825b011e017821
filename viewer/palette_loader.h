// The 256-colour palette at the end of the picture file.
#ifndef PCXVIEW_VIEWER_PALETTE_LOADER_H
#define PCXVIEW_VIEWER_PALETTE_LOADER_H

#include <stdint.h>

enum : uint16_t { PaletteAreaBytes = 769, PaletteBytes = 768 };
enum : uint8_t { PaletteMarker = 12 };

extern uint8_t Marker;

// Tests the marker 769 bytes before the end, turns the 768 bytes after it into 6-bit DAC
// values and loads them; a missing marker refuses the picture.
void ReadPalette();

#endif
