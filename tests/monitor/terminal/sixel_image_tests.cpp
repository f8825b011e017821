// The sixel encoder, read back by a decoder of the test's own: every image pixel must show
// its nearest frame pixel in that pixel's own register.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/monitor/terminal/sixel_image.h"
#include "tests/monitor/frames.h"

namespace {

// Draws test frames as sixel text and reads the text back into one register number per pixel.
// Encode makes the palette and the text from it; DecodeSixel replays the text with a pen of
// column, band and register, and stops with an Error at the first thing it does not accept. The
// image tests then compare registers and percent colours with the palette and the frame's DAC. The
// percent conversion and the sharing out of registers are also tested without an image.
struct Decoded {
  bool Valid = false;
  std::string Error;
  int Width = 0, Height = 0;     // from the raster attributes
  std::vector<int> Registers;    // per pixel; -1 where nothing was drawn
  std::array<std::array<int, 3>, 256> Percent{};
  std::array<bool, 256> Defined{};
  int DrawnBelow = 0;            // rows drawn past the declared height
};

// DCS 0;1;0 q " 1;1;W;H, then #R;2;r;g;b, #R, !N c, c, $ and - up to ST.
Decoded DecodeSixel(const std::string& Text) {
  Decoded D;
  size_t I = 0;
  // Valid is still false here, as it is set only at a proper ST, so each early return counts as a
  // failed decode.
  auto Fail = [&D](const std::string& Why) { D.Error = Why; return D; };
  auto Number = [&Text, &I]() {
    int Value = 0;
    while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9') Value = Value * 10 + (Text[I++] - '0');
    return Value;
  };
  const std::string Start = "\033P0;1;0q\"1;1;";
  if (Text.compare(0, Start.size(), Start) != 0) return Fail("does not start with DCS 0;1;0 q \"1;1;");
  I = Start.size();
  D.Width = Number();
  if (Text[I++] != ';') return Fail("raster attributes");
  D.Height = Number();
  D.Registers.assign(static_cast<size_t>(D.Width) * D.Height, -1);
  int X = 0, Band = 0, Register = -1;
  while (I < Text.size()) {
    const char C = Text[I];
    if (C == '\033') {
      // Comparing the whole rest of the text means that bytes after ST fail as well.
      if (Text.compare(I, std::string::npos, "\033\\") != 0) return Fail("ST is not at the end");
      D.Valid = true;
      return D;
    }
    ++I;
    if (C == '#') {
      // The register stays selected across $ and - until the next #, and a definition selects it
      // too.
      Register = Number();
      if (Register > 255) return Fail("register over 255");
      if (I < Text.size() && Text[I] == ';') {
        ++I;
        if (Number() != 2) return Fail("colour not in RGB percent");
        for (int K = 0; K < 3; ++K) {
          if (Text[I++] != ';') return Fail("colour definition");
          D.Percent[Register][K] = Number();
        }
        if (D.Defined[Register]) return Fail("register defined twice");
        D.Defined[Register] = true;
      } else if (!D.Defined[Register]) {
        return Fail("register used before its definition");
      }
      continue;
    }
    // Going back to the left edge of the same band lets another register fill in the pixels that
    // the earlier ones left out.
    if (C == '$') {
      X = 0;
      continue;
    }
    if (C == '-') {
      X = 0;
      ++Band;
      continue;
    }
    int Count = 1;
    char Sixel = C;
    if (C == '!') {
      // The count comes before the byte it repeats: "!14~" is fourteen columns of "~", and 126 -
      // 63 = 63 sets all six bits.
      Count = Number();
      Sixel = Text[I++];
    }
    if (Sixel < 63 || Sixel > 126) return Fail(std::string("byte ") + std::to_string(Sixel) + " in the data");
    if (Register < 0) return Fail("pixels before any register");
    for (int N = 0; N < Count; ++N, ++X) {
      for (int Bit = 0; Bit < 6; ++Bit) {
        // Bit 0 is the top row of the band. "A" is 65, and 65 - 63 = 2 sets only bit 1, which in
        // band 3 is row 3 * 6 + 1 = 19. Clear bits are skipped before the bounds checks, so blank
        // columns beyond the width do no harm.
        if (!((Sixel - 63) >> Bit & 1)) continue;
        const int Y = Band * 6 + Bit;
        if (X >= D.Width) return Fail("a pixel right of the declared width");
        // A partial last band has bits with no row: at height 239, bit 5 of band 39 would be row
        // 239. These are counted, not refused, and the image test expects none.
        if (Y >= D.Height) {
          ++D.DrawnBelow;
          continue;
        }
        int& Pixel = D.Registers[static_cast<size_t>(Y) * D.Width + X];
        // Registers must not overlap, or a pixel's colour would depend on the order of drawing.
        if (Pixel >= 0) return Fail("a pixel drawn twice");
        Pixel = Register;
      }
    }
  }
  return Fail("no ST");
}

// The palette goes back to the caller, who needs it to tell which register a DAC entry was given.
// The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::string Encode(const TestFrame& F, unsigned Registers, ImageSize Size, SixelPalette* Palette) {
  MakeSixelPalette(F.Pixels.data(), F.Dac.data(), Registers, Palette);
  ByteBuffer Out{};
  EXPECT_TRUE(EncodeSixel(F.Pixels.data(), *Palette, Size, Out));
  std::string Text(Out.Bytes, Out.Length);
  Release(Out);
  return Text;
}

TEST(DacPercent, EveryLevelComesBackWithinOneOfItself) {
  for (int Level = 0; Level < 64; ++Level) {
    // For example, 51 percent comes back as 130 rounded down or 131 rounded up, and both are level
    // 32 after the shift to six bits.
    const int Percent = DacPercent(static_cast<uint8_t>(Level));
    // The terminal takes the percent back to 8 bits, rounding either way.
    for (int Eight : {Percent * 255 / 100, (Percent * 255 + 99) / 100})
      EXPECT_LE(std::abs((Eight >> 2) - Level), 1) << "level " << Level << ", " << Percent << "%";
    // Adding 127, half of 255, before the division rounds to the nearest percent.
    EXPECT_EQ(Percent, (DacTo8Bit(static_cast<uint8_t>(Level)) * 100 + 127) / 255);  // the nearest percent
  }
  EXPECT_EQ(DacPercent(0), 0);
  EXPECT_EQ(DacPercent(63), 100);
}

// Whole steps, the sizes below one step, and odd sizes whose last band is partial.
const ImageSize Sizes[] = {{320, 240}, {640, 480}, {960, 720}, {1280, 960}, {200, 150}, {319, 239},
                           {321, 7},   {1, 1},     {333, 250}};

TEST(SixelImage, EveryPixelShowsItsNearestFramePixelInItsOwnRegister) {
  for (const TestFrame& F : TestFrames())
    for (const ImageSize Size : Sizes) {
      SCOPED_TRACE(std::string(F.Name) + " at " + std::to_string(Size.Width) + "x" + std::to_string(Size.Height));
      SixelPalette Palette;
      const Decoded D = DecodeSixel(Encode(F, 256, Size, &Palette));
      ASSERT_TRUE(D.Valid) << D.Error;
      ASSERT_EQ(D.Width, Size.Width);
      ASSERT_EQ(D.Height, Size.Height);
      EXPECT_EQ(D.DrawnBelow, 0);
      int Wrong = 0;
      for (int Y = 0; Y < Size.Height; ++Y)
        for (int X = 0; X < Size.Width; ++X) {
          const uint8_t Index = F.Pixels[FrameRow(Y, Size.Height) * 320 + FrameColumn(X, Size.Width)];
          const int Register = D.Registers[static_cast<size_t>(Y) * Size.Width + X];
          const DacEntry& Entry = F.Dac[Index];
          const std::array<int, 3> Want = {DacPercent(Entry.Red), DacPercent(Entry.Green), DacPercent(Entry.Blue)};
          // The test for -1 has to come first, since Register is used as an index into Percent at
          // the end.
          if (Register < 0 || Register != Palette.Register[Index] || D.Percent[Register] != Want) ++Wrong;
        }
      EXPECT_EQ(Wrong, 0);
    }
}

TEST(SixelImage, TwoHundredFiftySixRegistersGiveEachDacEntryInTheFrameItsOwn) {
  for (const TestFrame& F : TestFrames()) {
    SCOPED_TRACE(F.Name);
    SixelPalette Palette;
    MakeSixelPalette(F.Pixels.data(), F.Dac.data(), 256, &Palette);
    std::array<bool, 256> InFrame{}, Taken{};
    for (uint8_t Index : F.Pixels) InFrame[Index] = true;
    int Used = 0;
    for (int I = 0; I < 256; ++I) {
      if (!InFrame[I]) continue;
      ++Used;
      EXPECT_FALSE(Taken[Palette.Register[I]]) << "entry " << I << " shares register " << int(Palette.Register[I]);
      Taken[Palette.Register[I]] = true;
    }
    // Equality shows that no register is spent on DAC entries that the frame does not use.
    EXPECT_EQ(Palette.Count, Used);
  }
}

// With fewer registers: never more than there are, the frame's colours exact while they
// fit, and each DAC entry drawn in the nearest of the colours chosen.
TEST(SixelImage, FewerRegistersTakeTheNearestColoursThatFit) {
  struct Case {
    const char* Frame;
    unsigned Registers;
    bool Exact;
  };
  const Case Cases[] = {{"noise", 16, false}, {"noise", 2, false}, {"noise", 255, false},
                        {"repeated", 16, true}, {"checker", 4, true}, {"checker", 2, false}, {"flat", 2, true}};
  const std::vector<TestFrame> Frames = TestFrames();
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Frame) + " in " + std::to_string(C.Registers) + " registers");
    // Each name in Cases has to be one that TestFrames gives, because F is dereferenced below.
    const TestFrame* F = nullptr;
    for (const TestFrame& Each : Frames)
      if (std::string(Each.Name) == C.Frame) F = &Each;
    SixelPalette Palette;
    const Decoded D = DecodeSixel(Encode(*F, C.Registers, ImageSize{320, 240}, &Palette));
    ASSERT_TRUE(D.Valid) << D.Error;
    EXPECT_LE(Palette.Count, C.Registers);
    EXPECT_GE(Palette.Count, 1);
    std::array<bool, 256> InFrame{};
    for (uint8_t Index : F->Pixels) InFrame[Index] = true;
    for (int I = 0; I < 256; ++I) {
      if (!InFrame[I]) continue;
      const DacEntry& E = F->Dac[I];
      // The squared distance is enough, as only zero and the order matter: (63,0,0) and (60,2,0)
      // are 9 + 4 = 13 apart.
      auto Far = [&E](const DacEntry& C) {
        return (C.Red - E.Red) * (C.Red - E.Red) + (C.Green - E.Green) * (C.Green - E.Green) +
               (C.Blue - E.Blue) * (C.Blue - E.Blue);
      };
      const DacEntry& Given = Palette.Colour[Palette.Register[I]];
      if (C.Exact) EXPECT_EQ(Far(Given), 0) << "entry " << I;
      // Trying all registers in use proves the choice by brute force. An equal distance passes, so
      // ties may go to either colour.
      for (int R = 0; R < Palette.Count; ++R)
        EXPECT_LE(Far(Given), Far(Palette.Colour[R])) << "entry " << I << ", register " << R;
      // And the image says so.
      const std::array<int, 3> Sent = D.Percent[Palette.Register[I]];
      EXPECT_EQ(Sent, (std::array<int, 3>{DacPercent(Given.Red), DacPercent(Given.Green), DacPercent(Given.Blue)}));
    }
  }
}

}  // namespace
