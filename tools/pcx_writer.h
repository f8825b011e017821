// Writes 256-colour PCX pictures: the bundled sample and the test fixtures.
#ifndef PCXVIEW_TOOLS_PCX_WRITER_H
#define PCXVIEW_TOOLS_PCX_WRITER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct PcxHeaderFields {
  uint8_t Manufacturer = 10, Version = 5, Encoding = 1, BitsPerPixel = 8;
  int16_t XMin = 0, YMin = 0, XMax = 319, YMax = 199;
  int16_t XSize = 320, YSize = 200;  // the resolution fields, set to the picture's size
  uint8_t NPlanes = 1;
  int16_t BytesPerLine = 320;
  int16_t PaletteInfo = 1;
};

std::vector<uint8_t> EncodeHeader(const PcxHeaderFields& Fields);
// One scan line, run-length encoded: runs of 2 to 63 and every value from C0h up as pairs.
void EncodeLine(const uint8_t* Pixels, std::size_t Count, std::vector<uint8_t>& Out);
// The marker 12 and the 768 bytes of an 8-bit palette.
void AppendPalette(const std::array<uint8_t, 768>& Palette, std::vector<uint8_t>& Out);

struct PcxPicture {
  int Width = 320, Height = 200;
  std::vector<uint8_t> Pixels;  // Width x Height colour indices, top row first
  std::array<uint8_t, 768> Palette{};
};

// A whole file: the header for the picture's size (lines padded to an even length with
// zeros), the encoded lines and the palette.
std::vector<uint8_t> WritePcx(const PcxPicture& Picture);
PcxHeaderFields HeaderFor(int Width, int Height);

#endif
