// The window's picture: the frame in the window's pixel format, scaled nearest-neighbour
// into the largest 4:3 area of the window (each pixel 1.2 times taller than wide, as a VGA
// monitor shows mode 13h), centred between black bars.
//
// The server scales it itself when it has the RENDER extension: the frame goes to it once
// at 320 x 200, and is drawn from there at any size. Without RENDER the area is scaled here.
// The image is in shared memory with the server where it shares memory with us, else sent
// over the connection.
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_IMAGE_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_IMAGE_H

#include "platform/monitor/x_libraries.h"

// The window the picture goes to, in its visual and depth, drawn with Gc.
void ImageFor(Display* X, Window Target, Visual* TheVisual, int Depth, GC Gc);
// The DAC has changed: the colours are taken again at the next drawing.
void ImageDacChanged();
// The frame and DAC as they are now, in the window of this size.
void ImageDraw(int WindowWidth, int WindowHeight);
// What the image holds on the server and here, given back before the connection closes.
void ImageFree();

#endif
