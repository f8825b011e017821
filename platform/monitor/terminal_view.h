// The picture drawn on the controlling terminal (libchafa, loaded when the view opens).
#ifndef PCXVIEW_PLATFORM_MONITOR_TERMINAL_VIEW_H
#define PCXVIEW_PLATFORM_MONITOR_TERMINAL_VIEW_H

#include <stddef.h>
#include <stdint.h>

// False when there is no controlling terminal, it cannot draw, or there is no libchafa.
// From the background it first waits, stopped, to be brought to the foreground.
bool TerminalViewOpen();
// Gives the screen back as it was.
void TerminalViewClose();
void TerminalViewShowAll();
void TerminalViewDacWritten(uint8_t Index);
void TerminalViewFrameWritten(uint16_t Offset, uint16_t Count);
// Returns false, and pcxview reads the key itself; true with the key typed while the view
// asked the terminal what it can draw, when there was one. The picture is drawn now.
bool TerminalViewReadKey(uint8_t* Key);
// The link's whole read while the view shows: the picture drawn when the link is quiet, and
// the view's signals acted on. False when the link ends or the view is to end.
bool TerminalViewReceive(int Fd, void* Bytes, size_t Count);

#endif
