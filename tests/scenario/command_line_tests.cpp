// The picture name from the command tail: exactly one word, else the default name.
#include <gtest/gtest.h>

#include "tests/scenario/fixtures.h"

namespace {

struct TailCase {
  const char* Name;
  std::string Tail;
  std::string Opened;
};

class CommandLine : public testing::TestWithParam<TailCase> {};
// A failure names the row as the case's name does, not by a dump of its bytes.
void PrintTo(const TailCase& Case, std::ostream* Out) { *Out << Case.Name; }

TEST_P(CommandLine, OpensTheOneWordOrTheDefaultName) {
  Scenario S;
  S.CommandTail = GetParam().Tail;
  const RunRecord R = RunScenario(S);
  const std::vector<Event> Opens = R.Of(Call::Open);
  ASSERT_EQ(Opens.size(), 1u);
  EXPECT_EQ(Opens[0].Name, GetParam().Opened);
  EXPECT_EQ(Opens[0].Access, 0u) << "opened read-only";
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLine,
    testing::Values(
        TailCase{"empty", "", "Pic002.Pcx"},
        TailCase{"blanks_only", "   \t ", "Pic002.Pcx"},
        TailCase{"one_word", "A.PCX", "A.PCX"},
        TailCase{"surrounded_by_blanks_and_tabs", " \t A.PCX \t ", "A.PCX"},
        TailCase{"two_words", "A.PCX B.PCX", "Pic002.Pcx"},
        TailCase{"quoted_name_with_a_blank", "\"my pic.pcx\"", "Pic002.Pcx"},
        TailCase{"quotes_are_part_of_the_word", "\"a.pcx\"", "\"a.pcx\""},
        TailCase{"control_character_splits", "AB\x1b" "CD", "Pic002.Pcx"},
        TailCase{"carriage_return_separates", "A.PCX\r", "A.PCX"},
        TailCase{"high_bytes_belong_to_words", "\xe9t\xe9.pcx", "\xe9t\xe9.pcx"},
        TailCase{"12_characters", "ABCDEFGH.PCX", "ABCDEFGH.PCX"},
        TailCase{"13_characters_opened_whole", "ABCDEFGHI.PCX", "ABCDEFGHI.PCX"},
        TailCase{"path_opened_whole", "C:\\PICS\\A.PCX", "C:\\PICS\\A.PCX"},
        TailCase{"backslash_is_no_escape", "A\\ B", "Pic002.Pcx"}),
    [](const testing::TestParamInfo<TailCase>& Info) { return std::string(Info.param.Name); });

TEST(CommandLine, SplitsAtEveryByteUpToBlank) {
  for (int Byte = 0; Byte <= 0x20; ++Byte) {
    Scenario S;
    S.CommandTail = std::string("AB") + static_cast<char>(Byte) + "CD";
    const RunRecord R = RunScenario(S);
    ASSERT_EQ(R.Of(Call::Open).size(), 1u);
    EXPECT_EQ(R.Of(Call::Open)[0].Name, "Pic002.Pcx") << "byte " << Byte;
  }
}

}  // namespace

namespace {

TEST(CommandLine, NameTooLongToHoldIsNotCutIntoAnotherName) {
  const std::string Longest(255, 'A');
  Scenario Fits;
  Fits.CommandTail = Longest;
  const RunRecord Opened = RunScenario(Fits);
  ASSERT_EQ(Opened.Of(Call::Open).size(), 1u);
  EXPECT_EQ(Opened.Of(Call::Open)[0].Name, Longest);

  // Its first 255 characters name a file that exists, but not the one asked for.
  Scenario TooLong;
  TooLong.CommandTail = Longest + "B";
  TooLong.Files[Longest] = WritePcx(TestPicture());
  const RunRecord R = RunScenario(TooLong);
  EXPECT_EQ(R.ExitCode, 103);
  EXPECT_TRUE(R.Of(Call::Open).empty());
  std::string Written;
  for (const Event& E : R.Of(Call::WriteCharAttr)) Written += static_cast<char>(E.Char);
  // The line shows the name as far as the program holds it, on as many rows as it takes.
  EXPECT_EQ(Written, "Error: File not open " + Longest);
}

}  // namespace
