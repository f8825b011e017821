// The band decoder: the reads it makes, where each band lands, and the codes.
#include <gtest/gtest.h>

#include "tests/scenario/fixtures.h"

namespace {

// A 320-wide picture built from its encoded lines, one band's worth repeated as needed.
Bytes FileOf(const Bytes& Data, int16_t BytesPerLine = 320) {
  PcxHeaderFields H;
  H.BytesPerLine = BytesPerLine;
  return Assemble(H, Data, TestPalette());
}

Bytes Repeat(const Bytes& Line, int Times) {
  Bytes Out;
  for (int I = 0; I < Times; ++I) Out.insert(Out.end(), Line.begin(), Line.end());
  return Out;
}

// Lines of 320 pixels of one value, each as five runs of 63 and one of 5.
Bytes SolidLines(uint8_t Value, int Lines) {
  return Repeat({0xFF, Value, 0xFF, Value, 0xFF, Value, 0xFF, Value, 0xFF, Value, 0xC5, Value}, Lines);
}

// Reads after the palette: the first fill, then one per line.
std::vector<Event> DecoderReads(const RunRecord& R) {
  std::vector<Event> Reads = R.Of(Call::Read);
  return std::vector<Event>(Reads.begin() + 3, Reads.end());
}

TEST(BandDecoder, ReadsAFirstWindowThenExactlyWhatEachLineUsed) {
  const PcxPicture P = TestPicture();
  const Bytes File = WritePcx(P);
  const RunRecord R = RunScenario(ScenarioFor(File));
  ASSERT_EQ(R.ExitCode, 0);

  const std::vector<Event> Seeks = R.Of(Call::Seek);
  ASSERT_EQ(Seeks.size(), 5u);
  EXPECT_EQ(Seeks[4].Method, 0u);
  EXPECT_EQ(Seeks[4].Offset, 128u);

  const std::vector<Event> Reads = DecoderReads(R);
  ASSERT_EQ(Reads.size(), 201u);
  EXPECT_EQ(Reads[0].Count, 4096u);
  EXPECT_EQ(Reads[0].Position, 128u);
  // Each line's read asks for the bytes that line consumed and continues where the last
  // read ended.
  std::vector<uint8_t> Line(320);
  std::vector<uint8_t> Encoded;
  uint32_t Expected = 128 + 4096;
  for (int Y = 0; Y < 200; ++Y) {
    Encoded.clear();
    EncodeLine(P.Pixels.data() + Y * 320, 320, Encoded);
    EXPECT_EQ(Reads[1 + Y].Count, Encoded.size()) << "line " << Y;
    EXPECT_EQ(Reads[1 + Y].Position, std::min<uint32_t>(Expected, static_cast<uint32_t>(File.size())))
        << "line " << Y;
    Expected += static_cast<uint32_t>(Encoded.size());
  }
}

TEST(BandDecoder, CopiesBand0ToTheUpperAndBand1ToTheLowerHalf) {
  const PcxPicture P = TestPicture();
  const RunRecord R = RunScenario(ScenarioFor(WritePcx(P)));
  const std::vector<Event> Copies = R.Of(Call::FrameBufferWrite);
  ASSERT_EQ(Copies.size(), 2u);
  EXPECT_EQ(Copies[0].Offset, 0u);
  EXPECT_EQ(Copies[0].Count, 32000u);
  EXPECT_EQ(Copies[1].Offset, 32000u);
  EXPECT_EQ(Copies[1].Count, 32000u);
  EXPECT_EQ(Frame(R), PixelsOf(P));
  // Nothing beyond the 64,000 bytes of the picture.
  EXPECT_EQ(std::count(R.VideoMemory.begin() + 64000, R.VideoMemory.end(), 0), 65536 - 64000);
}

TEST(BandDecoder, DecodesLiteralsAndPairs) {
  struct Case {
    const char* Name;
    Bytes Codes;
    Bytes Pixels;  // the start of line 0
  };
  const Case Cases[] = {
      {"literal_BF", {0xBF, 0x01}, {0xBF, 0x01}},
      {"pair_C1_gives_one_pixel", {0xC1, 0xC5, 0x02}, {0xC5, 0x02}},
      {"pair_C0_writes_nothing", {0xC0, 0x77, 0xC0, 0x55, 0x03}, {0x03}},
      {"pair_C3", {0xC3, 0xFF, 0x04}, {0xFF, 0xFF, 0xFF, 0x04}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Bytes Line0 = C.Codes;
    const size_t Filled = C.Pixels.size();
    Line0.push_back(static_cast<uint8_t>(0xC0 | 63));
    Line0.push_back(0x09);
    // Fill the rest of the line with 9s, then make every other line zeros.
    for (size_t X = Filled + 63; X < 320; ++X) Line0.push_back(0x09);
    Bytes Data = Line0;
    const Bytes Rest = SolidLines(0, 199);
    Data.insert(Data.end(), Rest.begin(), Rest.end());
    const RunRecord R = RunScenario(ScenarioFor(FileOf(Data)));
    ASSERT_EQ(R.ExitCode, 0);
    const Bytes F = Frame(R);
    EXPECT_EQ(Bytes(F.begin(), F.begin() + static_cast<long>(Filled)), C.Pixels);
    EXPECT_EQ(std::count(F.begin() + static_cast<long>(Filled), F.begin() + 320, 0x09), 320 - static_cast<long>(Filled));
    EXPECT_EQ(std::count(F.begin() + 320, F.end(), 0), 64000 - 320);
    EXPECT_EQ(DecoderReads(R)[1].Count, Line0.size());
  }
}

// Lines that mix literals, pixels from C0h up (each a pair of count 1, alone or in rows) and
// short and long runs, shifted by one more literal on each line, so that every kind of code
// meets every place in a word of the window and of the line.
TEST(BandDecoder, EveryMixOfCodesAtEveryAlignment) {
  PcxPicture P = TestPicture();
  for (int Y = 0; Y < 200; ++Y) {
    uint8_t* Row = P.Pixels.data() + Y * 320;
    int X = 0;
    auto Put = [&](uint8_t Value) {
      if (X < 320) Row[X++] = Value;
    };
    for (int I = 0; I < Y % 17; ++I) Put(static_cast<uint8_t>(I * 11 % 0xC0));
    while (X < 320) {
      for (int I = 0; I < 1 + X % 13; ++I) Put(static_cast<uint8_t>(0xC0 + (X * 7 + I) % 64));
      for (int I = 0; I < X % 5; ++I) Put(static_cast<uint8_t>((X + I * 3) % 0xC0));
      for (int I = 0; I < 2 + X % 9; ++I) Put(0xC0 + 5);
      for (int I = 0; I < X % 3; ++I) Put(static_cast<uint8_t>(0x30 + I));
      for (int I = 0; I < (X % 7 == 0 ? 40 : 3); ++I) Put(0x21);
    }
  }
  const RunRecord R = RunScenario(ScenarioFor(WritePcx(P)));
  ASSERT_EQ(R.ExitCode, 0);
  EXPECT_EQ(Frame(R), PixelsOf(P));
}

TEST(BandDecoder, RunPastTheLineEndIsNotCarriedIntoTheNextLine) {
  // Line 5: 319 literals of 1, then FFh 7 at column 319 (63 pixels, to column 381). Line 6
  // starts at column 0 with the byte after the pair and overwrites the surplus.
  const Bytes Plain = SolidLines(2, 1);
  Bytes Data = Repeat(Plain, 5);
  Bytes Line5(319, 1);
  Line5.insert(Line5.end(), {0xFF, 7});
  Data.insert(Data.end(), Line5.begin(), Line5.end());
  Bytes Line6(320, 3);
  Data.insert(Data.end(), Line6.begin(), Line6.end());
  const Bytes Rest = Repeat(Plain, 193);
  Data.insert(Data.end(), Rest.begin(), Rest.end());
  const RunRecord R = RunScenario(ScenarioFor(FileOf(Data)));
  ASSERT_EQ(R.ExitCode, 0);
  const Bytes F = Frame(R);
  EXPECT_EQ(F[5 * 320 + 318], 1);
  EXPECT_EQ(F[5 * 320 + 319], 7);
  EXPECT_EQ(std::count(F.begin() + 6 * 320, F.begin() + 7 * 320, 3), 320);
  EXPECT_EQ(F[7 * 320], 2);
  EXPECT_EQ(DecoderReads(R)[1 + 5].Count, 321u);
  EXPECT_EQ(DecoderReads(R)[1 + 6].Count, 320u);
}

TEST(BandDecoder, SurplusOfLine99StaysBehindTheBand) {
  // Line 99 ends with a run of 63 from column 319: the surplus is not shown, and band 1's
  // first line starts with the next byte.
  const Bytes Plain = SolidLines(2, 1);
  Bytes Data = Repeat(Plain, 99);
  Bytes Line99(319, 4);
  Line99.insert(Line99.end(), {0xFF, 8});
  Data.insert(Data.end(), Line99.begin(), Line99.end());
  const Bytes Rest = SolidLines(5, 100);
  Data.insert(Data.end(), Rest.begin(), Rest.end());
  const RunRecord R = RunScenario(ScenarioFor(FileOf(Data)));
  const Bytes F = Frame(R);
  EXPECT_EQ(F[99 * 320 + 319], 8);
  EXPECT_EQ(std::count(F.begin() + 32000, F.end(), 5), 32000);
}

struct WidthCase {
  const char* Name;
  int16_t BytesPerLine;
};

class OddWidths : public testing::TestWithParam<WidthCase> {};
// A failure names the row as the case's name does, not by a dump of its bytes.
void PrintTo(const WidthCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Lines of BytesPerLine literals: line L of a band holds (L + band * 100) & 0x7F, so every
// byte that reaches the screen tells which line wrote it.
TEST_P(OddWidths, LaysLinesAtTheirStrideAndCopiesThe32000FirstBytes) {
  const int Width = GetParam().BytesPerLine;
  Bytes Data;
  for (int Line = 0; Line < 200; ++Line) {
    Bytes Pixels(static_cast<size_t>(Width), static_cast<uint8_t>((Line & 0x7F) | 0x80 >> 1));
    EncodeLine(Pixels.data(), Pixels.size(), Data);
  }
  const RunRecord R = RunScenario(ScenarioFor(FileOf(Data, static_cast<int16_t>(Width))));
  ASSERT_EQ(R.Ending, EndedByExit);
  ASSERT_EQ(R.ExitCode, 0);
  const Bytes F = Frame(R);
  for (int Band = 0; Band < 2; ++Band) {
    for (int I = 0; I < 32000; ++I) {
      const int Line = I / Width;
      const uint8_t Expected = Line < 100 ? static_cast<uint8_t>(((Line + Band * 100) & 0x7F) | 0x40)
                               : 0;  // never written: the buffer starts zeroed
      ASSERT_EQ(F[Band * 32000 + I], Expected) << "band " << Band << " byte " << I;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    BandDecoder, OddWidths,
    testing::Values(WidthCase{"one", 1}, WidthCase{"narrow", 100}, WidthCase{"odd", 319},
                    WidthCase{"wide", 321}, WidthCase{"widest_that_fits", 339},
                    WidthCase{"surplus_could_pass_the_end", 340}, WidthCase{"much_wider", 1000}),
    [](const testing::TestParamInfo<WidthCase>& Info) { return std::string(Info.param.Name); });

TEST(BandDecoder, WidthOfZeroOrBelowConsumesAndWritesNothing) {
  for (int16_t Width : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
    SCOPED_TRACE(Width);
    const RunRecord R = RunScenario(ScenarioFor(FileOf(Bytes(5000, 0x33), Width)));
    ASSERT_EQ(R.ExitCode, 0);
    EXPECT_EQ(DecoderReads(R).size(), 1u) << "only the first fill";
    EXPECT_EQ(Frame(R), Bytes(64000, 0)) << "the band buffer starts zeroed";
    EXPECT_EQ(R.Of(Call::FrameBufferWrite).size(), 2u);
  }
}

TEST(BandDecoder, FileThatEndsEarlyDecodesOnFromTheWindow) {
  const Bytes Whole = WritePcx(TestPicture());
  for (size_t Cut : {size_t{128}, size_t{129}, size_t{1000}, size_t{5000}}) {
    SCOPED_TRACE(Cut);
    Bytes File(Whole.begin(), Whole.begin() + static_cast<long>(Cut));
    AppendPalette(TestPalette(), File);
    const RunRecord R = RunScenario(ScenarioFor(File));
    EXPECT_EQ(R.Ending, EndedByExit);
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_EQ(R.Of(Call::FrameBufferWrite).size(), 2u);
  }
}

TEST(BandDecoder, LineOfCodesThatFillTheWindowExactlyRereadsAWholeWindow) {
  // Line 0: 2,048 pairs C0h that write nothing, then nothing more fits the window.
  Bytes Data = Repeat({0xC0, 0x11}, 2048);
  const Bytes Rest = SolidLines(6, 200);
  Data.insert(Data.end(), Rest.begin(), Rest.end());
  const RunRecord R = RunScenario(ScenarioFor(FileOf(Data)));
  ASSERT_EQ(R.ExitCode, 0);
  const std::vector<Event> Reads = DecoderReads(R);
  EXPECT_EQ(Reads[1].Count, 4096u);
  for (const Event& Read : Reads) EXPECT_LE(Read.Count, 4096u);
  // Line 0 ended with the window, so line 1 on are the runs of 6: 199 lines, and the first
  // line stays 0.
  const Bytes F = Frame(R);
  EXPECT_EQ(std::count(F.begin(), F.begin() + 320, 0), 320);
  EXPECT_EQ(std::count(F.begin() + 320, F.end(), 6), 64000 - 320);
}

TEST(BandDecoder, PairSplitByTheWindowEndIsLeftForTheNextLine) {
  // 2,047 pairs C0h, a literal, then FFh 9 at positions 4095 and 4096: the pair's value lies
  // beyond the window, so line 0 ends before it and line 1 begins with it.
  Bytes Data = Repeat({0xC0, 0x11}, 2047);
  Data.push_back(0x01);
  Data.insert(Data.end(), {0xFF, 9});
  for (int X = 63; X < 320; ++X) Data.push_back(0x02);
  const Bytes Rest = SolidLines(6, 198);
  Data.insert(Data.end(), Rest.begin(), Rest.end());
  const RunRecord R = RunScenario(ScenarioFor(FileOf(Data)));
  ASSERT_EQ(R.ExitCode, 0);
  const std::vector<Event> Reads = DecoderReads(R);
  EXPECT_EQ(Reads[1].Count, 4095u);
  const Bytes F = Frame(R);
  EXPECT_EQ(F[0], 1);
  EXPECT_EQ(std::count(F.begin() + 320, F.begin() + 383, 9), 63);
  EXPECT_EQ(std::count(F.begin() + 383, F.begin() + 640, 2), 640 - 383);
}

TEST(BandDecoder, EndlessPairsOfCountZeroNeverReadBeyondTheWindow) {
  Bytes Data = Repeat({0xC0, 0x00}, 200 * 2048 + 2048);  // more than 200 windows
  const RunRecord R = RunScenario(ScenarioFor(FileOf(Data)));
  ASSERT_EQ(R.ExitCode, 0);
  for (const Event& Read : DecoderReads(R)) EXPECT_EQ(Read.Count, 4096u);
  EXPECT_EQ(Frame(R), Bytes(64000, 0));
}

}  // namespace
