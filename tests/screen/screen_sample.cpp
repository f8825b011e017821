// Compares what a screen shows with the picture expected on it, in the DAC's 6-bit colour.
//
//   screen_sample SHOT.ppm EXPECTED.ppm [RGB-BITS]
//
// RGB-BITS, such as 565, says that the screen holds fewer bits a channel: each pixel must
// then show the level nearest to the DAC's colour.
//
// SHOT is a screenshot of the window's client area (any size) or a 320 x 200 picture. The
// picture is looked for in the largest 4:3 area centred in SHOT, with black bars around it;
// each of its 320 x 200 pixels is sampled at its centre. The bars must be black.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/screen/ppm_image.h"

int main(int Argc, char** Argv) {
  Image Shot, Expected;
  int Bits[3] = {8, 8, 8};
  if (Argc == 4 && std::strlen(Argv[3]) == 3)
    for (int K = 0; K < 3; ++K) Bits[K] = Argv[3][K] - '0';
  if (Argc < 3 || Argc > 4 || !ReadPpm(Argv[1], Shot) || !ReadPpm(Argv[2], Expected) || Shot.MaxValue != 255 ||
      Expected.MaxValue != 63 || Expected.Width != 320 || Expected.Height != 200) {
    std::fprintf(stderr, "usage: screen_sample SHOT.ppm EXPECTED.ppm [RGB-BITS] (8-bit shot, 6-bit 320x200 expected)\n");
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
      const uint8_t* Seen = Shot.At(Sx, Sy);
      const uint8_t* Want = Expected.At(X, Y);
      if (Bits[0] < 8 || Bits[1] < 8 || Bits[2] < 8) {
        bool Same = true;
        for (int K = 0; K < 3; ++K) {
          const int Levels = (1 << Bits[K]) - 1, Full = Want[K] << 2 | Want[K] >> 4;
          Same = Same && (Seen[K] * Levels + 127) / 255 == (Full * Levels + 127) / 255;
        }
        if (Same) continue;
      } else if ((Seen[0] >> 2) == Want[0] && (Seen[1] >> 2) == Want[1] && (Seen[2] >> 2) == Want[2]) {
        continue;
      }
      if (++Wrong <= 5)
        std::printf("pixel %d,%d (at %d,%d): shows %d,%d,%d, expected %d,%d,%d in 6 bits\n", X, Y, Sx, Sy,
                    Seen[0] >> 2, Seen[1] >> 2, Seen[2] >> 2, Want[0], Want[1], Want[2]);
    }
  // The bars: one sample in the middle of each, when there are any.
  const int Bars[2][2] = {{Left / 2, Shot.Height / 2}, {Shot.Width / 2, Top / 2}};
  for (const auto& Bar : Bars) {
    if ((Bar[0] == Left / 2 && Left < 2) || (Bar[1] == Top / 2 && Top < 2)) continue;
    const uint8_t* Seen = Shot.At(Bar[0], Bar[1]);
    if (Seen[0] || Seen[1] || Seen[2]) {
      std::printf("bar at %d,%d is %d,%d,%d, not black\n", Bar[0], Bar[1], Seen[0], Seen[1], Seen[2]);
      ++Wrong;
    }
  }
  if (Wrong > 0) std::printf("%d samples differ in a %dx%d shot\n", Wrong, Shot.Width, Shot.Height);
  return Wrong == 0 ? 0 : 1;
}
