// The terminal's own pixels (terminal_pixels.h): which kind of image its answers allow, and
// the image, placed and centred, or its removal. Owns the kitty image's id.
#include "platform/monitor/terminal/terminal_pixels.h"

#include "platform/monitor/terminal/kitty_image.h"
#include "platform/monitor/picture_fit.h"
#include "platform/monitor/terminal/sixel_image.h"

namespace {

// Kitty keeps images by number; this one is pcxview's ("PCXV").
const unsigned KittyImageId = 0x50435856;
const char KittyRemoval[] = "\033_Ga=d,d=I,i=1346590806,q=2\033\\";

// A cell in pixels; false when the terminal told nothing that gives it.
bool CellSize(const TerminalGraphics& G, const struct winsize& Size, int* Width, int* Height) {
  if (G.CellWidth > 0 && G.CellHeight > 0) {
    *Width = G.CellWidth;
    *Height = G.CellHeight;
  } else if (Size.ws_xpixel > 0 && Size.ws_ypixel > 0 && Size.ws_col > 0 && Size.ws_row > 0) {
    *Width = Size.ws_xpixel / Size.ws_col;
    *Height = Size.ws_ypixel / Size.ws_row;
  } else if (G.TextWidth > 0 && G.TextHeight > 0 && Size.ws_col > 0 && Size.ws_row > 0) {
    *Width = G.TextWidth / Size.ws_col;
    *Height = G.TextHeight / Size.ws_row;
  } else {
    return false;
  }
  return *Width > 0 && *Height > 0;
}

unsigned RegistersOf(const TerminalGraphics& G) {
  // Not told: as many as sixel terminals of today have.
  if (G.ColourRegisters <= 0 || G.ColourRegisters > 256) return 256;
  return G.ColourRegisters < 2 ? 2 : static_cast<unsigned>(G.ColourRegisters);
}

}  // namespace

TerminalPixels ChoosePixels(const TerminalGraphics& Graphics, const struct winsize& Size) {
  int Width, Height;
  if (!Graphics.Answered || !CellSize(Graphics, Size, &Width, &Height)) return NoPixels;
  return Graphics.Kitty ? KittyPixels : Graphics.Sixel ? SixelPixels : NoPixels;
}

bool AppendPicture(ByteBuffer& Out, TerminalPixels Kind, const TerminalGraphics& Graphics,
                   const struct winsize& Size, const uint8_t* Frame, const DacEntry* Dac) {
  int CellWidth, CellHeight;
  if (Kind == NoPixels || !CellSize(Graphics, Size, &CellWidth, &CellHeight)) return true;
  const int Rows = Size.ws_row > 1 ? Size.ws_row - 1 : 1;
  const ImageSize Room = {Size.ws_col * CellWidth, Rows * CellHeight};
  const ImageSize Image = FitImage(Room, ImageSize{Graphics.LargestWidth, Graphics.LargestHeight});
  const int Columns = (Image.Width + CellWidth - 1) / CellWidth;
  const int Lines = (Image.Height + CellHeight - 1) / CellHeight;
  const int Left = Columns < Size.ws_col ? (Size.ws_col - Columns) / 2 : 0;
  const int Top = Lines < Rows ? (Rows - Lines) / 2 : 0;
  bool Fine = AppendText(Out, "\033[") && AppendNumber(Out, static_cast<unsigned>(Top + 1)) && AppendByte(Out, ';') &&
              AppendNumber(Out, static_cast<unsigned>(Left + 1)) && AppendByte(Out, 'H');
  if (Kind == KittyPixels)
    return Fine && DeleteKitty(KittyImageId, Out) && EncodeKitty(Frame, Dac, Image, KittyImageId, Out);
  static SixelPalette Palette;
  MakeSixelPalette(Frame, Dac, RegistersOf(Graphics), &Palette);
  return Fine && EncodeSixel(Frame, Palette, Image, Out);
}

const char* PictureRemoval(TerminalPixels Kind) { return Kind == KittyPixels ? KittyRemoval : ""; }
