// The picture as character cells, for a terminal that draws no pixels: libchafa's symbols in
// as many colours as the terminal's terminfo entry gives, with ASCII symbols where the locale
// is not UTF-8; in 24-bit colour, half blocks of our own, two pixels a cell (libchafa's symbol
// search costs more than the rest of a run together). Fitted to the terminal at 4:3 and
// centred.
#ifndef PCXVIEW_PLATFORM_MONITOR_TERMINAL_CELLS_H
#define PCXVIEW_PLATFORM_MONITOR_TERMINAL_CELLS_H

#include <stdint.h>
#include <sys/ioctl.h>

#include "platform/monitor/byte_buffer.h"

// libchafa loaded and what the terminal on Fd can show chosen; false without libchafa.
bool CellsPrepare(int Fd);
// What changed in the shown picture since the last drawing.
void CellsDacChanged();
void CellsFrameWritten(unsigned From, unsigned Count);
// The picture's cells for a terminal of this size, each row placed on its own, appended to
// Out, the colours reset at the end.
void AppendCells(ByteBuffer& Out, const struct winsize& Size);

#endif
