// Writes the pictures of the DOSBox tests into a folder, with the pixels each must show as
// binary PPM (the DAC's 6-bit colour widened to 8 bits as the VGA shows it).
//
//   make_dos_fixtures FOLDER
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pcx_writer.h"

namespace {

bool WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  FILE* Out = std::fopen(Path.c_str(), "wb");
  bool Ok = Out != nullptr && std::fwrite(Bytes.data(), 1, Bytes.size(), Out) == Bytes.size();
  if (Out != nullptr && std::fclose(Out) != 0) Ok = false;
  if (!Ok) std::perror(Path.c_str());
  return Ok;
}

std::vector<uint8_t> ExpectedPixels(const PcxPicture& Picture) {
  std::string Header = "P6\n320 200\n255\n";
  std::vector<uint8_t> Out(Header.begin(), Header.end());
  for (uint8_t Index : Picture.Pixels) {
    for (int K = 0; K < 3; ++K) {
      const uint8_t Dac = Picture.Palette[3 * Index + K] >> 2;
      Out.push_back(static_cast<uint8_t>(Dac << 2 | Dac >> 4));
    }
  }
  return Out;
}

// Every colour different, and every 6-bit level of each component used.
std::array<uint8_t, 768> RampPalette() {
  std::array<uint8_t, 768> Palette{};
  for (int I = 0; I < 256; ++I) {
    Palette[3 * I] = static_cast<uint8_t>(I);
    Palette[3 * I + 1] = static_cast<uint8_t>(255 - I);
    Palette[3 * I + 2] = static_cast<uint8_t>(I * 37);
  }
  return Palette;
}

// Diagonal bands with literals at and above C0h (which must be written as runs), runs of up
// to 63, and a different picture in each half so that a band copied to the wrong half shows.
PcxPicture Diagonals() {
  PcxPicture Picture;
  Picture.Palette = RampPalette();
  Picture.Pixels.resize(320 * 200);
  for (int Y = 0; Y < 200; ++Y)
    for (int X = 0; X < 320; ++X) {
      const int Value = Y < 100 ? (X + 2 * Y) / 5 : (X * 3 + Y) ^ (X >> 4);
      Picture.Pixels[static_cast<size_t>(Y) * 320 + X] = static_cast<uint8_t>(Value);
    }
  return Picture;
}

// Long runs and single pixels in turn: the encoded lines differ much in length, so the read
// window's refills fall at many different places.
PcxPicture Stripes() {
  PcxPicture Picture;
  Picture.Palette = RampPalette();
  Picture.Pixels.resize(320 * 200);
  for (int Y = 0; Y < 200; ++Y)
    for (int X = 0; X < 320; ++X) {
      const bool Noisy = (Y / 7) % 2 == 0;
      const int Value = Noisy ? (X * 131 + Y * 71) % 256 : 0xC0 + (X / 40 + Y) % 64;
      Picture.Pixels[static_cast<size_t>(Y) * 320 + X] = static_cast<uint8_t>(Value);
    }
  return Picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_dos_fixtures FOLDER\n");
    return 2;
  }
  const std::string Dir = std::string(argv[1]) + "/";
  bool Ok = true;

  // Each report field a different value, two of them at the ends of the signed range.
  const PcxPicture Shown = Diagonals();
  std::vector<uint8_t> File = WritePcx(Shown);
  PcxHeaderFields Fields = HeaderFor(320, 200);
  Fields.XMin = -1;
  Fields.YMin = -32768;
  Fields.XMax = 32767;
  Fields.YMax = 199;
  Fields.XSize = 1234;
  Fields.YSize = -5;
  const std::vector<uint8_t> Header = EncodeHeader(Fields);
  std::copy(Header.begin(), Header.end(), File.begin());
  Ok &= WriteFile(Dir + "SHOWN.PCX", File);
  Ok &= WriteFile(Dir + "SHOWN.PPM", ExpectedPixels(Shown));

  const PcxPicture Striped = Stripes();
  Ok &= WriteFile(Dir + "STRIPES.PCX", WritePcx(Striped));
  Ok &= WriteFile(Dir + "STRIPES.PPM", ExpectedPixels(Striped));

  std::vector<uint8_t> NotPcx = File;
  NotPcx[0] = 9;
  Ok &= WriteFile(Dir + "NOTPCX.PCX", NotPcx);

  std::vector<uint8_t> NoPalette = File;
  NoPalette[NoPalette.size() - 769] = 11;
  Ok &= WriteFile(Dir + "NOPAL.PCX", NoPalette);

  Ok &= WriteFile(Dir + "EMPTY.PCX", {});
  Ok &= WriteFile(Dir + "ONEBYTE.PCX", {10});
  return Ok ? 0 : 1;
}
