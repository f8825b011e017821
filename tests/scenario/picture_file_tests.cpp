// Opening the picture and testing its header.
#include <gtest/gtest.h>

#include "tests/scenario/fixtures.h"

namespace {

// Tests how the viewer opens its picture, which files it refuses by their header, and how it
// reports that. Faults, missing names and altered first bytes go in through the scenario; a shared
// helper then checks the exit code, the text screen and the absence of clean-up calls. Files that
// pass the header test go on to the palette test, so a refusal there has the same exit code 11 and
// is told apart by its line.
const char* const NotPcx = "Error: This is not a valid PCX image file.";
const char* const NoPalette = "Error: PCX: No palete In End Area File";

// The error line: alone on a text screen cleared just before, at row 0 in attribute 7.
void ExpectErrorLine(const RunRecord& R, const std::string& Line, int ExitCode) {
  ASSERT_EQ(R.Ending, EndedByExit);
  EXPECT_EQ(R.ExitCode, ExitCode);
  EXPECT_EQ(R.Mode, 0x03);
  EXPECT_EQ(R.ScreenRow(0), Line);
  // Attributes are compared only over the length of the message; the rest of row 0 is not checked
  // for colour.
  EXPECT_EQ(R.Attributes[0].substr(0, Line.size()), std::string(Line.size(), '\x07'));
  for (int Row = 1; Row < 25; ++Row) EXPECT_EQ(R.ScreenRow(Row), "") << Row;
  EXPECT_EQ(R.Output, "") << "nothing on standard output";
  EXPECT_TRUE(R.Of(Call::Close).empty()) << "the file is left to the end of the process";
  EXPECT_TRUE(R.Of(Call::HeapRelease).empty());
  EXPECT_EQ(R.Events.back().Kind, Call::Exit);
}

TEST(OpenPicture, MissingDefaultPictureIsReportedWithCode103) {
  // An empty scenario has no command tail and no files, so the viewer falls back on its default
  // name and does not find it.
  const RunRecord R = RunScenario(Scenario{});
  ExpectErrorLine(R, "Error: File not open Pic002.Pcx", 103);
  // The size query on the file that did not open makes no DOS call.
  EXPECT_TRUE(R.Of(Call::Seek).empty());
  EXPECT_TRUE(R.Of(Call::Read).empty());
}

TEST(OpenPicture, EveryOpenFailureEndsAs103WithTheWholeName) {
  struct Case {
    Scenario S;
    std::string Line;
  };
  Scenario Directory;
  Directory.CommandTail = "PICTURES";
  Directory.Directories = {"PICTURES"};
  Scenario Denied = ScenarioFor(WritePcx(TestPicture()));
  // The two faults fail the open with different codes, 5 and 152, yet both runs must end with the
  // same line and 103.
  Denied.Faults = {{Call::Open, 1, 5}};
  Scenario DriveNotReady = ScenarioFor(WritePcx(TestPicture()));
  DriveNotReady.Faults = {{Call::Open, 1, 152}};
  Scenario LongName;
  LongName.CommandTail = "C:\\PICTURES\\SUNSET.PCX";
  const Case Cases[] = {
      {Directory, "Error: File not open PICTURES"},
      {Denied, "Error: File not open Pic002.Pcx"},
      {DriveNotReady, "Error: File not open Pic002.Pcx"},
      {LongName, "Error: File not open C:\\PICTURES\\SUNSET.PCX"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Line);
    ExpectErrorLine(RunScenario(C.S), C.Line, 103);
  }
}

TEST(OpenPicture, NameIsMatchedWithoutRegardToCase) {
  Scenario S;
  // Stored in capitals, while the viewer asks for Pic002.Pcx, as its error line shows.
  S.Files["PIC002.PCX"] = WritePcx(TestPicture());
  EXPECT_EQ(RunScenario(S).ExitCode, 0);
}

TEST(OpenPicture, ReadsTheHeaderAsOneBlockOf128FromTheStart) {
  const RunRecord R = RunScenario(ScenarioFor(WritePcx(TestPicture())));
  const std::vector<Event> Seeks = R.Of(Call::Seek), Reads = R.Of(Call::Read);
  // The size: keep the position, go to the end, come back.
  ASSERT_GE(Seeks.size(), 3u);
  // The methods are those of the DOS seek call: 1 counts from the current position, 2 from the
  // end, 0 from the start. The third seek puts the position back to 0, where the header read must
  // begin.
  EXPECT_EQ(Seeks[0].Method, 1u);
  EXPECT_EQ(Seeks[1].Method, 2u);
  EXPECT_EQ(Seeks[2].Method, 0u);
  EXPECT_EQ(Seeks[2].Offset, 0u);
  ASSERT_FALSE(Reads.empty());
  EXPECT_EQ(Reads[0].Count, 128u);
  EXPECT_EQ(Reads[0].Position, 0u);
}

TEST(OpenPicture, RefusesAFileWhoseFirstByteIsNot10) {
  Bytes Wrong = WritePcx(TestPicture());
  Wrong[0] = 11;
  Bytes Zero = Wrong;
  Zero[0] = 0;
  // The empty file has no first byte at all; the header then keeps its zeros, and 0 is refused
  // like 11.
  for (const Bytes& File : {Wrong, Zero, Bytes{}, Bytes{0x0B}}) {
    SCOPED_TRACE(File.size());
    const RunRecord R = RunScenario(ScenarioFor(File));
    ExpectErrorLine(R, NotPcx, 11);
    // Refused before the display left the mode the run started in.
    ASSERT_EQ(R.Of(Call::SetMode).size(), 1u);
    EXPECT_EQ(R.Of(Call::SetMode)[0].Mode, 0x03u);
  }
}

TEST(OpenPicture, TestsNothingButTheFirstByte) {
  PcxHeaderFields H;
  H.Version = 99;
  H.Encoding = 0;
  H.BitsPerPixel = 1;
  H.NPlanes = 4;
  H.XMin = -1;
  const PcxPicture P = TestPicture();
  Bytes File = EncodeHeader(H);
  const Bytes Whole = WritePcx(P);
  // Only the header is replaced: the codes and the palette from byte 128 on are the good file's,
  // so the same pixels must appear.
  File.insert(File.end(), Whole.begin() + 128, Whole.end());
  const RunRecord R = RunScenario(ScenarioFor(File));
  EXPECT_EQ(R.ExitCode, 0);
  EXPECT_EQ(Frame(R), PixelsOf(P));
  EXPECT_NE(R.Output.find("PCX XMin        :   -1\r\n"), std::string::npos);
}

TEST(OpenPicture, ShortHeaderKeepsZeroesAndThenLacksThePalette) {
  // The single byte 10 passes the header test, and the run gets as far as looking for the marker.
  const RunRecord R = RunScenario(ScenarioFor(Bytes{10}));
  ExpectErrorLine(R, NoPalette, 11);
}

TEST(ClosePicture, ClosesTheHandleItOpened) {
  const RunRecord R = RunScenario(ScenarioFor(WritePcx(TestPicture())));
  // Only a run that shows its picture closes the file; the error endings above expect no Close at
  // all.
  ASSERT_EQ(R.Of(Call::Close).size(), 1u);
  EXPECT_EQ(R.Of(Call::Close)[0].Handle, R.Of(Call::Open)[0].Handle);
}

}  // namespace
