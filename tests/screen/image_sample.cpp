// Finds the picture in a screenshot of a terminal and compares it with the picture expected,
// in the DAC's 6-bit colour:
//
//   image_sample SHOT.ppm EXPECTED.ppm R,G,B         the picture is shown
//   image_sample SHOT.ppm - R,G,B LEFT,TOP,WxH        that area shows nothing but R,G,B
//
// R,G,B is the terminal's background: the picture is the box of everything else. It must be
// 4:3; each of its 320 x 200 pixels is sampled at its centre and is right when each channel
// is within one 6-bit level of the expected one. It passes with at least 97 % right and
// every wrong one on the picture's outermost rows and columns. The figures are printed.
#include <cstdio>
#include <cstdlib>

#include "tests/screen/ppm_image.h"

int main(int Argc, char** Argv) {
  Image Shot, Expected;
  int Background[3], Area[4];
  const bool Gone = Argc == 5;
  if ((Argc != 4 && Argc != 5) || !ReadPpm(Argv[1], Shot) || Shot.MaxValue != 255 ||
      std::sscanf(Argv[3], "%d,%d,%d", &Background[0], &Background[1], &Background[2]) != 3 ||
      (Gone && std::sscanf(Argv[4], "%d,%d,%dx%d", &Area[0], &Area[1], &Area[2], &Area[3]) != 4) ||
      (!Gone && (!ReadPpm(Argv[2], Expected) || Expected.MaxValue != 63 || Expected.Width != 320 ||
                 Expected.Height != 200))) {
    std::fprintf(stderr, "usage: image_sample SHOT.ppm EXPECTED.ppm R,G,B | SHOT.ppm - R,G,B L,T,WxH\n");
    return 2;
  }
  auto IsBackground = [&](int X, int Y) {
    const uint16_t* P = Shot.At(X, Y);
    return P[0] == Background[0] && P[1] == Background[1] && P[2] == Background[2];
  };
  if (Gone) {
    int Shown = 0;
    for (int Y = Area[1]; Y < Area[1] + Area[3] && Y < Shot.Height; ++Y)
      for (int X = Area[0]; X < Area[0] + Area[2] && X < Shot.Width; ++X) Shown += !IsBackground(X, Y);
    std::printf("%d pixels of the area are not the background\n", Shown);
    return Shown == 0 ? 0 : 1;
  }

  int Left = Shot.Width, Top = Shot.Height, Right = -1, Bottom = -1;
  for (int Y = 0; Y < Shot.Height; ++Y)
    for (int X = 0; X < Shot.Width; ++X) {
      if (IsBackground(X, Y)) continue;
      if (X < Left) Left = X;
      if (X > Right) Right = X;
      if (Y < Top) Top = Y;
      if (Y > Bottom) Bottom = Y;
    }
  if (Right < 0) {
    std::printf("no picture: the shot is all background\n");
    return 1;
  }
  const int Width = Right - Left + 1, Height = Bottom - Top + 1;
  std::printf("picture at %d,%d,%dx%d\n", Left, Top, Width, Height);

  int Right6 = 0, WrongInside = 0;
  for (int Y = 0; Y < 200; ++Y)
    for (int X = 0; X < 320; ++X) {
      const int Sx = Left + (2 * X + 1) * Width / 640, Sy = Top + (2 * Y + 1) * Height / 400;
      const uint16_t* Seen = Shot.At(Sx, Sy);
      const uint16_t* Want = Expected.At(X, Y);
      bool Fine = true;
      for (int K = 0; K < 3; ++K) Fine = Fine && std::abs((Seen[K] >> 2) - Want[K]) <= 1;
      if (Fine) {
        ++Right6;
        continue;
      }
      const bool Border = X == 0 || Y == 0 || X == 319 || Y == 199;
      if (!Border && ++WrongInside <= 5)
        std::printf("pixel %d,%d (at %d,%d): shows %d,%d,%d, expected %d,%d,%d in 6 bits\n", X, Y, Sx, Sy,
                    Seen[0] >> 2, Seen[1] >> 2, Seen[2] >> 2, Want[0], Want[1], Want[2]);
    }
  const bool FourByThree = std::abs(Width * 3 - Height * 4) <= 4;
  std::printf("%d of 64000 pixel centres right (%.2f %%), %d wrong inside the border; %s\n", Right6,
              Right6 / 640.0, WrongInside, FourByThree ? "4:3" : "not 4:3");
  return Right6 * 100 >= 97 * 64000 && WrongInside == 0 && FourByThree ? 0 : 1;
}
