// Compares what a screen shows with the picture expected on it, in the DAC's 6-bit colour.
//
//   screen_sample SHOT.ppm EXPECTED.ppm [RGB-BITS]
//
// RGB-BITS gives the bits of the screen's channels, a digit each (565, 888) or two digits
// each (101010, a 30-bit screen): each pixel must then show in each channel exactly the
// level of those bits nearest to the DAC's share of full scale (a 6-bit level L of 63 is
// L * 1023 / 63 at 10 bits, rounded). SHOT may then have samples of 16 bits (a 10-bit screen
// needs them), each read back as the screen's level nearest to it. Without RGB-BITS the shot
// has 8-bit samples, and each shows its DAC level in its top six bits.
//
// SHOT is a screenshot of the window's client area (any size) or a 320 x 200 picture. The
// picture is looked for in the largest 4:3 area centred in SHOT, with black bars around it;
// each of its 320 x 200 pixels is sampled at its centre. The bars must be black.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/screen/ppm_image.h"

namespace {

// RGB-BITS: three digits, or three numbers of two digits; false when it is neither.
bool ReadBits(const char* Text, int* Bits) {
  const size_t Length = std::strlen(Text);
  if (Length != 3 && Length != 6) return false;
  const size_t Digits = Length / 3;
  for (size_t K = 0; K < 3; ++K) {
    Bits[K] = 0;
    for (size_t D = 0; D < Digits; ++D) {
      const char C = Text[K * Digits + D];
      if (C < '0' || C > '9') return false;
      Bits[K] = Bits[K] * 10 + (C - '0');
    }
    if (Bits[K] < 1 || Bits[K] > 16) return false;
  }
  return true;
}

}  // namespace

int main(int Argc, char** Argv) {
  Image Shot, Expected;
  int Bits[3] = {0, 0, 0};
  const bool Exact = Argc == 4;
  bool Usable = (Argc == 3 || Argc == 4) && ReadPpm(Argv[1], Shot) && ReadPpm(Argv[2], Expected) &&
                Expected.MaxValue == 63 && Expected.Width == 320 && Expected.Height == 200 &&
                (Exact ? ReadBits(Argv[3], Bits) : Shot.MaxValue == 255);
  // A shot with fewer levels than the screen cannot tell its levels apart.
  for (int K = 0; Usable && Exact && K < 3; ++K) Usable = Shot.MaxValue >= (1 << Bits[K]) - 1;
  if (!Usable) {
    std::fprintf(stderr,
                 "usage: screen_sample SHOT.ppm EXPECTED.ppm [RGB-BITS] (a 6-bit 320x200 expected; an 8-bit shot, or "
                 "with RGB-BITS such as 565 or 101010 a shot of at least as many levels)\n");
    return 2;
  }
  int AreaWidth = Shot.Width, AreaHeight = Shot.Width * 3 / 4;
  if (Shot.Width == 320 && Shot.Height == 200) AreaHeight = 200;  // the frame itself
  else if (AreaHeight > Shot.Height) AreaHeight = Shot.Height, AreaWidth = Shot.Height * 4 / 3;
  const int Left = (Shot.Width - AreaWidth) / 2, Top = (Shot.Height - AreaHeight) / 2;

  int Wrong = 0;
  for (int Y = 0; Y < 200; ++Y)
    for (int X = 0; X < 320; ++X) {
      const int Sx = Left + (2 * X + 1) * AreaWidth / 640, Sy = Top + (2 * Y + 1) * AreaHeight / 400;
      const uint16_t* Seen = Shot.At(Sx, Sy);
      const uint16_t* Want = Expected.At(X, Y);
      if (Exact) {
        long Shows[3], Nearest[3];
        bool Same = true;
        for (int K = 0; K < 3; ++K) {
          const long Levels = (1L << Bits[K]) - 1, Max = Shot.MaxValue;
          Shows[K] = (Seen[K] * Levels + Max / 2) / Max;
          Nearest[K] = (Want[K] * Levels + 31) / 63;
          Same = Same && Shows[K] == Nearest[K];
        }
        if (Same) continue;
        if (++Wrong <= 5)
          std::printf("pixel %d,%d (at %d,%d): shows %ld,%ld,%ld, expected %ld,%ld,%ld in %d,%d,%d bits\n", X, Y, Sx,
                      Sy, Shows[0], Shows[1], Shows[2], Nearest[0], Nearest[1], Nearest[2], Bits[0], Bits[1], Bits[2]);
        continue;
      }
      if ((Seen[0] >> 2) == Want[0] && (Seen[1] >> 2) == Want[1] && (Seen[2] >> 2) == Want[2]) continue;
      if (++Wrong <= 5)
        std::printf("pixel %d,%d (at %d,%d): shows %d,%d,%d, expected %d,%d,%d in 6 bits\n", X, Y, Sx, Sy,
                    Seen[0] >> 2, Seen[1] >> 2, Seen[2] >> 2, Want[0], Want[1], Want[2]);
    }
  // The bars: one sample in the middle of each, when there are any.
  const int Bars[2][2] = {{Left / 2, Shot.Height / 2}, {Shot.Width / 2, Top / 2}};
  for (const auto& Bar : Bars) {
    if ((Bar[0] == Left / 2 && Left < 2) || (Bar[1] == Top / 2 && Top < 2)) continue;
    const uint16_t* Seen = Shot.At(Bar[0], Bar[1]);
    if (Seen[0] || Seen[1] || Seen[2]) {
      std::printf("bar at %d,%d is %d,%d,%d, not black\n", Bar[0], Bar[1], Seen[0], Seen[1], Seen[2]);
      ++Wrong;
    }
  }
  if (Wrong > 0) std::printf("%d samples differ in a %dx%d shot\n", Wrong, Shot.Width, Shot.Height);
  return Wrong == 0 ? 0 : 1;
}
