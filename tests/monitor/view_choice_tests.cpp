/*
 * Checks which view OpenChosenView picks from a table of four names, which ones it tries on the
 * way and what it prints. Choose sets the outcomes, runs the call with stderr diverted to a
 * temporary file and returns the pick, leaving the attempts in Tried and the message in Said. Both
 * are globals that the next Choose overwrites, so a test has to read them before calling it again.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "platform/monitor/view_choice.h"

namespace {

// Three views that open or not as a case says, each noting its turn.
std::string Tried;
bool Opens[3];
template <int Index>
bool OpenIf(const PictureNote&) {
  // Noted before the result is known, so a view that fails to open counts as tried: "ab" is First,
  // then Second.
  Tried += static_cast<char>('a' + Index);
  return Opens[Index];
}
void Nothing() {}
void NothingFor(uint8_t) {}
void NothingFor(uint16_t, uint16_t) {}
bool NoWait(int) { return true; }
KeyAnswer NoKey(uint8_t*) { return KeyTaken; }
#define FAKE(Index) {OpenedWindow, OpenIf<Index>, Nothing, Nothing, NothingFor, NothingFor, NoWait, NoKey}
const View First = FAKE(0), Second = FAKE(1), Third = FAKE(2);
const NamedView Table[] = {{"first", &First}, {"second", &Second}, {"none", nullptr}, {"third", &Third}};

// What stderr got while Choose ran.
std::string Said;
const View* Choose(const char* Wanted, bool OpensFirst, bool OpensSecond, bool OpensThird) {
  Tried.clear();
  Opens[0] = OpensFirst, Opens[1] = OpensSecond, Opens[2] = OpensThird;
  fflush(stderr);
  FILE* Caught = tmpfile();
  // Keeps the real stderr open, since dup2 closes what descriptor 2 held.
  const int Saved = dup(2);
  dup2(fileno(Caught), 2);
  static const PictureNote Note = {};
  const View* Chosen = OpenChosenView(Table, 4, Wanted, Note);
  fflush(stderr);
  dup2(Saved, 2);
  close(Saved);
  // Caught shares its file offset with descriptor 2, so it stands after the text just written.
  rewind(Caught);
  char Line[400] = "";
  // fgets keeps the newline and returns null when nothing was printed, which gives "".
  Said = fgets(Line, sizeof Line, Caught) != nullptr ? Line : "";
  fclose(Caught);
  return Chosen;
}

TEST(ViewChoice, UnsetTriesTheViewsInOrderUntilOneOpensAndStopsAtNone) {
  struct Case {
    const char* Wanted;
    bool Opens[3];
    const View* Chosen;
    const char* Tried;
  };
  const Case Cases[] = {
      {nullptr, {true, true, true}, &First, "a"},
      {nullptr, {false, true, true}, &Second, "ab"},
      {"", {false, true, true}, &Second, "ab"},
      {nullptr, {false, false, true}, nullptr, "ab"},  // "none" ends the order: third is never tried
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Choose(C.Wanted, C.Opens[0], C.Opens[1], C.Opens[2]), C.Chosen) << C.Tried;
    EXPECT_EQ(Tried, C.Tried);
    EXPECT_EQ(Said, "");
  }
}

TEST(ViewChoice, ANamedViewIsTheOnlyOneTriedAndNoneShowsNothing) {
  EXPECT_EQ(Choose("second", true, true, true), &Second);
  EXPECT_EQ(Tried, "b");
  EXPECT_EQ(Choose("third", true, true, true), &Third);
  EXPECT_EQ(Tried, "c");
  EXPECT_EQ(Choose("second", true, false, true), nullptr);  // it cannot open: no other is tried
  EXPECT_EQ(Tried, "b");
  EXPECT_EQ(Choose("none", true, true, true), nullptr);
  EXPECT_EQ(Tried, "");
  EXPECT_EQ(Said, "");
}

TEST(ViewChoice, AnUnknownNameIsSaidWithTheKnownOnesAndTheOrderIsTried) {
  // First refuses here, so getting Second shows that the fallback goes on past a failure.
  EXPECT_EQ(Choose("Window", false, true, true), &Second);  // names are as written
  EXPECT_EQ(Tried, "ab");
  EXPECT_EQ(Said,
            "pcxview: PCXVIEW_VIEW=Window names no view (first, second, none or third): the first that opens "
            "shows the picture\n");
}

}  // namespace
