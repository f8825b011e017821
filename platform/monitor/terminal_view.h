// The picture drawn on the controlling terminal (libchafa, loaded when the view opens).
#ifndef PCXVIEW_PLATFORM_MONITOR_TERMINAL_VIEW_H
#define PCXVIEW_PLATFORM_MONITOR_TERMINAL_VIEW_H

#include <stdint.h>

// False when there is no controlling terminal or no libchafa.
bool TerminalViewOpen();
// Gives the terminal back as it was; safe in a signal handler.
void TerminalViewClose();
void TerminalViewShowAll();
void TerminalViewDacWritten(uint8_t Index);
void TerminalViewFrameWritten(uint16_t Offset, uint16_t Count);
// With stdin redirected, waits for a byte of stdin or a key on the terminal and returns
// true; with stdin on the terminal, returns false and the console reads it as always.
bool TerminalViewReadKey(uint8_t* Key);

#endif
