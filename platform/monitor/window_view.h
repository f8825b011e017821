// The picture in a window of the graphical display (SDL2, loaded when the window opens).
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_VIEW_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_VIEW_H

#include <stdint.h>

// False when SDL2 or the display cannot be had; nothing is left open then.
bool WindowOpen();
void WindowClose();
// The whole frame and DAC as they are now.
void WindowShowAll();
void WindowDacWritten(uint8_t Index);
void WindowFrameWritten(uint16_t Offset, uint16_t Count);
// Waits for a key in the window, or a byte of a redirected stdin. Always true.
bool WindowReadKey(uint8_t* Key);

#endif
