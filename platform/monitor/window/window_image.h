// The window's picture: the frame in the window's pixel format, scaled nearest-neighbour
// into the largest 4:3 area of the window (each pixel 1.2 times taller than wide, as a VGA
// monitor shows mode 13h), centred between black bars.
//
// The server scales it itself when it has the RENDER extension (window_render.h): the frame
// goes to it once at 320 x 200, and is drawn from there at any size. Without RENDER the area
// is scaled here. The image is in shared memory with the server where it shares memory with
// us, else sent over the connection (window_image_memory.h).
//
// What the image needs of the server is asked in the window's first turns, with the rest:
// ImageAsk with the first questions, ImageAskFormats once their answers are in (it needs the
// extensions' numbers), ImagePrepare with the window's making, ImagePrepared after the
// round trip that answers it.
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_IMAGE_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_IMAGE_H

#include "platform/monitor/window/x_libraries.h"

// The screen's visual and depth the window is made in. Indexed: a PseudoColor visual of 256
// cells, whose pixels are the DAC's indices through a colormap of the window's own.
struct WindowVisual {
  const xcb_visualtype_t* Visual;
  uint8_t Depth;
  bool Indexed;
};

// False, said in a line on stderr, where the server keeps the visual's pixels in a format the
// image is not written in (16 and 32 bits are, and 8 for an indexed visual; the rare packing
// in 24 is not).
bool ImageAsk(xcb_connection_t* X, const WindowVisual& Visual);
void ImageAskFormats();
void ImageTakeFormats();
// The window the picture goes to, drawn with Gc, at its first size; Colormap is the window's
// own, whose cells an indexed visual's DAC is stored in.
void ImagePrepare(xcb_window_t Target, xcb_gcontext_t Gc, xcb_colormap_t Colormap, int WindowWidth, int WindowHeight);
void ImagePrepared();
// The DAC has changed: the colours are taken again at the next drawing.
void ImageDacChanged();
// The frame and DAC as they are now, in the window of this size.
void ImageDraw(int WindowWidth, int WindowHeight);
// What the image holds on the server and here, given back before the connection closes.
void ImageFree();

#endif
