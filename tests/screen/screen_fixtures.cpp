// Writes the pictures the screen tests show, each with the picture a screen must show for it:
//   NAME.pcx  the file, through the project's PCX writer
//   NAME.ppm  its 320 x 200 pixels in the DAC's 6-bit colour (maxval 63)
//
//   screen_fixtures FOLDER
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/pcx_writer.h"

namespace {

// Palette bytes keep their two low bits set: a screen that used them, instead of the DAC's
// six bits, shows the wrong colour.
uint8_t FileByte(int SixBits) { return static_cast<uint8_t>(SixBits << 2 | 3); }

// Every colour index along the diagonals, each with its own colour.
PcxPicture Ramp() {
  PcxPicture P;
  P.Pixels.resize(320 * 200);
  for (int Y = 0; Y < 200; ++Y)
    for (int X = 0; X < 320; ++X) P.Pixels[Y * 320 + X] = static_cast<uint8_t>(X + Y);
  for (int I = 0; I < 256; ++I) {
    P.Palette[3 * I] = FileByte(I >> 2);
    P.Palette[3 * I + 1] = FileByte(63 - (I >> 2));
    P.Palette[3 * I + 2] = FileByte(I * 7 & 63);
  }
  return P;
}

// A one-pixel checkerboard, with the outermost rows and columns in colours of their own:
// any blur, any pixel lost or doubled at the wrong place, and any shift shows.
PcxPicture Checker() {
  PcxPicture P;
  P.Pixels.resize(320 * 200);
  for (int Y = 0; Y < 200; ++Y)
    for (int X = 0; X < 320; ++X) {
      uint8_t Index = static_cast<uint8_t>((X + Y) & 1);
      if (Y == 0) Index = 2;
      if (Y == 199) Index = 3;
      if (X == 0) Index = 4;
      if (X == 319) Index = 5;
      if (Y == 99 || Y == 100) Index = static_cast<uint8_t>(6 + (Y - 99 + X) % 2);  // the band seam
      P.Pixels[Y * 320 + X] = Index;
    }
  static const int Colours[8][3] = {{0, 0, 0},   {63, 63, 63}, {63, 0, 0},  {0, 63, 0},
                                    {0, 0, 63}, {63, 63, 0},  {1, 32, 62}, {62, 31, 1}};
  for (int I = 0; I < 8; ++I)
    for (int K = 0; K < 3; ++K) P.Palette[3 * I + K] = FileByte(Colours[I][K]);
  return P;
}

// Pixels and palette from a fixed random sequence: a picture nobody drew for the code.
PcxPicture Noise() {
  PcxPicture P;
  uint32_t State = 0x2545F491;
  auto Next = [&State] {
    State = State * 1664525u + 1013904223u;
    return State >> 24;
  };
  P.Pixels.resize(320 * 200);
  for (auto& Pixel : P.Pixels) Pixel = static_cast<uint8_t>(Next());
  for (auto& Byte : P.Palette) Byte = FileByte(static_cast<int>(Next() & 63));
  return P;
}

bool WriteFile(const std::string& Path, const void* Bytes, size_t Count) {
  FILE* F = std::fopen(Path.c_str(), "wb");
  if (F == nullptr) return false;
  const bool Written = std::fwrite(Bytes, 1, Count, F) == Count;
  return std::fclose(F) == 0 && Written;
}

bool WriteExpected(const std::string& Path, const PcxPicture& P) {
  std::string Ppm = "P6\n320 200\n63\n";
  for (uint8_t Index : P.Pixels)
    for (int K = 0; K < 3; ++K) Ppm += static_cast<char>(P.Palette[3 * Index + K] >> 2);
  return WriteFile(Path, Ppm.data(), Ppm.size());
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: screen_fixtures FOLDER\n");
    return 2;
  }
  const struct {
    const char* Name;
    PcxPicture (*Make)();
  } Fixtures[] = {{"ramp", Ramp}, {"checker", Checker}, {"noise", Noise}};
  for (const auto& Fixture : Fixtures) {
    const PcxPicture Picture = Fixture.Make();
    const std::vector<uint8_t> File = WritePcx(Picture);
    const std::string Base = std::string(Argv[1]) + "/" + Fixture.Name;
    if (!WriteFile(Base + ".pcx", File.data(), File.size()) || !WriteExpected(Base + ".ppm", Picture)) {
      std::perror(Base.c_str());
      return 1;
    }
  }
  return 0;
}
