// The window's image in memory and on its way to the server: in shared memory with the
// server where it sees ours, else sent over the connection. Both, with the server's pixel
// format, are what the image's drawing (window_image.cpp) writes into and sends.
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_WINDOW_IMAGE_MEMORY_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_WINDOW_IMAGE_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#include "platform/monitor/window/x_libraries.h"

// The server, the window and its pixel format at the window's depth: bits a pixel, rows
// padded to ScanlinePad bits, in the server's byte order (Swapped: not this machine's).
struct ImageServer {
  xcb_connection_t* X;
  xcb_window_t Window;
  xcb_gcontext_t Gc;
  const xcb_visualtype_t* Visual;
  uint8_t Depth;
  bool Indexed;              // pixels are the DAC's indices (window_image.h)
  xcb_colormap_t Colormap;   // the window's own, which holds the DAC where Indexed
  int BitsPerPixel, ScanlinePad;
  bool Swapped;
  size_t MaxRequestBytes;
};
extern ImageServer Server;

// A pixel value of the visual in the server's byte order.
uint32_t InServerOrder(uint32_t Pixel);

// The picture in the window's pixel format: the 320 x 200 frame, for the server to scale, or
// (without RENDER) the 4:3 area scaled here, in bands.
struct Image {
  uint8_t* Pixels;
  int Width, Height, Stride;
  bool InShm;
  xcb_shm_seg_t Segment;
};
extern Image TheImage;

// A new image of this size, in shared memory if the server may see it (a probe of that is
// sent with it the first time); false when there is no memory for it.
bool MakeImage(int Width, int Height);
// The probe's answer taken if it is still to come; a server that does not see our memory
// gets the image sent the plain way from here on. False when that image cannot be had.
bool ImageUsable();
// The probe's answer read, if one is to come, so that it is not left behind.
void ImageProbeSettled();
void ReleaseImage();

// Rows of the image to Target, from its first on: through the segment, or in as many
// requests as the server's largest request takes.
void PutRows(xcb_drawable_t Target, int TargetX, int TargetY, int Rows);
// The round trip after which the server has read the shared image, before it is written again.
void AwaitServer();

#endif
