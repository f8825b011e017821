// A binary PPM (P6) read whole, for the screen tests' samplers.
#ifndef PCXVIEW_TESTS_SCREEN_PPM_IMAGE_H
#define PCXVIEW_TESTS_SCREEN_PPM_IMAGE_H

#include <cstdint>
#include <cstdio>
#include <vector>

// Samples of one or two bytes (a maxval above 255: the high byte first), as read.
struct Image {
  int Width = 0, Height = 0, MaxValue = 0;
  std::vector<uint16_t> Rgb;
  const uint16_t* At(int X, int Y) const { return &Rgb[(static_cast<size_t>(Y) * Width + X) * 3]; }
};

inline bool ReadPpm(const char* Path, Image& I) {
  FILE* F = std::fopen(Path, "rb");
  if (F == nullptr) return false;
  bool Read = std::fscanf(F, "P6 %d %d %d", &I.Width, &I.Height, &I.MaxValue) == 3 && std::fgetc(F) != EOF &&
              I.Width > 0 && I.Height > 0 && I.MaxValue > 0 && I.MaxValue < 65536;
  if (Read) {
    const size_t Bytes = I.MaxValue > 255 ? 2 : 1;
    std::vector<uint8_t> Raw(static_cast<size_t>(I.Width) * I.Height * 3 * Bytes);
    Read = std::fread(Raw.data(), 1, Raw.size(), F) == Raw.size();
    I.Rgb.resize(Raw.size() / Bytes);
    for (size_t K = 0; Read && K < I.Rgb.size(); ++K)
      I.Rgb[K] = static_cast<uint16_t>(Bytes == 2 ? Raw[2 * K] << 8 | Raw[2 * K + 1] : Raw[K]);
  }
  std::fclose(F);
  return Read;
}

#endif
