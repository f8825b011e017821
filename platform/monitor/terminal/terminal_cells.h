// The picture as character cells, for a terminal that draws no pixels, fitted to it at 4:3
// and centred: in every depth of colour the terminal has, cells of our own (colour_cells.h);
// on a terminal without colours, libchafa's symbols in its foreground and background.
#ifndef PCXVIEW_PLATFORM_MONITOR_TERMINAL_CELLS_H
#define PCXVIEW_PLATFORM_MONITOR_TERMINAL_CELLS_H

#include <stdint.h>
#include <sys/ioctl.h>

#include "platform/monitor/terminal/byte_buffer.h"

// libchafa loaded and what the terminal on Fd can show chosen; false without libchafa.
// SaysDirectColour: the terminal itself said it keeps a 24-bit colour.
bool CellsPrepare(int Fd, bool SaysDirectColour);
// What changed in the shown picture since the last drawing.
void CellsDacChanged();
void CellsFrameWritten(unsigned From, unsigned Count);
// The picture's cells for a terminal of this size, each row placed on its own, appended to
// Out, the colours reset at the end.
void AppendCells(ByteBuffer& Out, const struct winsize& Size);

#endif
