// The error report: the message table, the cut at 79 characters, and how the line is
// written through the BIOS: row by row, the cursor at the start of the row after it.
#include <gtest/gtest.h>

#include "support/error_report.h"
#include "support/picture_file.h"
#include "support/text_console.h"
#include "tests/scenario/fixtures.h"
#include "viewer/io_result.h"

namespace {

struct CodeCase {
  uint16_t Code;
  std::string Line;  // empty: no report, the caller carries on
};

class CheckIOResultCodes : public testing::TestWithParam<CodeCase> {};
// A failure names the row as the case's name does, not by a dump of its bytes.
void PrintTo(const CodeCase& Case, std::ostream* Out) { *Out << "code_" << Case.Code; }

TEST_P(CheckIOResultCodes, ReportsTheCodesOfTheTableOnly) {
  const CodeCase C = GetParam();
  const RunRecord R = RunIsolated(Scenario{}, [&] {
    Assign(InName, LITERAL("NAME.PCX"));
    PendingIOResult = C.Code;
    CheckIOResult();
    Note("returned " + std::to_string(ErrorCode) + " pending " + std::to_string(PendingIOResult));
  });
  if (C.Line.empty()) {
    ASSERT_EQ(R.Notes.size(), 1u);
    EXPECT_EQ(R.Notes[0], "returned " + std::to_string(C.Code) + " pending 0");
    EXPECT_TRUE(R.Of(Call::SetMode).empty());
    EXPECT_TRUE(R.Of(Call::WriteCharAttr).empty());
  } else {
    EXPECT_TRUE(R.Notes.empty());
    EXPECT_EQ(R.ExitCode, C.Code & 0xFF);
    EXPECT_EQ(R.Screen[0].substr(0, C.Line.size() + 1), C.Line + " ");
  }
}

INSTANTIATE_TEST_SUITE_P(
    ErrorReport, CheckIOResultCodes,
    testing::Values(CodeCase{0, ""}, CodeCase{1, "Error: Invalid function number"},
                    CodeCase{2, "Error: File not found"},
                    CodeCase{5, "Error: Can't Write File "},
                    CodeCase{7, ""}, CodeCase{11, ""}, CodeCase{13, ""},
                    CodeCase{17, "Error: Cannot rename across drives"}, CodeCase{18, ""},
                    CodeCase{99, ""}, CodeCase{103, "Error: File not open NAME.PCX"},
                    CodeCase{106, "Error: Invalid numeric format"}, CodeCase{107, ""},
                    CodeCase{150, "Error: Disk is write-protected"},
                    CodeCase{151, "Error: Bad drive request struct length"},
                    CodeCase{152, "Error: Drive not ready"}, CodeCase{153, ""},
                    CodeCase{155, ""}, CodeCase{162, "Error: Hardware failure"},
                    CodeCase{163, ""}, CodeCase{200, "Error: Division by zero"},
                    CodeCase{214, "Error: Collection overflow error"}, CodeCase{215, ""},
                    CodeCase{258, ""}),
    [](const testing::TestParamInfo<CodeCase>& Info) {
      return "code_" + std::to_string(Info.param.Code);
    });

TEST(ErrorReport, Code5KeepsItsTrailingBlankAndNothingAfter) {
  const RunRecord R = RunIsolated(Scenario{}, [] {
    PendingIOResult = 5;
    CheckIOResult();
  });
  const std::vector<Event> Chars = R.Of(Call::WriteCharAttr);
  ASSERT_EQ(Chars.size(), std::string("Error: Can't Write File ").size());
  EXPECT_EQ(Chars.back().Char, uint32_t{' '});
}

TEST(ErrorReport, MessageIsCutAt79Characters) {
  for (size_t Length : {size_t{78}, size_t{79}, size_t{80}, size_t{200}}) {
    SCOPED_TRACE(Length);
    std::string Message;
    for (size_t I = 0; I < Length; ++I) Message += static_cast<char>('A' + I % 26);
    const RunRecord R = RunIsolated(Scenario{}, [&] {
      FatalError(reinterpret_cast<const uint8_t*>(Message.data()), static_cast<uint16_t>(Message.size()));
    });
    const std::string Shown = "Error: " + Message.substr(0, 79);
    EXPECT_EQ(R.Of(Call::WriteCharAttr).size(), Shown.size());
    // The row holds 80 cells; the rest of a longer line goes on in the next row.
    EXPECT_EQ(R.ScreenRow(0), Shown.substr(0, 80));
    EXPECT_EQ(R.ScreenRow(1), Shown.size() > 80 ? Shown.substr(80) : "");
    EXPECT_EQ(R.ExitCode, 0);
  }
}

TEST(ErrorReport, FatalErrorClearsTheScreenThenWritesCellByCell) {
  const RunRecord R = RunIsolated(Scenario{}, [] { FatalError(LITERAL("AB")); });
  std::vector<Event> Calls;
  for (const Event& E : R.Events) {
    if (E.Kind == Call::SetMode || E.Kind == Call::SetCursor || E.Kind == Call::WriteCharAttr)
      Calls.push_back(E);
  }
  const std::string Line = "Error: AB";
  ASSERT_EQ(Calls.size(), 1 + 2 * Line.size() + 1);
  EXPECT_EQ(Calls[0].Mode, 0x03u);
  for (size_t I = 0; I < Line.size(); ++I) {
    const Event& Cursor = Calls[1 + 2 * I];
    const Event& Cell = Calls[2 + 2 * I];
    EXPECT_EQ(Cursor.Kind, Call::SetCursor);
    EXPECT_EQ(Cursor.Page, 0u);
    EXPECT_EQ(Cursor.Row, 0u);
    EXPECT_EQ(Cursor.Column, I);
    EXPECT_EQ(Cell.Kind, Call::WriteCharAttr);
    EXPECT_EQ(Cell.Char, static_cast<uint8_t>(Line[I]));
    EXPECT_EQ(Cell.Attr, 7u);
    EXPECT_EQ(Cell.Page, 0u);
    EXPECT_EQ(Cell.Count, 1u);
  }
  // Last, the cursor goes to the start of the next row, where the prompt or a batch file's
  // next line begins: not on the line's last character, which that would overwrite.
  const Event& Below = Calls.back();
  EXPECT_EQ(Below.Kind, Call::SetCursor);
  EXPECT_EQ(Below.Page, 0u);
  EXPECT_EQ(Below.Row, 1u);
  EXPECT_EQ(Below.Column, 0u);
  EXPECT_TRUE(R.Output.empty());
  EXPECT_EQ(R.Events.back().Kind, Call::Exit);
}

// A name that takes the line past the row's 80 columns: the line goes on at the start of the
// next row, every character of the name kept, and the cursor ends at the start of the row
// after the line. 59 characters make a line of exactly one row, 66 the line of 87 that DOS
// allows a path, 255 the longest name the program holds.
TEST(ErrorReport, LongNameIsShownWholeOnAsManyRowsAsItNeeds) {
  for (size_t NameLength : {size_t{58}, size_t{59}, size_t{60}, size_t{66}, size_t{255}}) {
    SCOPED_TRACE(NameLength);
    std::string Name;
    for (size_t I = 0; I < NameLength; ++I) Name += static_cast<char>('A' + I % 26);
    Name.back() = 'X';
    const RunRecord R = RunIsolated(Scenario{}, [&] {
      Assign(InName, reinterpret_cast<const uint8_t*>(Name.data()), static_cast<uint16_t>(Name.size()));
      PendingIOResult = 103;
      CheckIOResult();
    });
    EXPECT_EQ(R.ExitCode, 103);
    const std::string Line = "Error: File not open " + Name;
    const size_t Rows = (Line.size() + 79) / 80;
    for (size_t Row = 0; Row < 25; ++Row) {
      EXPECT_EQ(R.ScreenRow(static_cast<int>(Row)), Row < Rows ? Line.substr(Row * 80, 80) : "")
          << "row " << Row;
    }
    // Each character placed at its own row and column, then the cursor below the line.
    const std::vector<Event> Cursors = R.Of(Call::SetCursor);
    ASSERT_EQ(Cursors.size(), Line.size() + 1);
    for (size_t I = 0; I < Line.size(); ++I) {
      EXPECT_EQ(Cursors[I].Row, I / 80) << I;
      EXPECT_EQ(Cursors[I].Column, I % 80) << I;
    }
    EXPECT_EQ(Cursors.back().Row, Rows);
    EXPECT_EQ(Cursors.back().Column, 0u);
  }
}

TEST(WriteAt, EmptyTextMakesNoCall) {
  const RunRecord R = RunIsolated(Scenario{}, [] {
    Text<10> Empty = {0, {}};
    WriteAt(Empty, 5, 5, 7, 0);
  });
  EXPECT_TRUE(R.Of(Call::SetCursor).empty());
  EXPECT_TRUE(R.Of(Call::WriteCharAttr).empty());
}

TEST(WriteAt, ColumnWrapsAt256OnTheSameRow) {
  const RunRecord R = RunIsolated(Scenario{}, [] {
    Text<10> Ten;
    Assign(Ten, LITERAL("0123456789"));
    WriteAt(Ten, 250, 3, 0x1E, 2);
  });
  const std::vector<Event> Cursors = R.Of(Call::SetCursor);
  ASSERT_EQ(Cursors.size(), 10u);
  const uint32_t Columns[] = {250, 251, 252, 253, 254, 255, 0, 1, 2, 3};
  for (size_t I = 0; I < 10; ++I) {
    EXPECT_EQ(Cursors[I].Column, Columns[I]);
    EXPECT_EQ(Cursors[I].Row, 3u);
    EXPECT_EQ(Cursors[I].Page, 2u);
  }
  for (const Event& Cell : R.Of(Call::WriteCharAttr)) EXPECT_EQ(Cell.Attr, 0x1Eu);
}

TEST(WriteAt, ControlCodesAreCellsLikeAnyOther) {
  const RunRecord R = RunIsolated(Scenario{}, [] {
    SetTextMode();
    Text<10> Codes;
    Assign(Codes, LITERAL("a\nb\rc\x07"));
    WriteAt(Codes, 0, 0, 7, 0);
  });
  EXPECT_EQ(R.ScreenRow(0), "a\nb\rc\x07");
  EXPECT_EQ(R.ScreenRow(1), "");
}

}  // namespace
