// A whole run: the calls in their order, the report's exact bytes, the stamps.
#include <gtest/gtest.h>

#include "tests/scenario/fixtures.h"

namespace {

// Checks complete runs of the viewer: the order of its calls, the text it reports and the way it
// ends. Each test adjusts a scenario's file, clock, keys or display, runs it, and reads the
// outcome from the recorded events and the captured output. The order test relies on event
// indexes, so a call that was never made must show up as one out of order. The parameterised tests
// cover the time stamps and the choice of display.
std::vector<Call> Kinds(const RunRecord& R) {
  std::vector<Call> Kinds;
  for (const Event& E : R.Events) Kinds.push_back(E.Kind);
  return Kinds;
}

// Index of the first event of Kind at or after From.
size_t Find(const RunRecord& R, Call Kind, size_t From = 0) {
  for (size_t I = From; I < R.Events.size(); ++I) {
    if (R.Events[I].Kind == Kind) return I;
  }
  // A call that was not found gets the index after the last event. No later call can have a
  // greater one, so the order test fails at the next comparison.
  return R.Events.size();
}

TEST(ViewerRun, ShowsThePictureThenReportsAndEndsWithZero) {
  const PcxPicture P = TestPicture();
  const RunRecord R = RunScenario(ScenarioFor(WritePcx(P)));
  ASSERT_EQ(R.Ending, EndedByExit);
  EXPECT_EQ(R.ExitCode, 0);
  EXPECT_EQ(Frame(R), PixelsOf(P));
  // Seven header fields, then two stamps one hundredth apart from the scenario's default clock.
  EXPECT_EQ(R.Output,
            "PCX BytesPerLine:   320\r\n"
            "PCX X Size      :   320\r\n"
            "PCX Y Size      :   200\r\n"
            "PCX XMin        :   0\r\n"
            "PCX YMin        :   0\r\n"
            "PCX XMax        :   319\r\n"
            "PCX YMax        :   199\r\n"
            "12:34:56:78\r\n"
            "12:34:56:79\r\n");
  EXPECT_EQ(R.Mode, 0x03);
  EXPECT_EQ(R.ScreenRow(0), "");
}

TEST(ViewerRun, MakesItsCallsInTheFixedOrder) {
  const RunRecord R = RunScenario(ScenarioFor(WritePcx(TestPicture())));
  ASSERT_EQ(R.ExitCode, 0);
  // Most of these take the first event of their kind. The second band and the return to text mode
  // are searched for from just after the first, or they would find the same event again.
  const size_t Breaks = Find(R, Call::TakeOverBreaks), Alloc = Find(R, Call::HeapAllocate),
               Open = Find(R, Call::Open), Display = Find(R, Call::ReadDisplayCombination),
               Graphics = Find(R, Call::SetMode),
               Palette = Find(R, Call::PortOut), FirstBand = Find(R, Call::FrameBufferWrite),
               SecondBand = Find(R, Call::FrameBufferWrite, FirstBand + 1),
               Key = Find(R, Call::DirectInput), Clock = Find(R, Call::GetTime),
               Text = Find(R, Call::SetMode, Graphics + 1), Close = Find(R, Call::Close),
               Release = Find(R, Call::HeapRelease), Report = Find(R, Call::Write),
               GiveBack = Find(R, Call::GiveBackBreaks), Exit = Find(R, Call::Exit);
  // The report comes after the return to text mode, which would otherwise clear it from the
  // screen, and the break handlers are given back only once it is written.
  const std::vector<size_t> Order = {Breaks, Alloc,  Open,  Display, Graphics, Palette,
                                     FirstBand, SecondBand, Key, Clock, Text, Close,
                                     Release, Report, GiveBack, Exit};
  for (size_t I = 1; I < Order.size(); ++I) {
    ASSERT_LT(Order[I - 1], Order[I]) << "call " << I << " out of order";
  }
  EXPECT_EQ(R.Events[Graphics].Mode, 0x13u);
  EXPECT_EQ(R.Events[Text].Mode, 0x03u);
  EXPECT_EQ(R.Events[Alloc].Size, 34001u);
  EXPECT_EQ(R.Events[Release].Size, 34001u);
  // The two stamps are taken back to back, right after the key.
  EXPECT_EQ(R.Events[Clock + 1].Kind, Call::GetTime);
  // Nothing may come between the key and the first stamp, not even the mode change.
  EXPECT_EQ(Key + 1, Clock);
  EXPECT_EQ(R.Of(Call::GetTime).size(), 2u);
  EXPECT_EQ(R.Of(Call::DirectInput).size(), 1u);
  EXPECT_EQ(R.Of(Call::ReadDisplayCombination).size(), 1u);
  // Each report line is written out at its end.
  EXPECT_EQ(R.Of(Call::Write).size(), 9u);
  EXPECT_EQ(Kinds(R).back(), Call::Exit);
}

TEST(ViewerRun, ReportsEachFieldUnderItsOwnLabelAsSignedDecimal) {
  PcxHeaderFields H;
  // The fields all have different values, so a value printed under another's label shows up.
  H.BytesPerLine = 320;
  // An unsigned reading would print 65535 here, and 32768 for the next field.
  H.XSize = -1;      // FFFFh
  H.YSize = -32768;  // 8000h
  H.XMin = 32767;
  H.YMin = 4;
  H.XMax = -5;
  H.YMax = 6;
  // The picture has no codes at all: the palette area follows the header directly, and the run
  // must still end with 0.
  const RunRecord R = RunScenario(ScenarioFor(Assemble(H, {}, TestPalette())));
  ASSERT_EQ(R.ExitCode, 0);
  // The default clock's first stamp starts with "12:", so the cut leaves the seven header lines.
  EXPECT_EQ(R.Output.substr(0, R.Output.find("12:")),
            "PCX BytesPerLine:   320\r\n"
            "PCX X Size      :   -1\r\n"
            "PCX Y Size      :   -32768\r\n"
            "PCX XMin        :   32767\r\n"
            "PCX YMin        :   4\r\n"
            "PCX XMax        :   -5\r\n"
            "PCX YMax        :   6\r\n");
}

struct StampCase {
  const char* Name;
  ClockReading First, Second;
  // Both stamps as printed, each with its line end.
  const char* Expected;
};

class Stamps : public testing::TestWithParam<StampCase> {};
// A failure names the row as the case's name does, not by a dump of its bytes.
void PrintTo(const StampCase& Case, std::ostream* Out) { *Out << Case.Name; }

TEST_P(Stamps, AreTwoDigitFieldsThenTheHundredthsWithoutLeadingZero) {
  Scenario S = ScenarioFor(WritePcx(TestPicture()));
  // One reading for each stamp, in the order in which the viewer asks.
  S.Clock = {GetParam().First, GetParam().Second};
  const RunRecord R = RunScenario(S);
  ASSERT_EQ(R.ExitCode, 0);
  // The YMax line is 25 characters long: 20 up to the number, 3 for "199" and 2 for the line end.
  // The offset holds only while YMax has three digits.
  EXPECT_EQ(R.Output.substr(R.Output.find("PCX YMax") + 25), GetParam().Expected);
}

// The lambda turns each row's Name into part of the test's name, so names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ViewerRun, Stamps,
    testing::Values(
        StampCase{"single_digits", {9, 5, 3, 7}, {9, 5, 3, 8}, "09:05:03:7\r\n09:05:03:8\r\n"},
        StampCase{"midnight", {0, 0, 0, 0}, {0, 0, 0, 0}, "00:00:00:0\r\n00:00:00:0\r\n"},
        StampCase{"across_midnight", {23, 59, 59, 45}, {0, 0, 0, 1}, "23:59:59:45\r\n00:00:00:1\r\n"},
        StampCase{"two_digits", {10, 20, 30, 99}, {11, 21, 31, 10}, "10:20:30:99\r\n11:21:31:10\r\n"}),
    [](const testing::TestParamInfo<StampCase>& Info) { return std::string(Info.param.Name); });

TEST(ViewerRun, AnyKeyEndsTheWaitTheSameWay) {
  // 3 is the code of Ctrl-C. Read as a key it must end the wait like any other, with the full
  // report after it.
  for (uint8_t Key : {uint8_t{3}, uint8_t{0}, uint8_t{27}, uint8_t{' '}}) {
    Scenario S = ScenarioFor(WritePcx(TestPicture()));
    S.Keys = {Key};
    const RunRecord R = RunScenario(S);
    EXPECT_EQ(R.ExitCode, 0) << int{Key};
    EXPECT_EQ(R.Of(Call::Write).size(), 9u) << int{Key};
  }
}

TEST(ViewerRun, ReadsOneKeyOnlyLeavingTheRestPending) {
  Scenario S = ScenarioFor(WritePcx(TestPicture()));
  S.Keys = {0, 0x3B};  // a key without a character (read whole by the platform), then another
  const RunRecord R = RunScenario(S);
  EXPECT_EQ(R.ExitCode, 0);
  // A second read after the 0 would show as a second DirectInput event.
  EXPECT_EQ(R.Of(Call::DirectInput).size(), 1u);
}

struct DisplayCase {
  const char* Name;
  uint8_t Display;  // what the video BIOS says of the active display; 0: it does not know
  // Whether the run is expected to show the picture; the test takes one of its two halves by it.
  bool Vga;
};

class Displays : public testing::TestWithParam<DisplayCase> {};
void PrintTo(const DisplayCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Without a VGA the run ends before any mode is set: the error line on the text screen, a
// code of its own, nothing on standard output, no key waited for.
TEST_P(Displays, OnlyAVgaShowsThePicture) {
  Scenario S = ScenarioFor(WritePcx(TestPicture()));
  S.Display = GetParam().Display;
  const RunRecord R = RunScenario(S);
  ASSERT_EQ(R.Ending, EndedByExit);
  const std::vector<Event> Modes = R.Of(Call::SetMode);
  // The BIOS is asked once, before any mode is set.
  ASSERT_EQ(R.Of(Call::ReadDisplayCombination).size(), 1u);
  EXPECT_LT(Find(R, Call::ReadDisplayCombination), Find(R, Call::SetMode));
  if (GetParam().Vga) {
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_EQ(Frame(R), PixelsOf(TestPicture()));
    // Graphics for the picture, then back to text.
    ASSERT_EQ(Modes.size(), 2u);
    EXPECT_EQ(Modes[0].Mode, 0x13u);
    return;
  }
  // 110 sets this ending apart from 103 for a file that did not open and 11 for one that was
  // refused.
  EXPECT_EQ(R.ExitCode, 110);
  ASSERT_EQ(Modes.size(), 1u);
  EXPECT_EQ(Modes[0].Mode, 0x03u);  // the error line's cleared screen, nothing else
  EXPECT_TRUE(R.Of(Call::PortOut).empty());
  EXPECT_TRUE(R.Of(Call::FrameBufferWrite).empty());
  EXPECT_TRUE(R.Of(Call::DirectInput).empty());
  EXPECT_EQ(R.Output, "");
  EXPECT_EQ(R.ScreenRow(0), "Error: This program needs a VGA display.");
  EXPECT_EQ(R.ScreenRow(1), "");
  const std::vector<Event> Cursors = R.Of(Call::SetCursor);
  ASSERT_FALSE(Cursors.empty());
  // The cursor is left at the start of the row below the message, so that text written next does
  // not overwrite it.
  EXPECT_EQ(Cursors.back().Row, 1u);
  EXPECT_EQ(Cursors.back().Column, 0u);
}

// Only the codes 7 and 8 count as a VGA. MCGA is refused too, although that hardware also has mode
// 13h, and so are 0 and FFh, where the BIOS cannot name the display.
INSTANTIATE_TEST_SUITE_P(
    ViewerRun, Displays,
    testing::Values(DisplayCase{"vga_colour", 0x08, true}, DisplayCase{"vga_mono", 0x07, true},
                    DisplayCase{"bios_without_the_service", 0x00, false},
                    DisplayCase{"mda", 0x01, false}, DisplayCase{"cga", 0x02, false},
                    DisplayCase{"ega_colour", 0x04, false}, DisplayCase{"ega_mono", 0x05, false},
                    DisplayCase{"mcga", 0x0C, false}, DisplayCase{"unknown", 0xFF, false}),
    [](const testing::TestParamInfo<DisplayCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
