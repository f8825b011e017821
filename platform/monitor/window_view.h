// The picture in a window of the X display (Xlib, loaded when the window opens).
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_VIEW_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_VIEW_H

#include <stdint.h>

// False when Xlib or the display cannot be had, said in a line on stderr; nothing is left
// open then.
bool WindowOpen();
void WindowClose();
// The whole frame and DAC as they are now.
void WindowShowAll();
// What the picture's header says it is; the title says so when it is not 320 x 200 x 8.
void WindowPictureShape(uint16_t Width, uint16_t Height, uint8_t BitsPerPixel, uint8_t Planes);
void WindowDacWritten(uint8_t Index);
void WindowFrameWritten(uint16_t Offset, uint16_t Count);
// Waits for a key in the window, a byte of a redirected stdin, or a key typed in the
// launching terminal while the program holds it in raw mode. Always true.
bool WindowReadKey(uint8_t* Key);

#endif
