// What the terminal's answers are read as, and the query on a pseudo-terminal of the test's
// own that answers as a terminal would, or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/monitor/terminal/terminal_query.h"

namespace {

struct Read {
  TerminalGraphics G;
  bool Ended;     // the device attributes were read
  size_t Unread;  // bytes after them
};

Read ReadAnswers(const std::string& Bytes) {
  Read R{};
  AnswerReader Reader;
  StartAnswers(Reader, &R.G);
  for (size_t I = 0; I < Bytes.size(); ++I)
    if (ReadAnswerByte(Reader, static_cast<uint8_t>(Bytes[I]))) {
      R.Ended = true;
      R.Unread = Bytes.size() - I - 1;
      break;
    }
  return R;
}

const std::string XtermVt340 = "\033[?1;0;256S\033[?2;0;1000;1000S\033[?63;1;2;4;6;9;15;16;22;28c";
const std::string Kitty = "\033_Gi=31;OK\033\\\033[6;17;8t\033[4;408;640t\033[?62;c";

TEST(TerminalAnswers, AreReadAsTheTerminalMeansThem) {
  struct Case {
    const char* What;
    std::string Bytes;
    bool Ended, Sixel, Kitty;
    int Registers, LargestWidth, LargestHeight, CellWidth, CellHeight, TextWidth, TextHeight;
  };
  const Case Cases[] = {
      {"xterm as a VT340", XtermVt340, true, true, false, 256, 1000, 1000, 0, 0, 0, 0},
      {"kitty", Kitty, true, false, true, 0, 0, 0, 8, 17, 640, 408},
      {"tmux: attributes only", "\033[?1;2c", true, false, false, 0, 0, 0, 0, 0, 0, 0},
      {"a VT132, whose class is 4, without sixel", "\033[?4;6c", true, false, false, 0, 0, 0, 0, 0, 0, 0},
      {"keys typed around the answers", "ab\033[?1;0;16Scd\033[?62;4c", true, true, false, 16, 0, 0, 0, 0, 0, 0},
      {"XTSMGRAPHICS failing (status 3)", "\033[?1;3;0S\033[?2;3;0;0S\033[?64;4c", true, true, false, 0, 0, 0, 0, 0, 0, 0},
      {"a number of six digits", "\033[6;100000;8t\033[?1;0;999999S\033[?62c", true, false, false, 0, 0, 0, 0, 0, 0, 0},
      {"kitty refusing", "\033_Gi=31;ENOTSUPPORTED:no\033\\\033[?62c", true, false, false, 0, 0, 0, 0, 0, 0, 0},
      {"another image's answer", "\033_Gi=3;OK\033\\\033[?62c", true, false, false, 0, 0, 0, 0, 0, 0, 0},
      {"an APC cut by a CSI", "\033_Gi=31;OK\033[?62;4c", true, true, false, 0, 0, 0, 0, 0, 0, 0},
      {"an overlong CSI, then the attributes", "\033[?" + std::string(200, '1') + "c\033[?62c", true, false, false, 0, 0, 0, 0, 0, 0, 0},
      {"an overlong string, then the attributes", "\033_G" + std::string(500, 'x') + "\033\\\033[?62;4c", true, true, false, 0, 0, 0, 0, 0, 0, 0},
      {"an OSC answer ended by BEL", "\033]11;rgb:0/0/0\007\033[?62c", true, false, false, 0, 0, 0, 0, 0, 0, 0},
      {"secondary attributes are not primary", "\033[>41;379;0c", false, false, false, 0, 0, 0, 0, 0, 0, 0},
      {"a cell size with a fourth number", "\033[6;17;8;1t\033[?62c", true, false, false, 0, 0, 0, 0, 0, 0, 0},
      {"an intermediate byte", "\033[?1;0;256 S\033[?62c", true, false, false, 0, 0, 0, 0, 0, 0, 0},
      {"nothing", "", false, false, false, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const Read R = ReadAnswers(C.Bytes);
    EXPECT_EQ(R.Ended, C.Ended);
    EXPECT_EQ(R.G.Answered, C.Ended);
    EXPECT_EQ(R.G.Sixel, C.Sixel);
    EXPECT_EQ(R.G.Kitty, C.Kitty);
    EXPECT_EQ(R.G.ColourRegisters, C.Registers);
    EXPECT_EQ(R.G.LargestWidth, C.LargestWidth);
    EXPECT_EQ(R.G.LargestHeight, C.LargestHeight);
    EXPECT_EQ(R.G.CellWidth, C.CellWidth);
    EXPECT_EQ(R.G.CellHeight, C.CellHeight);
    EXPECT_EQ(R.G.TextWidth, C.TextWidth);
    EXPECT_EQ(R.G.TextHeight, C.TextHeight);
  }
}

// What the user types while the answers come is a key for the key wait: the first of it.
TEST(TerminalAnswers, TellAKeyTypedAmongThemFromTheAnswers) {
  struct Case {
    const char* What;
    std::string Bytes;
    int Key;
  };
  const Case Cases[] = {
      {"only answers", XtermVt340, -1},
      {"a letter before them", "k" + XtermVt340, 'k'},
      {"two letters among them", "\033[?1;0;256Sab\033[?62;4c", 'a'},
      {"Ctrl-C", std::string("\003") + XtermVt340, 3},
      {"a cursor key", "\033[A" + XtermVt340, 0},
      {"a function key", "\033OP" + XtermVt340, 0},
      {"Shift+F4, a CSI ending as XTSMGRAPHICS does", "\033[1;2S" + XtermVt340, 0},
      {"a key after the last answer", XtermVt340 + "x", -1},
      {"an answer that failed is no key", "\033[?1;3;0S\033[?62c", -1},
      {"a string is no key", "\033_Gi=31;EINVAL\033\\\033[?62c", -1},
  };
  for (const Case& C : Cases) {
    const Read R = ReadAnswers(C.Bytes);
    EXPECT_TRUE(R.Ended) << C.What;
    EXPECT_EQ(R.G.TypedKey, C.Key) << C.What;
  }
}

// A 24-bit foreground, set before DECRQSS asks for it, kept whole (xterm, whatever its TERM),
// or not (cut down to the palette, refused, or not answered).
TEST(TerminalAnswers, TellA24BitColourKeptFromOneCutDown) {
  struct Case {
    const char* What;
    std::string Bytes;
    bool Direct;
  };
  const std::string Attributes = "\033[?64;1;2;6;9;15;16;17;18;21;22;28c";
  const Case Cases[] = {
      {"xterm: colons, an empty colour space", "\033P1$r0;38:2::1:2:3m\033\\" + Attributes, true},
      {"colons without the colour space", "\033P1$r38:2:1:2:3m\033\\" + Attributes, true},
      {"semicolons", "\033P1$r0;38;2;1;2;3m\033\\" + Attributes, true},
      {"cut down to the 256 colours", "\033P1$r0;38;5;16m\033\\" + Attributes, false},
      {"another colour", "\033P1$r0;38:2::1:2:30m\033\\" + Attributes, false},
      {"the background", "\033P1$r0;48:2::1:2:3m\033\\" + Attributes, false},
      {"refused", "\033P0$r\033\\" + Attributes, false},
      {"not ended by m", "\033P1$r0;38:2::1:2:3q\033\\" + Attributes, false},
      {"in an APC", "\033_1$r0;38:2::1:2:3m\033\\" + Attributes, false},
      {"cut by the attributes", "\033P1$r0;38:2::1:2:3m" + Attributes, false},
      {"no answer", Attributes, false},
  };
  for (const Case& C : Cases) {
    const Read R = ReadAnswers(C.Bytes);
    EXPECT_TRUE(R.Ended) << C.What;
    EXPECT_EQ(R.G.DirectColour, C.Direct) << C.What;
    EXPECT_EQ(R.G.TypedKey, -1) << C.What;
  }
}

TEST(TerminalAnswers, EndAtTheDeviceAttributesLeavingWhatFollows) {
  const Read R = ReadAnswers(XtermVt340 + "x\033[A");
  EXPECT_TRUE(R.Ended);
  EXPECT_EQ(R.Unread, 4u);
}

TEST(TerminalQueries, AskForTheDeviceAttributesLast) {
  const std::string Queries = TerminalQueries;
  EXPECT_EQ(Queries.find("\033[c"), Queries.size() - 3);
  for (const char* Query : {"\033_Gi=31,", "\033[?1;1;0S", "\033[?2;4;0S", "\033[16t", "\033[14t"})
    EXPECT_NE(Queries.find(Query), std::string::npos) << Query + 1;
}

// A pseudo-terminal in its usual line mode with echo; the test's side is the terminal.
struct FakeTerminal {
  int Master = -1, Slave = -1;
  FakeTerminal() {
    EXPECT_EQ(openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0);
  }
  ~FakeTerminal() {
    close(Master);
    close(Slave);
  }
  // What the program wrote, until Until has been seen (or the program stops writing).
  std::string ReadUntil(const std::string& Until) {
    std::string Seen;
    while (Seen.find(Until) == std::string::npos) {
      struct pollfd P = {Master, POLLIN, 0};
      if (poll(&P, 1, 5000) <= 0) break;
      char Bytes[256];
      const ssize_t Got = read(Master, Bytes, sizeof Bytes);
      if (Got <= 0) break;
      Seen.append(Bytes, size_t(Got));
    }
    return Seen;
  }
  std::string Drain() {
    std::string Seen;
    for (;;) {
      struct pollfd P = {Master, POLLIN, 0};
      if (poll(&P, 1, 0) <= 0) return Seen;
      char Bytes[256];
      const ssize_t Got = read(Master, Bytes, sizeof Bytes);
      if (Got <= 0) return Seen;
      Seen.append(Bytes, size_t(Got));
    }
  }
  int Pending() {
    int Count = -1;
    ioctl(Slave, FIONREAD, &Count);
    return Count;
  }
};

// A terminal of its own, outside any multiplexer, whatever the tests run in.
void PlainTerminal() {
  setenv("TERM", "xterm-256color", 1);
  unsetenv("TMUX");
  unsetenv("STY");
}

TEST(QueryTerminal, ReadsTheAnswersWithoutEchoOrBreakAndLeavesTheKeyAfterThem) {
  PlainTerminal();
  FakeTerminal T;
  struct termios Before;
  ASSERT_EQ(tcgetattr(T.Slave, &Before), 0);
  std::string Queries;
  std::thread Terminal([&T, &Queries] {
    Queries = T.ReadUntil("\033[c");
    const std::string Answer = "\003" + XtermVt340 + "x";
    EXPECT_EQ(write(T.Master, Answer.data(), Answer.size()), ssize_t(Answer.size()));
  });
  TerminalGraphics G;
  QueryTerminal(T.Slave, 5000, &G);
  Terminal.join();
  EXPECT_EQ(Queries, TerminalQueries);
  EXPECT_TRUE(G.Answered);
  EXPECT_TRUE(G.Sixel);
  EXPECT_EQ(G.ColourRegisters, 256);
  EXPECT_EQ(G.TypedKey, 3) << "Ctrl-C typed meanwhile is a key";
  EXPECT_EQ(T.Drain(), "") << "the answers were echoed";
  // Given back as it was; the key typed after the answers is still there, alone.
  struct termios After;
  ASSERT_EQ(tcgetattr(T.Slave, &After), 0);
  EXPECT_EQ(After.c_lflag, Before.c_lflag);
  EXPECT_EQ(After.c_cc[VMIN], Before.c_cc[VMIN]);
  // In line mode the key waits for its line's end.
  EXPECT_EQ(write(T.Master, "\n", 1), 1);
  std::string Rest;
  while (Rest.find('\n') == std::string::npos) {
    struct pollfd P = {T.Slave, POLLIN, 0};
    char Bytes[16];
    if (poll(&P, 1, 5000) != 1) break;
    const ssize_t Got = read(T.Slave, Bytes, sizeof Bytes);
    if (Got <= 0) break;
    Rest.append(Bytes, size_t(Got));
  }
  EXPECT_EQ(Rest, "x\n");
}

TEST(QueryTerminal, ATerminalThatAnswersNothingIsToldApartAfterTheWait) {
  FakeTerminal T;
  struct termios Before;
  ASSERT_EQ(tcgetattr(T.Slave, &Before), 0);
  TerminalGraphics G;
  QueryTerminal(T.Slave, 20, &G);
  EXPECT_FALSE(G.Answered);
  EXPECT_FALSE(G.Sixel);
  EXPECT_FALSE(G.Kitty);
  EXPECT_EQ(T.Pending(), 0);
  // Left without echo or line editing for answers that may still come, Ctrl-C a break
  // again; what it had is kept for giving it back.
  struct termios After;
  ASSERT_EQ(tcgetattr(T.Slave, &After), 0);
  EXPECT_TRUE(G.LeftQuiet);
  EXPECT_EQ(After.c_lflag & (ECHO | ICANON | ISIG), Before.c_lflag & ISIG);
  // An XOFF among late answers is a byte, not a stop of the terminal's output.
  EXPECT_EQ(After.c_iflag & IXON, 0u);
  EXPECT_EQ(G.Before.c_lflag, Before.c_lflag);
  // An answer now is not echoed (an echo would come at once; its absence is waited out).
  T.Drain();
  EXPECT_EQ(write(T.Master, "\033[?62;c", 8), 8);
  struct pollfd Echo = {T.Master, POLLIN, 0};
  EXPECT_EQ(poll(&Echo, 1, 300), 0) << T.Drain();
}

}  // namespace

// Where a string cannot be answered and would be shown or taken for a title (the Linux
// console prints it; tmux and GNU screen take it for the pane's title), kitty's query is
// not sent; the others are.
struct Multiplexed {
  const char* Name;
  const char* Variable;
  const char* Value;
};

void PrintTo(const Multiplexed& Case, std::ostream* Out) { *Out << Case.Name; }

class KittyQuery : public testing::TestWithParam<Multiplexed> {};

TEST_P(KittyQuery, IsNotSentWhereNoStringIsTaken) {
  PlainTerminal();
  setenv(GetParam().Variable, GetParam().Value, 1);
  FakeTerminal T;
  std::string Queries;
  std::thread Terminal([&T, &Queries] {
    Queries = T.ReadUntil("\033[c");
    EXPECT_EQ(write(T.Master, XtermVt340.data(), XtermVt340.size()), ssize_t(XtermVt340.size()));
  });
  TerminalGraphics G;
  QueryTerminal(T.Slave, 5000, &G);
  Terminal.join();
  PlainTerminal();
  EXPECT_EQ(Queries.find("\033_G"), std::string::npos) << Queries;
  EXPECT_EQ(Queries.find("\033P"), std::string::npos) << Queries;
  EXPECT_EQ(Queries, std::string(TerminalQueries).substr(std::string(TerminalQueries).find("\033[?1;1;0S"))) << Queries;
  EXPECT_TRUE(G.Answered);
}

INSTANTIATE_TEST_SUITE_P(Where, KittyQuery,
                         testing::Values(Multiplexed{"tmux", "TMUX", "/tmp/tmux-0/default,1,0"},
                                         Multiplexed{"gnu_screen", "STY", "1234.pts-0.host"},
                                         Multiplexed{"screen_term", "TERM", "screen.xterm-256color"},
                                         Multiplexed{"tmux_term", "TERM", "tmux-256color"},
                                         Multiplexed{"linux_console", "TERM", "linux"}),
                         [](const testing::TestParamInfo<Multiplexed>& Info) { return std::string(Info.param.Name); });

