// The window's picture: the frame and the DAC in the window's pixel format, scaled into the
// window's 4:3 area (window_image.h). Owns the image, its shared memory and the RENDER
// pictures it is scaled through.
#include "platform/monitor/window/window_image.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/monitor/picture_fit.h"
#include "platform/monitor/shown_picture.h"

namespace {

xcb_connection_t* X;
xcb_window_t TheWindow;
const xcb_visualtype_t* TheVisual;
uint8_t WindowDepth;
xcb_gcontext_t Gc;
// The server's pixel format at that depth: bits a pixel, rows padded to ScanlinePad bits, in
// the server's byte order (Swapped: not this machine's).
int BitsPerPixel, ScanlinePad;
bool Swapped;
size_t MaxRequestBytes;

// The most pixels the image scaled here holds at once, and the widest area it scales.
const int MaxBandPixels = 1 << 19;
const int MostImageWidth = 16384;

// The picture in the window's pixel format: the 320 x 200 frame, for the server to scale, or
// (without RENDER) the 4:3 area scaled here, in bands.
struct Image {
  uint8_t* Pixels;
  int Width, Height, Stride;
  bool InShm;
  xcb_shm_seg_t Segment;
} TheImage;
// Whether the server has shown that it sees our shared memory: not yet asked, yes, no.
enum { ShmUnknown, ShmShared, ShmNotShared } ShmState = ShmUnknown;
int AreaX, AreaY;

uint32_t Colours[256];  // the DAC as the visual's pixel values, in the server's byte order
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

uint32_t InServerOrder(uint32_t Pixel) {
  if (!Swapped) return Pixel;
  if (BitsPerPixel == 16) return static_cast<uint32_t>(((Pixel & 0xFF) << 8) | ((Pixel >> 8) & 0xFF));
  return __builtin_bswap32(Pixel);
}

void TakeDac() {
  const DacEntry* Dac = ShownDac();
  for (unsigned I = 0; I < 256; ++I)
    Colours[I] = InServerOrder(InMask(Dac[I].Red, TheVisual->red_mask) | InMask(Dac[I].Green, TheVisual->green_mask) |
                               InMask(Dac[I].Blue, TheVisual->blue_mask));
  DacChanged = false;
}

void ReleaseImage() {
  if (TheImage.Pixels == nullptr) return;
  if (TheImage.InShm) {
    Xl.xcb_shm_detach(X, TheImage.Segment);
    shmdt(TheImage.Pixels);  // the server keeps its own attachment until it takes the detach
  } else {
    free(TheImage.Pixels);
  }
  TheImage = Image{};
}

// A row of the segment, filled with a pattern of this run's, sent through it and read back
// the plain way: a server that does not see our memory under the segment's id (one in
// another IPC namespace: a container, a sandbox, which attaches a segment of its own under
// that number) reads something else, and its segment is never shown. Asked here, answered
// with the window's making.
const int ProbeWidth = 64;
uint32_t Probe[ProbeWidth];
xcb_get_image_cookie_t ProbeAsked;
xcb_void_cookie_t AttachAsked;
bool ProbeSent;

uint32_t VisibleBits() {
  return TheVisual->red_mask | TheVisual->green_mask | TheVisual->blue_mask;
}

void SendProbe(int Width) {
  uint32_t Seed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(TheImage.Pixels)) ^ TheImage.Segment * 2654435761u;
  for (int I = 0; I < Width; ++I) {
    Seed = Seed * 1664525u + 1013904223u;
    Probe[I] = (Seed >> 8 ^ Seed << 13) & VisibleBits();
    const uint32_t Pixel = InServerOrder(Probe[I]);
    memcpy(TheImage.Pixels + I * (BitsPerPixel / 8), &Pixel, static_cast<size_t>(BitsPerPixel / 8));
  }
  const xcb_pixmap_t Pixmap = Xl.xcb_generate_id(X);
  Xl.xcb_create_pixmap(X, WindowDepth, Pixmap, TheWindow, static_cast<uint16_t>(Width), 1);
  Xl.xcb_shm_put_image(X, Pixmap, Gc, static_cast<uint16_t>(TheImage.Width), static_cast<uint16_t>(TheImage.Height), 0,
                       0, static_cast<uint16_t>(Width), 1, 0, 0, WindowDepth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                       TheImage.Segment, 0);
  ProbeAsked = Xl.xcb_get_image(X, XCB_IMAGE_FORMAT_Z_PIXMAP, Pixmap, 0, 0, static_cast<uint16_t>(Width), 1, ~0u);
  Xl.xcb_free_pixmap(X, Pixmap);
  ProbeSent = true;
}

// The probe's answer: the server sees our memory, or the segment is given up.
bool ProbeMatches() {
  ProbeSent = false;
  xcb_generic_error_t* Refused = Xl.xcb_request_check(X, AttachAsked);
  xcb_get_image_reply_t* Back = Xl.xcb_get_image_reply(X, ProbeAsked, nullptr);
  const int Width = TheImage.Width < ProbeWidth ? TheImage.Width : ProbeWidth;
  const int Bytes = BitsPerPixel / 8;
  bool Same = Refused == nullptr && Back != nullptr && Xl.xcb_get_image_data_length(Back) >= Width * Bytes;
  const uint8_t* Data = Same ? Xl.xcb_get_image_data(Back) : nullptr;
  for (int I = 0; Same && I < Width; ++I) {
    uint32_t Pixel = 0;
    memcpy(&Pixel, Data + I * Bytes, static_cast<size_t>(Bytes));
    Same = (InServerOrder(Pixel) & VisibleBits()) == Probe[I];
  }
  free(Refused);
  free(Back);
  return Same;
}

// An image in shared memory with the server, unless it has shown it does not share ours.
bool ShmImage(size_t Bytes) {
  if (Xl.Shm == nullptr || ShmState == ShmNotShared) return false;
  const xcb_query_extension_reply_t* Shm = Xl.xcb_get_extension_data(X, Xl.Shm);
  if (Shm == nullptr || !Shm->present) return false;
  const int Id = shmget(IPC_PRIVATE, Bytes, IPC_CREAT | 0600);
  if (Id < 0) return false;
  void* Memory = shmat(Id, nullptr, 0);
  if (Memory == reinterpret_cast<void*>(-1)) {
    shmctl(Id, IPC_RMID, nullptr);
    return false;
  }
  TheImage.Pixels = static_cast<uint8_t*>(Memory);
  TheImage.InShm = true;
  TheImage.Segment = Xl.xcb_generate_id(X);
  AttachAsked = Xl.xcb_shm_attach_checked(X, TheImage.Segment, static_cast<uint32_t>(Id), 1);
  // Removed at once: the segment then goes with the last process that has it attached.
  shmctl(Id, IPC_RMID, nullptr);
  return true;
}

bool MakeImage(int Width, int Height) {
  ReleaseImage();
  const int Stride = ((Width * BitsPerPixel + ScanlinePad - 1) / ScanlinePad) * ScanlinePad / 8;
  const size_t Bytes = static_cast<size_t>(Stride) * static_cast<size_t>(Height);
  TheImage.Width = Width;
  TheImage.Height = Height;
  TheImage.Stride = Stride;
  if (ShmImage(Bytes)) {
    if (ShmState == ShmUnknown) SendProbe(Width < ProbeWidth ? Width : ProbeWidth);
    return true;
  }
  TheImage.Pixels = static_cast<uint8_t*>(malloc(Bytes));
  return TheImage.Pixels != nullptr;
}

// A probe not yet answered is answered now; a server that does not share our memory gets
// the image sent the plain way from here on.
bool ImageUsable() {
  if (!ProbeSent) return true;
  if (ProbeMatches()) {
    ShmState = ShmShared;
    return true;
  }
  ShmState = ShmNotShared;
  const int Width = TheImage.Width, Height = TheImage.Height;
  return MakeImage(Width, Height);
}

// Each row of the image from its source row, each pixel from the source pixel under its
// centre; a row that repeats the one above is copied. The image holds the rows of the area
// (Height rows in all) from First on.
template <typename Pixel>
void Scale(const uint8_t* Frame, int First, int Height) {
  const int Width = TheImage.Width, Rows = TheImage.Height;
  static uint16_t SourceX[MostImageWidth];
  NearestMap(FrameWidth, Width, SourceX);
  int LastSource = -1;
  uint8_t* Previous = nullptr;
  for (int Y = 0; Y < Rows && First + Y < Height; ++Y) {
    uint8_t* Row = TheImage.Pixels + static_cast<size_t>(Y) * static_cast<size_t>(TheImage.Stride);
    const int Source = NearestPixel(FrameHeight, Height, First + Y);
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

// Rows of the image to the target, from its row First on: through the segment, or in as
// many requests as the server's largest request takes.
void PutRows(xcb_drawable_t Target, int TargetX, int TargetY, int Rows) {
  const auto Width = static_cast<uint16_t>(TheImage.Width);
  if (TheImage.InShm) {
    Xl.xcb_shm_put_image(X, Target, Gc, Width, static_cast<uint16_t>(TheImage.Height), 0, 0, Width,
                         static_cast<uint16_t>(Rows), static_cast<int16_t>(TargetX), static_cast<int16_t>(TargetY),
                         WindowDepth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, TheImage.Segment, 0);
    return;
  }
  const int PerRequest = static_cast<int>((MaxRequestBytes - 32) / static_cast<size_t>(TheImage.Stride));
  // Every server takes 16 KB a request, X.Org's 256 KB: a row longer than that (4,088 pixels at
  // 32 bits on the smallest) is not sent rather than end the connection.
  if (PerRequest < 1) return;
  for (int Row = 0; Row < Rows; Row += PerRequest) {
    const int Count = Rows - Row < PerRequest ? Rows - Row : PerRequest;
    Xl.xcb_put_image(X, XCB_IMAGE_FORMAT_Z_PIXMAP, Target, Gc, Width, static_cast<uint16_t>(Count),
                     static_cast<int16_t>(TargetX), static_cast<int16_t>(TargetY + Row), 0, WindowDepth,
                     static_cast<uint32_t>(Count * TheImage.Stride),
                     TheImage.Pixels + static_cast<size_t>(Row) * static_cast<size_t>(TheImage.Stride));
  }
}

// The largest 4:3 area of a window (picture_fit.h), and the image it is drawn from: the frame
// for RENDER, else the area in bands of a bounded size (at 7680 x 4320 a whole area would
// take about 100 MB, a band of its rows about 2 MB). False for a window with no room for it.
struct Shape {
  int Width, Height, ImageWidth, ImageHeight;
};
bool RenderUsed;

bool ShapeFor(int WindowWidth, int WindowHeight, Shape* Out) {
  const ImageSize Area = AspectArea(ImageSize{WindowWidth, WindowHeight});
  const int Width = Area.Width, Height = Area.Height;
  if (Width < 1 || Height < 1 || Width > MostImageWidth) return false;
  const int BandRows = Height < MaxBandPixels / Width ? Height : (MaxBandPixels / Width > 0 ? MaxBandPixels / Width : 1);
  *Out = {Width, Height, RenderUsed ? static_cast<int>(FrameWidth) : Width,
          RenderUsed ? static_cast<int>(FrameHeight) : BandRows};
  return true;
}

// The round trip after which the server has read the shared image, before it is written again.
void AwaitServer() {
  free(Xl.xcb_get_input_focus_reply(X, Xl.xcb_get_input_focus(X), nullptr));
}

// The server scales the frame itself when it has the RENDER extension: the frame goes to it
// once at 320 x 200 in the window's pixel format, and is drawn from there at any size with
// nearest-neighbour sampling. That sends and touches 64,000 pixels instead of the window's
// million or more (which counts most over a network).
xcb_pixmap_t Source;
xcb_render_picture_t SourcePicture, WindowPicture;
xcb_render_pictformat_t Format;
xcb_render_query_version_cookie_t VersionAsked;
xcb_render_query_pict_formats_cookie_t FormatsAsked;
xcb_void_cookie_t SourceAsked, WindowAsked;
bool RenderAsked;

// The bits of a visual's channel, from its mask.
int ChannelBits(unsigned long Mask) {
  int Bits = 0;
  for (; Mask != 0; Mask >>= 1) Bits += static_cast<int>(Mask & 1);
  return Bits;
}

// RENDER's format for the window's visual; 0 where it has none.
xcb_render_pictformat_t FormatOf(const xcb_render_query_pict_formats_reply_t* Formats) {
  for (auto Screen = Xl.xcb_render_query_pict_formats_screens_iterator(Formats); Screen.rem;
       Xl.xcb_render_pictscreen_next(&Screen))
    for (auto Depth = Xl.xcb_render_pictscreen_depths_iterator(Screen.data); Depth.rem;
         Xl.xcb_render_pictdepth_next(&Depth))
      for (auto Visual = Xl.xcb_render_pictdepth_visuals_iterator(Depth.data); Visual.rem;
           Xl.xcb_render_pictvisual_next(&Visual))
        if (Visual.data->visual == TheVisual->visual_id) return Visual.data->format;
  return 0;
}

}  // namespace

bool ImageAsk(xcb_connection_t* Connection, const WindowVisual& Visual) {
  X = Connection;
  TheVisual = Visual.Visual;
  WindowDepth = Visual.Depth;
  const xcb_setup_t* Setup = Xl.xcb_get_setup(X);
  for (auto Format = Xl.xcb_setup_pixmap_formats_iterator(Setup); Format.rem; Xl.xcb_format_next(&Format))
    if (Format.data->depth == WindowDepth) {
      BitsPerPixel = Format.data->bits_per_pixel;
      ScanlinePad = Format.data->scanline_pad;
    }
  if ((BitsPerPixel != 16 && BitsPerPixel != 32) || ScanlinePad < 8) {
    fprintf(stderr, "pcxview: no window: the X server keeps %d-bit colour in pixels of %d bits, which the window does not write\n",
            WindowDepth, BitsPerPixel);
    return false;
  }
  const bool LittleEndian = *reinterpret_cast<const uint16_t*>("\1\0") == 1;
  Swapped = (Setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != LittleEndian;
  MaxRequestBytes = static_cast<size_t>(Setup->maximum_request_length) * 4;
  if (Xl.Shm != nullptr) Xl.xcb_prefetch_extension_data(X, Xl.Shm);
  // A screen of more than 8 bits a channel (30-bit colour) gets the frame scaled here:
  // RENDER's scaling into such a window took 3 to 5 times as long as ours (1920 x 1080 on
  // Xvfb: 56 to 94 ms to the picture against 17 to 21 ms).
  RenderAsked = Xl.Render != nullptr && ChannelBits(TheVisual->red_mask) <= 8;
  if (RenderAsked) Xl.xcb_prefetch_extension_data(X, Xl.Render);
  return true;
}

void ImageAskFormats() {
  if (!RenderAsked) return;
  const xcb_query_extension_reply_t* Render = Xl.xcb_get_extension_data(X, Xl.Render);
  RenderAsked = Render != nullptr && Render->present;
  if (!RenderAsked) return;
  VersionAsked = Xl.xcb_render_query_version(X, 0, 11);
  FormatsAsked = Xl.xcb_render_query_pict_formats(X);
}

void ImageTakeFormats() {
  if (!RenderAsked) return;
  free(Xl.xcb_render_query_version_reply(X, VersionAsked, nullptr));
  xcb_render_query_pict_formats_reply_t* Formats = Xl.xcb_render_query_pict_formats_reply(X, FormatsAsked, nullptr);
  Format = Formats != nullptr ? FormatOf(Formats) : 0;
  free(Formats);
  RenderAsked = Format != 0;
}

void ImagePrepare(xcb_window_t Target, xcb_gcontext_t Context, int WindowWidth, int WindowHeight) {
  TheWindow = Target;
  Gc = Context;
  if (RenderAsked) {
    Source = Xl.xcb_generate_id(X);
    Xl.xcb_create_pixmap(X, WindowDepth, Source, TheWindow, FrameWidth, FrameHeight);
    SourcePicture = Xl.xcb_generate_id(X);
    WindowPicture = Xl.xcb_generate_id(X);
    SourceAsked = Xl.xcb_render_create_picture_checked(X, SourcePicture, Source, Format, 0, nullptr);
    WindowAsked = Xl.xcb_render_create_picture_checked(X, WindowPicture, TheWindow, Format, 0, nullptr);
    static const char Nearest[] = "nearest";
    Xl.xcb_render_set_picture_filter(X, SourcePicture, sizeof Nearest - 1, Nearest, 0, nullptr);
  }
  // The image the first drawing needs, so that its segment's probe goes with these questions
  // (RENDER's pictures are taken as made: a refusal is seen before the first drawing).
  RenderUsed = RenderAsked;
  Shape Drawn;
  if (ShapeFor(WindowWidth, WindowHeight, &Drawn)) MakeImage(Drawn.ImageWidth, Drawn.ImageHeight);
}

void ImagePrepared() {
  if (RenderAsked) {
    xcb_generic_error_t* SourceRefused = Xl.xcb_request_check(X, SourceAsked);
    xcb_generic_error_t* WindowRefused = Xl.xcb_request_check(X, WindowAsked);
    RenderUsed = SourceRefused == nullptr && WindowRefused == nullptr;
    free(SourceRefused);
    free(WindowRefused);
  }
  if (TheImage.Pixels != nullptr && !ImageUsable()) ReleaseImage();
}

void ImageDacChanged() { DacChanged = true; }

// The frame in the largest 4:3 area of the window, centred; the bars are the window's own
// black background.
void ImageDraw(int WindowWidth, int WindowHeight) {
  if (DacChanged) TakeDac();
  Shape Drawn;
  if (!ShapeFor(WindowWidth, WindowHeight, &Drawn)) return;
  const bool Render = RenderUsed;
  const int Width = Drawn.Width, Height = Drawn.Height, ImageWidth = Drawn.ImageWidth, ImageHeight = Drawn.ImageHeight;
  if ((TheImage.Pixels == nullptr || TheImage.Width != ImageWidth || TheImage.Height != ImageHeight) &&
      !MakeImage(ImageWidth, ImageHeight))
    return;
  if (!ImageUsable()) return;
  AreaX = (WindowWidth - Width) / 2;
  AreaY = (WindowHeight - Height) / 2;
  const xcb_drawable_t Target = Render ? Source : TheWindow;
  const int AreaRows = Render ? ImageHeight : Height;
  for (int First = 0; First < AreaRows; First += ImageHeight) {
    const int Rows = AreaRows - First < ImageHeight ? AreaRows - First : ImageHeight;
    if (BitsPerPixel == 32)
      Scale<uint32_t>(ShownFrame(), First, AreaRows);
    else
      Scale<uint16_t>(ShownFrame(), First, AreaRows);
    PutRows(Target, Render ? 0 : AreaX, Render ? 0 : AreaY + First, Rows);
    // The server has read a shared band before the next is written into it.
    if (TheImage.InShm && First + Rows < AreaRows) AwaitServer();
  }
  if (Render) {
    // Each pixel of the area from the frame's pixel under its centre.
    const auto Fixed = [](double Value) { return static_cast<xcb_render_fixed_t>(Value * 65536 + 0.5); };
    const xcb_render_transform_t Scaling = {Fixed(static_cast<double>(FrameWidth) / Width), 0, 0,
                                            0, Fixed(static_cast<double>(FrameHeight) / Height), 0,
                                            0, 0, Fixed(1)};
    Xl.xcb_render_set_picture_transform(X, SourcePicture, Scaling);
    Xl.xcb_render_composite(X, XCB_RENDER_PICT_OP_SRC, SourcePicture, XCB_NONE, WindowPicture, 0, 0, 0, 0,
                            static_cast<int16_t>(AreaX), static_cast<int16_t>(AreaY), static_cast<uint16_t>(Width),
                            static_cast<uint16_t>(Height));
  }
  if (TheImage.InShm)
    AwaitServer();  // the server has read the image before it is written again
  else
    Xl.xcb_flush(X);
}

void ImageFree() {
  if (X == nullptr) return;
  if (ProbeSent) ProbeMatches();  // its answers read, not left behind
  ReleaseImage();
  if (SourcePicture != 0) Xl.xcb_render_free_picture(X, SourcePicture);
  if (WindowPicture != 0) Xl.xcb_render_free_picture(X, WindowPicture);
  if (Source != 0) Xl.xcb_free_pixmap(X, Source);
  SourcePicture = WindowPicture = 0;
  Source = 0;
}
