// Makes the bundled picture: a view of the Mandelbrot set at 320 x 200, drawn for pixels
// 1.2 times taller than wide, as a VGA monitor shows mode 13h. Integer arithmetic only, so
// that the file comes out the same on every machine.
//
//   make_sample OUTPUT.PCX
#include <cstdint>
#include <cstdio>

#include "tools/pcx_writer.h"

namespace {

const int64_t One = int64_t{1} << 24;  // fixed point, 24 fraction bits

// Escape time, 1 to 254; 0 inside the set.
uint8_t EscapeTime(int64_t Cr, int64_t Ci) {
  int64_t Zr = 0, Zi = 0;
  for (int I = 1; I < 255; ++I) {
    const int64_t Rr = (Zr * Zr) >> 24, Ii = (Zi * Zi) >> 24;
    if (Rr + Ii > 4 * One) return static_cast<uint8_t>(I);
    Zi = ((Zr * Zi) >> 23) + Ci;
    Zr = Rr - Ii + Cr;
  }
  return 0;
}

// Colour 0 black for the set; then night blue through teal and gold to white, repeating.
std::array<uint8_t, 768> MakePalette() {
  static const uint8_t Stops[][3] = {{8, 8, 40}, {16, 96, 160}, {64, 200, 200}, {250, 220, 90},
                                     {255, 255, 255}, {200, 60, 30}, {8, 8, 40}};
  std::array<uint8_t, 768> Palette{};
  for (int I = 1; I < 256; ++I) {
    const int Position = ((I - 1) * 6 * 64 / 64) % (6 * 64);  // 64 steps per stop, repeating
    const int Stop = Position / 64, Step = Position % 64;
    for (int K = 0; K < 3; ++K) {
      const int From = Stops[Stop][K], To = Stops[Stop + 1][K];
      Palette[3 * I + K] = static_cast<uint8_t>(From + (To - From) * Step / 64);
    }
  }
  return Palette;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT.PCX\n");
    return 2;
  }
  PcxPicture Picture;
  Picture.Pixels.resize(320 * 200);
  Picture.Palette = MakePalette();
  // x from -2.2 to 0.8; y 1.2 times the x step, centred on the real axis.
  const int64_t Dx = 3 * One / 320, Dy = Dx * 6 / 5;
  for (int Y = 0; Y < 200; ++Y) {
    for (int X = 0; X < 320; ++X) {
      const int64_t Cr = -22 * One / 10 + X * Dx, Ci = (Y - 100) * Dy + Dy / 2;
      Picture.Pixels[static_cast<size_t>(Y) * 320 + X] = EscapeTime(Cr, Ci);
    }
  }
  const std::vector<uint8_t> File = WritePcx(Picture);
  FILE* Out = std::fopen(argv[1], "wb");
  if (Out == nullptr || std::fwrite(File.data(), 1, File.size(), Out) != File.size() ||
      std::fclose(Out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
