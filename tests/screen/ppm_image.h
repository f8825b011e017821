// A binary PPM (P6) read whole, for the screen tests' samplers.
#ifndef PCXVIEW_TESTS_SCREEN_PPM_IMAGE_H
#define PCXVIEW_TESTS_SCREEN_PPM_IMAGE_H

#include <cstdint>
#include <cstdio>
#include <vector>

struct Image {
  int Width = 0, Height = 0, MaxValue = 0;
  std::vector<uint8_t> Rgb;
  const uint8_t* At(int X, int Y) const { return &Rgb[(static_cast<size_t>(Y) * Width + X) * 3]; }
};

inline bool ReadPpm(const char* Path, Image& I) {
  FILE* F = std::fopen(Path, "rb");
  if (F == nullptr) return false;
  bool Read = std::fscanf(F, "P6 %d %d %d", &I.Width, &I.Height, &I.MaxValue) == 3 && std::fgetc(F) != EOF &&
              I.Width > 0 && I.Height > 0 && I.MaxValue > 0 && I.MaxValue < 256;
  if (Read) {
    I.Rgb.resize(static_cast<size_t>(I.Width) * I.Height * 3);
    Read = std::fread(I.Rgb.data(), 1, I.Rgb.size(), F) == I.Rgb.size();
  }
  std::fclose(F);
  return Read;
}

#endif
