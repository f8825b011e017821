/*
 * Draws each 320 x 200 picture from a function of X and Y, row by row, and encodes it with a grey
 * palette. One fixed-seed generator serves the noisy pictures in list order, so reordering them
 * changes their bytes.
 */
#include "bench/bench_pictures.h"

#include <random>

#include "tools/pcx_writer.h"

namespace {

std::array<uint8_t, 768> GreyPalette() {
  std::array<uint8_t, 768> Palette{};
  // Three equal bytes an entry: bytes 3 to 5 are all 1, the last three 255.
  for (int I = 0; I < 768; ++I) Palette[I] = static_cast<uint8_t>(I / 3);
  return Palette;
}

template <typename Pixel>
std::vector<uint8_t> Draw(Pixel PixelAt) {
  PcxPicture P;
  P.Pixels.resize(320 * 200);
  for (int Y = 0; Y < 200; ++Y) {
    for (int X = 0; X < 320; ++X) P.Pixels[static_cast<size_t>(Y * 320 + X)] = PixelAt(X, Y);
  }
  P.Palette = GreyPalette();
  return WritePcx(P);
}

}  // namespace

std::vector<BenchPicture> BenchPictures() {
  std::mt19937 Random(6);
  auto Noise = [&] { return static_cast<uint8_t>(Random()); };
  return {
      {"runs", Draw([](int X, int Y) { return static_cast<uint8_t>(Y / 20 * 24 + X / 64); })},
      {"noise", Draw([&](int, int) { return Noise(); })},
      {"mixed", Draw([&](int X, int Y) {
         // Cells of 40 x 25 alternate; at X 80, Y 50 the sum is 4, so flat, 2 * 30 + 2 = 62.
         return ((X / 40 + Y / 25) % 2) ? Noise() : static_cast<uint8_t>(Y / 25 * 30 + X / 40);
       })},
      // Noise in the top quarter of the palette: every pixel is a pair, the costliest code.
      {"pairs", Draw([&](int, int) { return static_cast<uint8_t>(0xC0 | Noise()); })},
  };
}
