/*
 * Builds the fixed 320 x 200 frames and 256-entry DACs that the encoder tests draw. The noise
 * starts from a constant seed, so repeated calls return the same frames in the same order and a
 * failure can be repeated.
 */
#include "tests/monitor/frames.h"

std::vector<TestFrame> TestFrames() {
  uint32_t State = 0x2545F491;
  auto Next = [&State] {
    State = State * 1664525u + 1013904223u;
    return static_cast<uint8_t>(State >> 24);
  };
  std::vector<TestFrame> Frames;
  TestFrame Noise{"noise", std::vector<uint8_t>(FrameBytes), std::vector<DacEntry>(256)};
  for (auto& Pixel : Noise.Pixels) Pixel = Next();
  for (auto& Entry : Noise.Dac) Entry = DacEntry{uint8_t(Next() & 63), uint8_t(Next() & 63), uint8_t(Next() & 63)};
  Frames.push_back(Noise);

  TestFrame Checker{"checker", std::vector<uint8_t>(FrameBytes), std::vector<DacEntry>(256)};
  for (int Y = 0; Y < 200; ++Y)
    for (int X = 0; X < 320; ++X) {
      uint8_t Index = static_cast<uint8_t>((X + Y) & 1);
      // The later test wins where edges meet: the top right and bottom left corners take 3, not 2.
      if (X == 0 || Y == 0) Index = 2;
      if (X == 319 || Y == 199) Index = 3;
      Checker.Pixels[Y * 320 + X] = Index;
    }
  Checker.Dac[1] = {63, 63, 63};
  Checker.Dac[2] = {63, 0, 0};
  Checker.Dac[3] = {0, 0, 63};
  Frames.push_back(Checker);

  TestFrame Flat{"flat", std::vector<uint8_t>(FrameBytes, 200), std::vector<DacEntry>(256)};
  Flat.Dac[200] = {1, 62, 31};
  Frames.push_back(Flat);

  TestFrame Repeated{"repeated", std::vector<uint8_t>(FrameBytes), std::vector<DacEntry>(256)};
  // Spreads 320 columns over 256 indices: columns 0 to 5 give 0, 0, 1, 2, 3, 4, so one index in
  // four is two columns wide.
  for (unsigned I = 0; I < FrameBytes; ++I) Repeated.Pixels[I] = static_cast<uint8_t>(I % 320 * 256 / 320);
  for (int I = 0; I < 256; ++I)
    Repeated.Dac[I] = DacEntry{uint8_t(I % 16 * 4), uint8_t(63 - I % 16 * 4), uint8_t(I % 16 * 2)};
  Frames.push_back(Repeated);
  return Frames;
}
