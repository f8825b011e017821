// The window's picture: the frame and the DAC in the window's pixel format, scaled into the
// window's 4:3 area (window_image.h), by the server (window_render.h) or here, into the image
// that goes to it (window_image_memory.h). Owns the DAC's colours and the area's shape.
#include "platform/monitor/window/window_image.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "platform/monitor/picture_fit.h"
#include "platform/monitor/shown_picture.h"
#include "platform/monitor/window/window_image_memory.h"
#include "platform/monitor/window/window_render.h"

namespace {

// The most pixels the image scaled here holds at once, and the widest area it scales.
const int MaxBandPixels = 1 << 19;
const int MostImageWidth = 16384;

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

// An indexed visual's colours: the DAC's entries stored in the window's cells, each 6-bit
// level widened as the VGA's DAC does, then to X's 16 bits.
void StoreDac(const DacEntry* Dac) {
  xcb_coloritem_t Cells[256];
  for (unsigned I = 0; I < 256; ++I) {
    auto Wide = [](uint8_t Level) { return static_cast<uint16_t>((((Level & 63) << 2) | ((Level & 63) >> 4)) * 257); };
    Cells[I] = {I, Wide(Dac[I].Red), Wide(Dac[I].Green), Wide(Dac[I].Blue),
                XCB_COLOR_FLAG_RED | XCB_COLOR_FLAG_GREEN | XCB_COLOR_FLAG_BLUE, 0};
    Colours[I] = I;
  }
  Xl.xcb_store_colors(Server.X, Server.Colormap, 256, Cells);
}

void TakeDac() {
  const DacEntry* Dac = ShownDac();
  if (Server.Indexed) {
    StoreDac(Dac);
    DacChanged = false;
    return;
  }
  const xcb_visualtype_t* Visual = Server.Visual;
  for (unsigned I = 0; I < 256; ++I)
    Colours[I] = InServerOrder(InMask(Dac[I].Red, Visual->red_mask) | InMask(Dac[I].Green, Visual->green_mask) |
                               InMask(Dac[I].Blue, Visual->blue_mask));
  DacChanged = false;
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

}  // namespace

bool ImageAsk(xcb_connection_t* Connection, const WindowVisual& Visual) {
  xcb_connection_t* X = Server.X = Connection;
  Server.Visual = Visual.Visual;
  Server.Depth = Visual.Depth;
  Server.Indexed = Visual.Indexed;
  const xcb_setup_t* Setup = Xl.xcb_get_setup(X);
  for (auto Format = Xl.xcb_setup_pixmap_formats_iterator(Setup); Format.rem; Xl.xcb_format_next(&Format))
    if (Format.data->depth == Server.Depth) {
      Server.BitsPerPixel = Format.data->bits_per_pixel;
      Server.ScanlinePad = Format.data->scanline_pad;
    }
  const bool Written = Server.BitsPerPixel == (Server.Indexed ? 8 : 16) || (!Server.Indexed && Server.BitsPerPixel == 32);
  if (!Written || Server.ScanlinePad < 8) {
    fprintf(stderr, "pcxview: no window: the X server keeps %d-bit colour in pixels of %d bits, which the window does not write\n",
            Server.Depth, Server.BitsPerPixel);
    return false;
  }
  const bool LittleEndian = *reinterpret_cast<const uint16_t*>("\1\0") == 1;
  Server.Swapped = (Setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != LittleEndian;
  Server.MaxRequestBytes = static_cast<size_t>(Setup->maximum_request_length) * 4;
  if (Xl.Shm != nullptr) Xl.xcb_prefetch_extension_data(X, Xl.Shm);
  RenderAsk();
  return true;
}

void ImageAskFormats() { RenderAskFormats(); }

void ImageTakeFormats() { RenderTakeFormats(); }

void ImagePrepare(xcb_window_t Target, xcb_gcontext_t Context, xcb_colormap_t Colormap, int WindowWidth,
                  int WindowHeight) {
  Server.Window = Target;
  Server.Gc = Context;
  Server.Colormap = Colormap;
  // RENDER would take the cells' indices through colours and back: scaled here instead.
  RenderUsed = !Server.Indexed && RenderPrepare();
  // The image the first drawing needs, so that its segment's probe goes with these questions
  // (RENDER's pictures are taken as made: a refusal is seen before the first drawing).
  Shape Drawn;
  if (ShapeFor(WindowWidth, WindowHeight, &Drawn)) MakeImage(Drawn.ImageWidth, Drawn.ImageHeight);
}

void ImagePrepared() {
  if (RenderUsed) RenderUsed = RenderPrepared();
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
  const xcb_drawable_t Target = Render ? RenderSource() : Server.Window;
  const int AreaRows = Render ? ImageHeight : Height;
  for (int First = 0; First < AreaRows; First += ImageHeight) {
    const int Rows = AreaRows - First < ImageHeight ? AreaRows - First : ImageHeight;
    if (Server.BitsPerPixel == 32)
      Scale<uint32_t>(ShownFrame(), First, AreaRows);
    else if (Server.BitsPerPixel == 16)
      Scale<uint16_t>(ShownFrame(), First, AreaRows);
    else
      Scale<uint8_t>(ShownFrame(), First, AreaRows);
    PutRows(Target, Render ? 0 : AreaX, Render ? 0 : AreaY + First, Rows);
    // The server has read a shared band before the next is written into it.
    if (TheImage.InShm && First + Rows < AreaRows) AwaitServer();
  }
  if (Render) RenderComposite(AreaX, AreaY, Width, Height);
  if (TheImage.InShm)
    AwaitServer();  // the server has read the image before it is written again
  else
    Xl.xcb_flush(Server.X);
}

void ImageFree() {
  if (Server.X == nullptr) return;
  ImageProbeSettled();  // its answers read, not left behind
  ReleaseImage();
  RenderFree();
}
