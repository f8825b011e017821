// The picture as character cells of our own, for every terminal that has colours: upper half
// blocks, two pixels a cell (the foreground the cell's top half, the background its bottom
// half), or, where the font or the locale has no half block, blanks of one colour a cell.
// Each colour is the nearest the terminal has: 24-bit, the 240 of the 256-colour cube and
// grey ramp, the 16 or 8 ANSI colours, or the Linux console's 8 (VGA's). Drawn in a fraction
// of the time libchafa's search for the best symbol of each cell takes, in every depth.
#ifndef PCXVIEW_PLATFORM_MONITOR_COLOUR_CELLS_H
#define PCXVIEW_PLATFORM_MONITOR_COLOUR_CELLS_H

#include <stdint.h>

#include "platform/monitor/terminal/byte_buffer.h"

enum class CellPalette : uint8_t { Direct, Cube240, Ansi16, Ansi8, Console8 };

// Rows rows of Columns cells of the frame (320 x 200 RGBA pixels), each row placed at Left
// from row Top (0-based), appended to Out.
void AppendColourCells(ByteBuffer& Out, const uint8_t (*Rgba)[4], CellPalette Palette, bool HalfBlocks,
                       int Top, int Left, int Columns, int Rows);

#endif
