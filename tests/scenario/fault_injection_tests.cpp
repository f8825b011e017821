// Faults at the call sites that the failure-stop tests leave out: the open with every kind of
// code, the three moves of the size query, whose failures are not recorded, and the last
// refill of the picture.
#include <gtest/gtest.h>

#include "tests/scenario/fixtures.h"
#include "tests/scenario/reference_viewer.h"

namespace {

TEST(Faults, EveryOpenErrorEndsAs103) {
  for (uint16_t Code : {2, 3, 4, 12, 100, 150, 162, 255}) {
    SCOPED_TRACE(Code);
    Scenario S = ScenarioFor(WritePcx(TestPicture()));
    S.Faults = {{Call::Open, 1, Code}};
    const RunRecord R = RunScenario(S);
    EXPECT_EQ(R.ExitCode, 103);
    EXPECT_EQ(R.ScreenRow(0), "Error: File not open Pic002.Pcx");
    EXPECT_EQ(R.Output, "");
    EXPECT_TRUE(R.Of(Call::Read).empty());
  }
}

// The size query keeps the position (seek 1), goes to the end (2) and back (3). A failed
// move is not recorded; what follows works with the position and size that it left.
TEST(Faults, FailedMovesOfTheSizeQueryAreNotRecorded) {
  struct Case {
    int Seek;
    int ExitCode;
    const char* Line;
  };
  const Case Cases[] = {
      {1, 0, ""},                                        // kept position 0: back to 0 anyway
      {2, 11, "Error: PCX: No palete In End Area File"}, // size 0: no palette area
      {3, 11, "Error: This is not a valid PCX image file."},  // left at the end: no header
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Seek);
    Scenario S = ScenarioFor(WritePcx(TestPicture()));
    S.Faults = {{Call::Seek, C.Seek, 25}};
    const RunRecord R = RunScenario(S);
    ASSERT_EQ(R.Ending, EndedByExit);
    EXPECT_EQ(R.ExitCode, C.ExitCode);
    EXPECT_EQ(R.ScreenRow(0), C.Line);
    EXPECT_EQ(R.Output.find("Runtime error"), std::string::npos);
  }
}

TEST(Faults, LastRefillOfThePictureStopsTheRunOverTheUpperBand) {
  // Reads: header, marker, palette, first fill, then one after each of the 200 lines.
  Scenario S = ScenarioFor(WritePcx(TestPicture()));
  S.Faults = {{Call::Read, 204, 154}};
  const RunRecord R = RunScenario(S);
  EXPECT_EQ(R.ExitCode, 154);
  EXPECT_EQ(R.Output, "Runtime error 154 at 0004:0003.\r\n");
  EXPECT_EQ(R.Of(Call::FrameBufferWrite).size(), 1u) << "band 1 is never copied";
  EXPECT_EQ(R.Mode, 0x13);
}

// A failure anywhere after the report has begun keeps the lines already written whole.
TEST(Faults, ShortWriteOfTheLastLine) {
  Scenario S = ScenarioFor(WritePcx(TestPicture()));
  S.Faults = {{Call::Write, 9, 0, true}};
  const RunRecord R = RunScenario(S);
  EXPECT_EQ(R.ExitCode, 101);
  // Half of the 13 bytes of the last line were taken.
  EXPECT_EQ(R.Output, ExpectedRun(WritePcx(TestPicture())).ReportValues +
                          "12:34:56:78\r\n12:34:Runtime error 101 at 0005:0009.\r\n");
}

}  // namespace
