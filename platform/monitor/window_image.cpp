// The window's picture: the frame and the DAC in the window's pixel format, scaled into the
// window's 4:3 area (window_image.h). Owns the image, its shared memory and the RENDER
// pictures it is scaled through.
#include "platform/monitor/window_image.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/monitor/shown_picture.h"

namespace {

Display* X;
Window TheWindow;
Visual* TheVisual;
int WindowDepth;
GC Gc;

const int AspectWidth = 320, AspectHeight = 240;  // 4:3, pixels 1.2 tall
// The most pixels the image scaled here holds at once.
const int MaxBandPixels = 1 << 19;

// The picture in the window's pixel format: the 320 x 200 frame, for the server to scale, or
// (without RENDER) the 4:3 area scaled here.
XImage* Image;
XShmSegmentInfo Shm;
bool ImageInShm;
int AreaX, AreaY;

uint32_t Colours[256];  // the DAC as the visual's pixel values
bool DacChanged = true;

// A DAC channel (its six bits, 63 full scale) in a visual's mask: the level of the mask
// nearest to its share of full scale, straight from the six bits (through 8 bits, a 10-bit
// channel would come out up to 3 levels off).
uint32_t InMask(uint8_t Value, unsigned long Mask) {
  if (Mask == 0) return 0;
  int Shift = 0;
  while (!((Mask >> Shift) & 1)) ++Shift;
  const unsigned long Levels = Mask >> Shift;
  return static_cast<uint32_t>((((Value & 63u) * Levels + 31) / 63) << Shift);
}

void TakeDac() {
  const DacEntry* Dac = ShownDac();
  for (unsigned I = 0; I < 256; ++I)
    Colours[I] = InMask(Dac[I].Red, TheVisual->red_mask) | InMask(Dac[I].Green, TheVisual->green_mask) |
                 InMask(Dac[I].Blue, TheVisual->blue_mask);
  DacChanged = false;
}

void ReleaseImage() {
  if (Image == nullptr) return;
  if (ImageInShm) {
    Xl.XShmDetach(X, &Shm);
    Xl.XSync(X, False);
    shmdt(Shm.shmaddr);
    Image->data = nullptr;  // not the image's to free
    Image->obdata = nullptr;
  }
  XDestroyImage(Image);  // and a buffer of its own
  Image = nullptr;
  ImageInShm = false;
}

// A row of the segment, filled with a pattern of this run's, sent through it and read back
// the plain way: a server that does not see our memory under the segment's id (one in
// another IPC namespace: a container, a sandbox, which attaches a segment of its own under
// that number) reads something else, and its segment is never shown. The read back is the
// round trip that also answers the attach.
bool ServerSeesSegment(XImage* Made) {
  const int Width = Made->width < 64 ? Made->width : 64;
  const unsigned long Mask = TheVisual->red_mask | TheVisual->green_mask | TheVisual->blue_mask;
  uint32_t Seed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Made)) ^ static_cast<uint32_t>(Shm.shmid) * 2654435761u;
  unsigned long Pattern[64];
  for (int I = 0; I < Width; ++I) {
    Seed = Seed * 1664525u + 1013904223u;
    Pattern[I] = (Seed >> 8 ^ Seed << 13) & Mask;
    XPutPixel(Made, I, 0, Pattern[I]);
  }
  const Pixmap Probe = Xl.XCreatePixmap(X, TheWindow, static_cast<unsigned>(Width), 1, static_cast<unsigned>(WindowDepth));
  Xl.XShmPutImage(X, Probe, Gc, Made, 0, 0, 0, 0, static_cast<unsigned>(Width), 1, False);
  XImage* Back = Xl.XGetImage(X, Probe, 0, 0, static_cast<unsigned>(Width), 1, AllPlanes, ZPixmap);
  Xl.XFreePixmap(X, Probe);
  bool Same = Back != nullptr && !XFailed;
  for (int I = 0; Same && I < Width; ++I) Same = (XGetPixel(Back, I, 0) & Mask) == Pattern[I];
  if (Back != nullptr) XDestroyImage(Back);
  return Same;
}

// An image in shared memory with the server, when it shares our memory.
XImage* ShmImage(int Width, int Height) {
  if (!Xl.HasShm || !Xl.XShmQueryExtension(X)) return nullptr;
  XImage* Made = Xl.XShmCreateImage(X, TheVisual, static_cast<unsigned>(WindowDepth), ZPixmap, nullptr, &Shm,
                                    static_cast<unsigned>(Width), static_cast<unsigned>(Height));
  if (Made == nullptr) return nullptr;
  Shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(Made->bytes_per_line) * Height, IPC_CREAT | 0600);
  if (Shm.shmid < 0) {
    Made->obdata = nullptr;
    XDestroyImage(Made);
    return nullptr;
  }
  Shm.shmaddr = Made->data = static_cast<char*>(shmat(Shm.shmid, nullptr, 0));
  Shm.readOnly = True;
  XFailed = false;
  const bool Attached = Shm.shmaddr != reinterpret_cast<char*>(-1) && Xl.XShmAttach(X, &Shm);
  const bool Shared = Attached && ServerSeesSegment(Made);
  // Removed at once: the segment then goes with the last process that has it attached.
  shmctl(Shm.shmid, IPC_RMID, nullptr);
  if (!Shared) {  // a server on another machine, or in another IPC namespace
    if (Attached) Xl.XShmDetach(X, &Shm);
    Xl.XSync(X, False);
    if (Shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(Shm.shmaddr);
    Made->data = nullptr;
    Made->obdata = nullptr;
    XDestroyImage(Made);
    Xl.HasShm = false;
    return nullptr;
  }
  return Made;
}

bool MakeImage(int Width, int Height) {
  ReleaseImage();
  Image = ShmImage(Width, Height);
  ImageInShm = Image != nullptr;
  if (Image != nullptr) return true;
  const int Pad = WindowDepth > 16 ? 32 : 16;
  Image = Xl.XCreateImage(X, TheVisual, static_cast<unsigned>(WindowDepth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(Width), static_cast<unsigned>(Height), Pad, 0);
  if (Image == nullptr) return false;
  Image->data = static_cast<char*>(malloc(static_cast<size_t>(Image->bytes_per_line) * Height));
  if (Image->data == nullptr) {
    XDestroyImage(Image);
    Image = nullptr;
    return false;
  }
  // Our pixel values are in this machine's byte order; Xlib swaps them for a server of the
  // other order.
  Image->byte_order = *reinterpret_cast<const uint16_t*>("\1\0") == 1 ? LSBFirst : MSBFirst;
  return true;
}

// Each row of the image from its source row, each pixel from the source pixel under its
// centre; a row that repeats the one above is copied. The image holds the rows of the area
// (Height rows in all) from First on.
template <typename Pixel>
void Scale(const uint8_t* Frame, int First, int Height) {
  const int Width = Image->width, Rows = Image->height;
  static uint16_t SourceX[16384];
  for (int X = 0; X < Width; ++X) SourceX[X] = static_cast<uint16_t>((2 * X + 1) * FrameWidth / (2 * Width));
  int LastSource = -1;
  char* Previous = nullptr;
  for (int Y = 0; Y < Rows && First + Y < Height; ++Y) {
    char* Row = Image->data + static_cast<size_t>(Y) * Image->bytes_per_line;
    const int Source = (2 * (First + Y) + 1) * static_cast<int>(FrameHeight) / (2 * Height);
    if (Source == LastSource) {
      memcpy(Row, Previous, static_cast<size_t>(Width) * sizeof(Pixel));
    } else {
      const uint8_t* Line = Frame + Source * FrameWidth;
      Pixel* Out = reinterpret_cast<Pixel*>(Row);
      for (int X = 0; X < Width; ++X) Out[X] = static_cast<Pixel>(Colours[Line[SourceX[X]]]);
      LastSource = Source;
    }
    Previous = Row;
  }
}

// The server scales the frame itself when it has the RENDER extension: the frame goes to it
// once at 320 x 200 in the window's pixel format, and is drawn from there at any size with
// nearest-neighbour sampling. That sends and touches 64,000 pixels instead of the window's
// million or more (which counts most over a network).
Pixmap Source;
Picture SourcePicture, WindowPicture;
bool RenderTried;

// The bits of a visual's channel, from its mask.
int ChannelBits(unsigned long Mask) {
  int Bits = 0;
  for (; Mask != 0; Mask >>= 1) Bits += static_cast<int>(Mask & 1);
  return Bits;
}

bool PrepareRender() {
  if (RenderTried) return SourcePicture != 0;
  RenderTried = true;
  // A screen of more than 8 bits a channel (30-bit colour) gets the frame scaled here:
  // RENDER's scaling into such a window took 3 to 5 times as long as ours (1920 x 1080 on
  // Xvfb: 56 to 94 ms to the picture against 17 to 21 ms).
  if (ChannelBits(TheVisual->red_mask) > 8) return false;
  int Event, Error;
  if (!Xr.Loaded || !Xr.XRenderQueryExtension(X, &Event, &Error)) return false;
  XRenderPictFormat* Format = Xr.XRenderFindVisualFormat(X, TheVisual);
  if (Format == nullptr) return false;
  Source = Xl.XCreatePixmap(X, TheWindow, FrameWidth, FrameHeight, static_cast<unsigned>(WindowDepth));
  XFailed = false;
  SourcePicture = Xr.XRenderCreatePicture(X, Source, Format, 0, nullptr);
  WindowPicture = Xr.XRenderCreatePicture(X, TheWindow, Format, 0, nullptr);
  Xr.XRenderSetPictureFilter(X, SourcePicture, const_cast<char*>(FilterNearest), nullptr, 0);
  Xl.XSync(X, False);
  if (XFailed) {
    SourcePicture = 0;
    return false;
  }
  return true;
}

}  // namespace

void ImageFor(Display* Connection, Window Target, Visual* Visual, int Depth, GC Context) {
  X = Connection;
  TheWindow = Target;
  TheVisual = Visual;
  WindowDepth = Depth;
  Gc = Context;
}

void ImageDacChanged() { DacChanged = true; }

// The frame in the largest 4:3 area of the window, centred; the bars are the window's own
// black background.
void ImageDraw(int WindowWidth, int WindowHeight) {
  if (DacChanged) TakeDac();
  int Width = WindowWidth, Height = WindowWidth * AspectHeight / AspectWidth;
  if (Height > WindowHeight) {
    Height = WindowHeight;
    Width = WindowHeight * AspectWidth / AspectHeight;
  }
  if (Width < 1 || Height < 1 || Width > 16384) return;
  const bool Render = PrepareRender();
  // Scaled here, the area goes in bands of a bounded size: at 7680 x 4320 a whole area would
  // take about 100 MB, a band of its rows about 2 MB.
  const int BandRows = Height < MaxBandPixels / Width ? Height : (MaxBandPixels / Width > 0 ? MaxBandPixels / Width : 1);
  const int ImageWidth = Render ? static_cast<int>(FrameWidth) : Width;
  const int ImageHeight = Render ? static_cast<int>(FrameHeight) : BandRows;
  if ((Image == nullptr || Image->width != ImageWidth || Image->height != ImageHeight) &&
      !MakeImage(ImageWidth, ImageHeight))
    return;
  AreaX = (WindowWidth - Width) / 2;
  AreaY = (WindowHeight - Height) / 2;
  const Drawable Target = Render ? Source : TheWindow;
  const int AreaRows = Render ? ImageHeight : Height;
  for (int First = 0; First < AreaRows; First += ImageHeight) {
    const int Rows = AreaRows - First < ImageHeight ? AreaRows - First : ImageHeight;
    if (Image->bits_per_pixel == 32)
      Scale<uint32_t>(ShownFrame(), First, AreaRows);
    else
      Scale<uint16_t>(ShownFrame(), First, AreaRows);
    const int TargetX = Render ? 0 : AreaX, TargetY = Render ? 0 : AreaY + First;
    if (ImageInShm)
      Xl.XShmPutImage(X, Target, Gc, Image, 0, 0, TargetX, TargetY, static_cast<unsigned>(ImageWidth),
                      static_cast<unsigned>(Rows), False);
    else
      Xl.XPutImage(X, Target, Gc, Image, 0, 0, TargetX, TargetY, static_cast<unsigned>(ImageWidth),
                   static_cast<unsigned>(Rows));
    // The server has read a shared band before the next is written into it.
    if (ImageInShm && First + Rows < AreaRows) Xl.XSync(X, False);
  }
  if (Render) {
    // Each pixel of the area from the frame's pixel under its centre.
    XTransform Scaling = {{{XDoubleToFixed(static_cast<double>(FrameWidth) / Width), 0, 0},
                           {0, XDoubleToFixed(static_cast<double>(FrameHeight) / Height), 0},
                           {0, 0, XDoubleToFixed(1)}}};
    Xr.XRenderSetPictureTransform(X, SourcePicture, &Scaling);
    Xr.XRenderComposite(X, PictOpSrc, SourcePicture, None, WindowPicture, 0, 0, 0, 0, AreaX, AreaY,
                        static_cast<unsigned>(Width), static_cast<unsigned>(Height));
  }
  if (ImageInShm)
    Xl.XSync(X, False);  // the server has read the image before it is written again
  else
    Xl.XFlush(X);
}

void ImageFree() { ReleaseImage(); }
