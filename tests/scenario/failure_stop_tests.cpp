// Every place that stops the run with a run-time error: its message, its exit code, and the
// display it leaves.
#include <gtest/gtest.h>

#include "tests/scenario/fixtures.h"

namespace {

// One failure site and what the run must leave behind. Injected gives the service, which call of
// it fails, counted from 1, and the error code, so {Call::Read, 3, 152} fails the third read with
// 152. ModeLeft is 0x13 where the stop comes while the picture is on display, and 0x03 before and
// after that.
struct SiteCase {
  const char* Name;
  Fault Injected;
  const char* Message;
  int ExitCode;
  uint8_t ModeLeft;
  int ReportLinesBefore;  // report lines written out before the failure
};

class FailureStop : public testing::TestWithParam<SiteCase> {};
// A failure names the row as the case's name does, not by a dump of its bytes.
void PrintTo(const SiteCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Returns the first Count lines of Output with their line ends, and an empty string for 0. Each
// search resumes just past the previous "\r\n". Output must hold at least Count line ends, because
// npos + 2 wraps round to 1.
std::string ReportLines(const std::string& Output, int Count) {
  size_t End = 0;
  for (int I = 0; I < Count; ++I) End = Output.find("\r\n", End) + 2;
  return Output.substr(0, End);
}

// Runs the same picture twice, with the one fault and without it. The good run supplies the report
// lines expected before the message, so the table needs only their number: report_line_3 expects
// two whole lines and then its message.
TEST_P(FailureStop, WritesTheMessageAndEndsWithTheCode) {
  const SiteCase& C = GetParam();
  Scenario S = ScenarioFor(WritePcx(TestPicture()));
  S.Faults = {C.Injected};
  const RunRecord R = RunScenario(S);
  ASSERT_EQ(R.Ending, EndedByExit);
  EXPECT_EQ(R.ExitCode, C.ExitCode);
  EXPECT_EQ(R.Mode, C.ModeLeft) << "the stop does not touch the display";
  const RunRecord Good = RunScenario(ScenarioFor(WritePcx(TestPicture())));
  EXPECT_EQ(R.Output, ReportLines(Good.Output, C.ReportLinesBefore) + C.Message);
  // The message goes out through direct console output, after the break handling is given
  // back, and the exit follows it.
  const std::vector<Event>& E = R.Events;
  // Finds the first event of the message. Without a direct output the index ends at E.size(),
  // which the assertion catches before E is indexed with it.
  size_t Message = 0;
  while (Message < E.size() && E[Message].Kind != Call::DirectOutput) ++Message;
  ASSERT_LT(Message, E.size());
  EXPECT_EQ(E[Message - 1].Kind, Call::GiveBackBreaks);
  // One event per character, then the exit. A message of 33 characters leaves 32 more outputs and
  // the exit behind the first one, again 33 events.
  EXPECT_EQ(E.size() - Message - 1, std::string(C.Message).size());
  EXPECT_EQ(E.back().Kind, Call::Exit);
  // The stop itself closes nothing. A close is on record only where the run had already reached
  // it: when the close is what fails, or in the report, which is written after it.
  EXPECT_TRUE(R.Of(Call::Close).empty() || C.Injected.Service == Call::Close ||
              C.Injected.Service == Call::Write);
}

// The size query makes seeks 1 to 3; reads: 1 header, 2 marker, 3 palette, 4 first fill,
// 5 on the refills after each line.
INSTANTIATE_TEST_SUITE_P(
    Sites, FailureStop,
    testing::Values(
        SiteCase{"header_read", {Call::Read, 1, 5}, "Runtime error 005 at 0002:0001.\r\n", 5, 0x03, 0},
        SiteCase{"palette_seek", {Call::Seek, 4, 25}, "Runtime error 025 at 0003:0001.\r\n", 25, 0x13, 0},
        SiteCase{"marker_read", {Call::Read, 2, 100}, "Runtime error 100 at 0003:0002.\r\n", 100, 0x13, 0},
        SiteCase{"palette_read", {Call::Read, 3, 152}, "Runtime error 152 at 0003:0003.\r\n", 152, 0x13, 0},
        SiteCase{"decode_seek", {Call::Seek, 5, 162}, "Runtime error 162 at 0004:0001.\r\n", 162, 0x13, 0},
        SiteCase{"first_fill", {Call::Read, 4, 6}, "Runtime error 006 at 0004:0002.\r\n", 6, 0x13, 0},
        SiteCase{"refill_after_line_1", {Call::Read, 5, 30}, "Runtime error 030 at 0004:0003.\r\n", 30, 0x13, 0},
        SiteCase{"refill_in_band_2", {Call::Read, 150, 31}, "Runtime error 031 at 0004:0003.\r\n", 31, 0x13, 0},
        SiteCase{"close", {Call::Close, 1, 6}, "Runtime error 006 at 0002:0002.\r\n", 6, 0x03, 0},
        SiteCase{"report_line_1", {Call::Write, 1, 101}, "Runtime error 101 at 0005:0001.\r\n", 101, 0x03, 0},
        SiteCase{"report_line_2", {Call::Write, 2, 5}, "Runtime error 005 at 0005:0002.\r\n", 5, 0x03, 1},
        SiteCase{"report_line_3", {Call::Write, 3, 101}, "Runtime error 101 at 0005:0003.\r\n", 101, 0x03, 2},
        SiteCase{"report_line_4", {Call::Write, 4, 101}, "Runtime error 101 at 0005:0004.\r\n", 101, 0x03, 3},
        SiteCase{"report_line_5", {Call::Write, 5, 101}, "Runtime error 101 at 0005:0005.\r\n", 101, 0x03, 4},
        SiteCase{"report_line_6", {Call::Write, 6, 101}, "Runtime error 101 at 0005:0006.\r\n", 101, 0x03, 5},
        SiteCase{"report_line_7", {Call::Write, 7, 101}, "Runtime error 101 at 0005:0007.\r\n", 101, 0x03, 6},
        SiteCase{"report_line_8", {Call::Write, 8, 101}, "Runtime error 101 at 0005:0008.\r\n", 101, 0x03, 7},
        SiteCase{"report_line_9", {Call::Write, 9, 150}, "Runtime error 150 at 0005:0009.\r\n", 150, 0x03, 8},
        SiteCase{"code_above_255_shows_its_low_byte", {Call::Read, 1, 0x105}, "Runtime error 005 at 0002:0001.\r\n", 5, 0x03, 0}),
    [](const testing::TestParamInfo<SiteCase>& Info) { return std::string(Info.param.Name); });

// The fault carries code 0 and the short flag: the write reports no error but takes fewer bytes
// than asked, and the run must turn that into 101.
TEST(FailureStop, ShortWriteIsAFullDisk) {
  Scenario S = ScenarioFor(WritePcx(TestPicture()));
  S.Faults = {{Call::Write, 2, 0, true}};
  const RunRecord R = RunScenario(S);
  EXPECT_EQ(R.ExitCode, 101);
  const std::string Line1 = "PCX BytesPerLine:   320\r\n";
  // The line has 25 bytes with its line end, and half of that, rounded down, is 12. Those 12 stay
  // in the output, and the message follows them directly, without a line break.
  const std::string Half = std::string("PCX X Size      :   320\r\n").substr(0, 12);
  EXPECT_EQ(R.Output, Line1 + Half + "Runtime error 101 at 0005:0002.\r\n");
}

// The buffer is allocated before the file or the display is touched, so a failure here leaves
// neither an open file nor a changed mode.
TEST(FailureStop, BandBufferThatCannotBeAllocatedStopsBeforeTheOpen) {
  Scenario S = ScenarioFor(WritePcx(TestPicture()));
  S.HeapExhausted = true;
  const RunRecord R = RunScenario(S);
  EXPECT_EQ(R.ExitCode, 203);
  EXPECT_EQ(R.Output, "Runtime error 203 at 0001:0001.\r\n");
  EXPECT_TRUE(R.Of(Call::Open).empty());
  EXPECT_TRUE(R.Of(Call::SetMode).empty()) << "the display stays as the run found it";
}

}  // namespace
