/*
 * Builds the picture, palette and files that the scenario tests feed to the viewer, and the frame
 * and DAC values they compare its run with. TestPicture takes its palette from TestPalette, and
 * ScenarioFor stores the encoded file under the name opened for an empty command tail.
 */
#include "tests/scenario/fixtures.h"

#include <fcntl.h>

PcxPicture TestPicture() {
  PcxPicture P;
  P.Pixels.resize(320 * 200);
  for (int Y = 0; Y < 200; ++Y) {
    for (int X = 0; X < 320; ++X) {
      uint8_t V;
      if (Y % 4 == 0) {
        V = static_cast<uint8_t>((X * 7 + Y) & 0xFF);  // mostly literals, values from C0h as pairs
      } else if (Y % 4 == 1) {
        // Y % 64 + 1 goes from 2 in row 1 to 62 in row 61, then starts again at 2 in row 65.
        V = static_cast<uint8_t>(X / (Y % 64 + 1));  // runs of growing length
      } else if (Y % 4 == 2) {
        V = static_cast<uint8_t>(0xC0 + (X / 5) % 64);  // only pairs
      } else {
        // 320 equal pixels make five runs of 63 and one of 5.
        V = static_cast<uint8_t>(Y);  // one value: a run of 63 and more
      }
      P.Pixels[static_cast<size_t>(Y) * 320 + X] = V;
    }
  }
  P.Palette = TestPalette();
  return P;
}

std::array<uint8_t, 768> TestPalette() {
  std::array<uint8_t, 768> Palette{};
  for (int I = 0; I < 256; ++I) {
    Palette[3 * I] = static_cast<uint8_t>(I);
    Palette[3 * I + 1] = static_cast<uint8_t>(255 - I);
    Palette[3 * I + 2] = static_cast<uint8_t>(I * 7);
  }
  return Palette;
}

Bytes Assemble(const PcxHeaderFields& Header, const Bytes& Data, const std::array<uint8_t, 768>& Palette) {
  Bytes File = EncodeHeader(Header);
  File.insert(File.end(), Data.begin(), Data.end());
  AppendPalette(Palette, File);
  return File;
}

Scenario ScenarioFor(const Bytes& File, const std::string& Tail) {
  Scenario S;
  S.CommandTail = Tail;
  S.Files["Pic002.Pcx"] = File;
  return S;
}

Bytes Frame(const RunRecord& R) {
  return Bytes(R.VideoMemory.begin(), R.VideoMemory.begin() + 64000);
}

Bytes PixelsOf(const PcxPicture& P) { return P.Pixels; }

std::array<uint8_t, 768> DacOf(const std::array<uint8_t, 768>& Palette) {
  std::array<uint8_t, 768> Dac{};
  // The DAC holds 6 bits per component, so 255 becomes 63.
  for (size_t I = 0; I < Dac.size(); ++I) Dac[I] = static_cast<uint8_t>(Palette[I] >> 2);
  return Dac;
}

void OpenClosedStandardStreams() {
  for (int Fd = 0; Fd <= 2; ++Fd) {
    // Going up from 0 keeps the lower numbers taken, so the new descriptor is Fd itself.
    if (fcntl(Fd, F_GETFD) == -1) open("/dev/null", O_RDWR);  // takes the lowest free number
  }
}
