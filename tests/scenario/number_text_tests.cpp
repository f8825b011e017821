// Numbers and the clock as text.
#include <gtest/gtest.h>

#include <climits>

#include "support/clock_text.h"
#include "support/number_text.h"
#include "tests/scenario/fixtures.h"

namespace {

// Takes the text by its Length, not up to a terminating zero.
template <uint8_t N>
std::string Str(const Text<N>& T) {
  return std::string(reinterpret_cast<const char*>(T.Chars), T.Length);
}

// INT32_MIN is the hard case: its magnitude, 2147483648, does not fit an int32_t, so plain
// negation would overflow.
TEST(NumberText, LongToTextHasNoPaddingAndHandlesTheExtremes) {
  const std::pair<int32_t, const char*> Cases[] = {
      {0, "0"}, {-1, "-1"}, {7, "7"}, {10, "10"}, {-32768, "-32768"},
      {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
  const RunRecord R = RunIsolated(Scenario{}, [&] {
    for (const auto& C : Cases) Note(Str(LongToText(C.first)));
  });
  // Must hold before the loop, which indexes Notes by the number of cases.
  ASSERT_EQ(R.Notes.size(), std::size(Cases));
  for (size_t I = 0; I < std::size(Cases); ++I) EXPECT_EQ(R.Notes[I], Cases[I].second);
}

// Two is the least width, not a limit: 100 and 65535 come out whole.
TEST(NumberText, TwoDigitsPadsOnlySingleDigits) {
  const std::pair<uint16_t, const char*> Cases[] = {
      {0, "00"}, {9, "09"}, {10, "10"}, {99, "99"}, {100, "100"}, {65535, "65535"}};
  const RunRecord R = RunIsolated(Scenario{}, [&] {
    for (const auto& C : Cases) Note(Str(TwoDigits(C.first)));
  });
  for (size_t I = 0; I < std::size(Cases); ++I) EXPECT_EQ(R.Notes[I], Cases[I].second);
}

// Two clock readings serve two calls. The second replaces what the first left, and its 99
// hundredths reach Sec100 but not the text, which ends at the seconds.
TEST(ClockText, SetsTheFourValuesAndHoursMinutesSeconds) {
  Scenario S;
  S.Clock = {{0, 0, 0, 0}, {23, 5, 9, 99}};
  const RunRecord R = RunIsolated(S, [] {
    for (int I = 0; I < 2; ++I) {
      ClockText();
      Note(Str(TimeText) + " " + std::to_string(Hour) + " " + std::to_string(Minute) + " " +
           std::to_string(Second) + " " + std::to_string(Sec100));
    }
  });
  EXPECT_EQ(R.Notes, (std::vector<std::string>{"00:00:00 0 0 0 0", "23:05:09 23 5 9 99"}));
}

}  // namespace
