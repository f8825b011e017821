// The screen behind the console, through DRM's mode setting: the CRTC that shows the console
// now, kept at the mode it has, made to show a buffer of our own (a dumb buffer, 32 bits a
// pixel, mapped for the view to write), and given back to the console's own framebuffer.
// The view holds the device as its master while it shows; a switch to another console drops
// that and a switch back takes it again.
#ifndef PCXVIEW_PLATFORM_MONITOR_CONSOLE_CONSOLE_SCREEN_H
#define PCXVIEW_PLATFORM_MONITOR_CONSOLE_CONSOLE_SCREEN_H

#include <stddef.h>
#include <stdint.h>

struct ScreenBuffer {
  uint32_t* Pixels;  // X8R8G8B8
  int Width, Height;
  int Stride;  // in pixels
};

// The first DRM device whose master this process can be, with a CRTC that shows something,
// and a buffer at that CRTC's mode; false with a line on stderr that says why not.
bool OpenScreen(ScreenBuffer* Buffer);
// Our buffer on the screen, as master.
bool ShowBuffer();
// The console's framebuffer back on the CRTC, and the device's master dropped. Safe in a
// signal handler.
void ReleaseScreen();
// Rows Top up to Bottom of the buffer written: a device that shows a copy of the buffer
// (virtio's) is told to take them again.
void BufferChanged(int Top, int Bottom);
// Master again and our buffer back, after a switch back to this console.
bool RetakeScreen();
// All given back and closed. Safe in a signal handler.
void CloseScreen();

#endif
