/*
 * Builds a PCX file in memory. WritePcx takes the header fields from the picture's size, starts
 * the output with the encoded header, then appends row after row and last the palette. The row and
 * palette steps only append to that one vector, so the order of calls is the file's layout.
 */
#include "tools/pcx_writer.h"

#include <algorithm>

#include "format/pcx_header.h"

namespace {

// Low byte first: 320, 140h, is stored as 40h 01h.
void PutWord(std::vector<uint8_t>& Out, PcxField At, int16_t Value) {
  Out[At] = static_cast<uint8_t>(Value & 0xFF);
  Out[At + 1] = static_cast<uint8_t>((static_cast<uint16_t>(Value) >> 8) & 0xFF);
}

}  // namespace

std::vector<uint8_t> EncodeHeader(const PcxHeaderFields& F) {
  std::vector<uint8_t> Out(PcxHeaderBytes, 0);
  Out[ManufacturerField] = F.Manufacturer;
  Out[VersionField] = F.Version;
  Out[EncodingField] = F.Encoding;
  Out[BitsPerPixelField] = F.BitsPerPixel;
  PutWord(Out, XMinField, F.XMin);
  PutWord(Out, YMinField, F.YMin);
  PutWord(Out, XMaxField, F.XMax);
  PutWord(Out, YMaxField, F.YMax);
  PutWord(Out, XSizeField, F.XSize);
  PutWord(Out, YSizeField, F.YSize);
  Out[PlanesField] = F.NPlanes;
  PutWord(Out, BytesPerLineField, F.BytesPerLine);
  PutWord(Out, PaletteInfoField, F.PaletteInfo);
  return Out;
}

void EncodeLine(const uint8_t* Pixels, std::size_t Count, std::vector<uint8_t>& Out) {
  for (std::size_t I = 0; I < Count;) {
    // Six count bits hold at most 63, so 100 equal pixels v become FFh v, E5h v.
    std::size_t Run = 1;
    while (I + Run < Count && Run < 63 && Pixels[I + Run] == Pixels[I]) ++Run;
    // A lone value from C0h up would read as a count, so C8h is written C1h C8h.
    if (Run > 1 || Pixels[I] >= 0xC0) {
      Out.push_back(static_cast<uint8_t>(0xC0 | Run));
      Out.push_back(Pixels[I]);
    } else {
      Out.push_back(Pixels[I]);
    }
    I += Run;
  }
}

void AppendPalette(const std::array<uint8_t, 768>& Palette, std::vector<uint8_t>& Out) {
  Out.push_back(12);
  Out.insert(Out.end(), Palette.begin(), Palette.end());
}

PcxHeaderFields HeaderFor(int Width, int Height) {
  PcxHeaderFields F;
  F.XMax = static_cast<int16_t>(Width - 1);
  F.YMax = static_cast<int16_t>(Height - 1);
  F.XSize = static_cast<int16_t>(Width);
  F.YSize = static_cast<int16_t>(Height);
  // An odd width is rounded up to even: 321 gives 322.
  F.BytesPerLine = static_cast<int16_t>(Width + (Width & 1));
  return F;
}

std::vector<uint8_t> WritePcx(const PcxPicture& Picture) {
  const PcxHeaderFields Fields = HeaderFor(Picture.Width, Picture.Height);
  std::vector<uint8_t> Out = EncodeHeader(Fields);
  // Each row overwrites only the first Width bytes, so the padding byte of an odd width stays 0.
  std::vector<uint8_t> Line(static_cast<std::size_t>(Fields.BytesPerLine), 0);
  for (int Y = 0; Y < Picture.Height; ++Y) {
    const uint8_t* Row = Picture.Pixels.data() + static_cast<std::size_t>(Y) * Picture.Width;
    std::copy(Row, Row + Picture.Width, Line.begin());
    EncodeLine(Line.data(), Line.size(), Out);
  }
  AppendPalette(Picture.Palette, Out);
  return Out;
}
