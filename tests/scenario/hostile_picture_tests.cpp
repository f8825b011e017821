// Hostile pictures, each with its outcome, and the frame and palette that the file format
// gives them; under the sanitizers also the proof that nothing is touched out of bounds.
#include <gtest/gtest.h>

#include "tests/scenario/hostile_pictures.h"
#include "tests/scenario/reference_viewer.h"

// A failure names the picture as the case's name does, not by a dump of its bytes.
void PrintTo(const HostilePicture& Picture, std::ostream* Out) { *Out << Picture.Name; }

namespace {

class Hostile : public testing::TestWithParam<HostilePicture> {};

TEST_P(Hostile, HasItsOutcomeAndShowsWhatTheFileHolds) {
  const HostilePicture& P = GetParam();
  const RunRecord R = RunScenario(ScenarioFor(P.File));
  const Expected E = ExpectedRun(P.File);
  ASSERT_EQ(R.Ending, EndedByExit);
  ASSERT_EQ(E.ExitCode, P.ExitCode) << "the case and the file format disagree";
  EXPECT_EQ(R.ExitCode, P.ExitCode);
  for (const Event& Read : R.Of(Call::Read)) EXPECT_LE(Read.Count, 4096u);
  for (const Event& Copy : R.Of(Call::FrameBufferWrite)) EXPECT_LE(Copy.Offset + Copy.Count, 64000u);
  if (P.ExitCode != 0) {
    EXPECT_EQ(R.ScreenRow(0), P.ErrorLine);
    EXPECT_EQ(R.Output, "");
    EXPECT_TRUE(R.Of(Call::FrameBufferWrite).empty());
    return;
  }
  EXPECT_EQ(R.Output, E.ReportValues + "12:34:56:78\r\n12:34:56:79\r\n");
  EXPECT_EQ(R.Dac, E.Dac);
  EXPECT_EQ(R.Of(Call::FrameBufferWrite).size(), 2u);
  EXPECT_TRUE(Frame(R) == E.Frame) << "the frame differs from the file's pixels";
}

INSTANTIATE_TEST_SUITE_P(Pictures, Hostile, testing::ValuesIn(HostilePictures()),
                         [](const testing::TestParamInfo<HostilePicture>& Info) { return Info.param.Name; });

// Where the format leaves a line unbounded, the window still bounds it: no line takes more
// than the window, and the decoder goes on with the next line.
TEST(Hostile, LinesThatOutrunTheWindowStillEndWithinIt) {
  for (const HostilePicture& P : HostilePictures()) {
    if (P.Name != "endless_C0_pairs" && P.Name != "run_code_at_the_window_end") continue;
    SCOPED_TRACE(P.Name);
    ASSERT_TRUE(ExpectedRun(P.File).LineOutranWindow);
    const RunRecord R = RunScenario(ScenarioFor(P.File));
    EXPECT_EQ(R.ExitCode, 0);
    const std::vector<Event> Reads = R.Of(Call::Read);
    ASSERT_EQ(Reads.size(), 3u + 1u + 200u);
    EXPECT_EQ(Reads[4].Count, P.Name == "endless_C0_pairs" ? 4096u : 4095u) << "the first line's refill";
  }
}

}  // namespace
