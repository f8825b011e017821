// The band decoder against the reference viewer's plain model. The cases go where a faster
// decoder could differ: files that end early (the window's tail keeps stale bytes), lines
// that use most of the window, widths near the end of the band buffer, literals and runs
// that meet those ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/scenario/fixtures.h"
#include "tests/scenario/reference_viewer.h"

namespace {

Bytes FileOf(const Bytes& Data, int16_t BytesPerLine) {
  PcxHeaderFields H;
  H.BytesPerLine = BytesPerLine;
  return Assemble(H, Data, TestPalette());
}

// Codes drawn at random: literals, runs of every count (0 included), in proportions that
// make lines short or long.
Bytes RandomCodes(size_t Count, unsigned Seed, int LiteralPercent, int EmptyPairPercent) {
  std::mt19937 Random(Seed);
  Bytes Data;
  while (Data.size() < Count) {
    const int Roll = static_cast<int>(Random() % 100);
    if (Roll < EmptyPairPercent) {
      Data.insert(Data.end(), {0xC0, static_cast<uint8_t>(Random())});
    } else if (Roll < EmptyPairPercent + LiteralPercent) {
      Data.push_back(static_cast<uint8_t>(Random() % 0xC0));
    } else {
      Data.insert(Data.end(), {static_cast<uint8_t>(0xC1 + Random() % 63), static_cast<uint8_t>(Random())});
    }
  }
  return Data;
}

// Literals and runs with rows of 1 to 300 pairs of count 0 between them.
Bytes EmptyPairRows(size_t Count, unsigned Seed) {
  std::mt19937 Random(Seed);
  Bytes Data;
  while (Data.size() < Count) {
    const Bytes Codes = RandomCodes(1 + Random() % 40, Random(), 60, 0);
    Data.insert(Data.end(), Codes.begin(), Codes.end());
    for (unsigned Pairs = 1 + Random() % 300; Pairs > 0; --Pairs)
      Data.insert(Data.end(), {0xC0, static_cast<uint8_t>(Random())});
  }
  return Data;
}

Bytes Repeat(const Bytes& Part, size_t Times) {
  Bytes Out;
  for (size_t I = 0; I < Times; ++I) Out.insert(Out.end(), Part.begin(), Part.end());
  return Out;
}

Bytes Join(std::initializer_list<Bytes> Parts) {
  Bytes Out;
  for (const Bytes& Part : Parts) Out.insert(Out.end(), Part.begin(), Part.end());
  return Out;
}

struct ModelCase {
  const char* Name;
  Bytes Data;
  int16_t BytesPerLine;
};

std::vector<ModelCase> ModelCases() {
  const Bytes Picture = WritePcx(TestPicture());
  const Bytes PictureData(Picture.begin() + 128, Picture.end() - 769);
  auto Cut = [&](size_t Length) {
    return Bytes(PictureData.begin(), PictureData.begin() + static_cast<long>(std::min(Length, PictureData.size())));
  };
  return {
      {"whole_picture", PictureData, 320},
      {"ends_after_one_byte", Cut(1), 320},
      {"ends_within_the_first_window", Cut(3000), 320},
      {"ends_after_two_windows", Cut(8200), 320},
      {"ends_within_band_1", Cut(PictureData.size() * 3 / 4), 320},
      {"literals_only_ending_early", RandomCodes(20000, 1, 100, 0), 320},
      {"runs_only_ending_early", RandomCodes(3000, 2, 0, 0), 320},
      {"mixed_codes", RandomCodes(60000, 3, 60, 0), 320},
      {"mixed_codes_ending_early", RandomCodes(9000, 4, 60, 1), 320},
      // Lines that use more than half the window, from wherever the window has come to.
      {"many_empty_pairs", RandomCodes(200000, 5, 30, 85), 320},
      {"many_empty_pairs_ending_early", RandomCodes(30000, 6, 30, 85), 320},
      {"long_line_after_short_ones",
       Join({RandomCodes(700, 7, 50, 0), Repeat({0xC0, 1}, 1500), RandomCodes(6000, 8, 50, 0)}), 320},
      {"line_filling_the_window_then_the_end",
       Join({RandomCodes(900, 9, 50, 0), Repeat({0xC0, 1}, 2048), RandomCodes(500, 10, 50, 0)}), 320},
      {"narrow", RandomCodes(30000, 11, 70, 0), 7},
      {"widest_without_a_drop", RandomCodes(120000, 12, 70, 0), 339},
      {"runs_passing_the_band_end", RandomCodes(120000, 13, 20, 0), 340},
      {"literals_passing_the_band_end", RandomCodes(120000, 14, 100, 0), 345},
      {"much_wider_than_the_band", RandomCodes(120000, 15, 60, 0), 1000},
      // Rows of pairs of count 0, a word of them at a time and the rest one by one, up to
      // the ring's seam and the window's end.
      {"rows_of_empty_pairs", EmptyPairRows(300000, 16), 320},
      {"rows_of_empty_pairs_ending_early", EmptyPairRows(20000, 17), 320},
      // Lines wider than the line buffer, in pieces: exactly one piece, a piece and one
      // column, two whole pieces, runs across the pieces' ends, lines that reach the end of
      // the window, a file that ends early.
      {"widest_in_one_piece", RandomCodes(200000, 18, 60, 0), 960},
      {"one_column_past_a_piece", RandomCodes(200000, 19, 60, 0), 961},
      {"two_whole_pieces", RandomCodes(200000, 20, 60, 0), 1920},
      {"runs_across_the_ends_of_pieces", RandomCodes(400000, 21, 5, 0), 2500},
      {"wide_lines_with_empty_pairs", EmptyPairRows(400000, 22), 1500},
      {"widest_lines_reach_the_window_end", RandomCodes(400000, 23, 50, 2), 32767},
      {"wide_lines_ending_early", RandomCodes(5000, 24, 50, 0), 2000},
  };
}

void PrintTo(const ModelCase& Case, std::ostream* Out) { *Out << Case.Name; }

class DecoderAgainstModel : public testing::TestWithParam<ModelCase> {};

TEST_P(DecoderAgainstModel, ShowsWhatThePlainRulesGive) {
  const Bytes File = FileOf(GetParam().Data, GetParam().BytesPerLine);
  const RunRecord R = RunScenario(ScenarioFor(File));
  ASSERT_EQ(R.Ending, EndedByExit);
  ASSERT_EQ(R.ExitCode, 0);
  const Bytes Expected = ExpectedRun(File).Frame;
  const Bytes Shown = Frame(R);
  const auto Difference = std::mismatch(Shown.begin(), Shown.end(), Expected.begin());
  EXPECT_TRUE(Difference.first == Shown.end()) << "first difference at frame byte " << (Difference.first - Shown.begin());
}

INSTANTIATE_TEST_SUITE_P(BandDecoder, DecoderAgainstModel, testing::ValuesIn(ModelCases()),
                         [](const testing::TestParamInfo<ModelCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
