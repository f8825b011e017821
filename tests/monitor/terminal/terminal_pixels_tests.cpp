// Which image a terminal gets from its answers, and where it goes on the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/monitor/terminal/terminal_pixels.h"
#include "tests/monitor/frames.h"

namespace {

// Checks the choice of image format, its place on the screen and its removal from made-up answers
// and window sizes, without a real terminal. Window fills in the size that the system would
// report, and a TerminalGraphics holds what the terminal said of itself. Both go to ChoosePixels,
// which names a format, and to AppendPicture, which draws in the format it is given. The last test
// ties PictureRemoval to the image number that the drawing used.
struct winsize Window(int Columns, int Rows, int XPixels, int YPixels) {
  struct winsize Size = {};
  Size.ws_col = static_cast<unsigned short>(Columns);
  Size.ws_row = static_cast<unsigned short>(Rows);
  Size.ws_xpixel = static_cast<unsigned short>(XPixels);
  Size.ws_ypixel = static_cast<unsigned short>(YPixels);
  return Size;
}

TEST(ChoosePixels, KittyThenSixelAndNeitherWithoutACellSizeOrAnAnswer) {
  struct Case {
    const char* What;
    TerminalGraphics G;
    struct winsize Size;
    TerminalPixels Expected;
  };
  TerminalGraphics Sixel{}, Kitty{}, Both{}, Silent{}, Plain{};
  Sixel.Answered = Kitty.Answered = Both.Answered = Plain.Answered = true;
  Sixel.Sixel = Both.Sixel = true;
  Kitty.Kitty = Both.Kitty = true;
  // Copied only now, after Answered and Sixel are set, so that the copies differ from Sixel in the
  // added sizes alone.
  TerminalGraphics SixelCells = Sixel;
  SixelCells.CellWidth = 10, SixelCells.CellHeight = 20;
  TerminalGraphics SixelText = Sixel;
  // Over 80 columns and 24 rows this comes to cells of 10 by 20, the same as told directly above.
  SixelText.TextWidth = 800, SixelText.TextHeight = 480;
  Silent.Sixel = true;  // no attributes came: nothing else counts
  const Case Cases[] = {
      {"sixel, the window's pixels", Sixel, Window(80, 24, 484, 316), SixelPixels},
      {"sixel, no pixels anywhere", Sixel, Window(80, 24, 0, 0), NoPixels},
      {"sixel, the cell size told", SixelCells, Window(80, 24, 0, 0), SixelPixels},
      {"sixel, the text area told", SixelText, Window(80, 24, 0, 0), SixelPixels},
      {"kitty", Kitty, Window(80, 24, 720, 432), KittyPixels},
      {"kitty and sixel", Both, Window(80, 24, 720, 432), KittyPixels},
      {"attributes without either", Plain, Window(80, 24, 720, 432), NoPixels},
      {"no answer", Silent, Window(80, 24, 720, 432), NoPixels},
  };
  for (const Case& C : Cases) EXPECT_EQ(ChoosePixels(C.G, C.Size), C.Expected) << C.What;
}

// The image starts at its first cell, centred in whole cells above the last row.
TEST(AppendPicture, CentresTheLargestImageAboveTheLastRow) {
  struct Case {
    struct winsize Size;
    int CellWidth, CellHeight, LargestWidth, LargestHeight;
    const char* Start;  // the cursor's move and the image's size
  };
  // In the first case a cell is 484 / 80 = 6 by 316 / 24 = 13 pixels. 320x240 then takes 54
  // columns and 19 of the 23 rows above the last, leaving 13 columns at the left and 2 rows on
  // top: row 3, column 14, counted from 1. In the last case four rows give 52 pixels of height,
  // too few for 320x240, so the image shrinks to 69x51.
  const Case Cases[] = {
      {Window(80, 24, 484, 316), 0, 0, 0, 0, "\033[3;14H\033P0;1;0q\"1;1;320;240"},
      {Window(120, 50, 724, 654), 0, 0, 0, 0, "\033[7;7H\033P0;1;0q\"1;1;640;480"},
      {Window(120, 50, 724, 654), 0, 0, 400, 400, "\033[16;34H\033P0;1;0q\"1;1;320;240"},
      {Window(80, 24, 0, 0), 10, 20, 0, 0, "\033[6;25H\033P0;1;0q\"1;1;320;240"},
      {Window(20, 5, 120, 65), 0, 0, 0, 0, "\033[1;5H\033P0;1;0q\"1;1;69;51"},
  };
  const TestFrame F = TestFrames()[0];
  for (const Case& C : Cases) {
    TerminalGraphics G{};
    G.Answered = G.Sixel = true;
    G.CellWidth = C.CellWidth, G.CellHeight = C.CellHeight;
    // Zero sets no limit. The second and third cases share a window, and the limit of 400 alone
    // brings 640x480 down to 320x240.
    G.LargestWidth = C.LargestWidth, G.LargestHeight = C.LargestHeight;
    ByteBuffer Out{};
    ASSERT_TRUE(AppendPicture(Out, SixelPixels, G, C.Size, F.Pixels.data(), F.Dac.data()));
    const std::string Text(Out.Bytes, Out.Length);
    Release(Out);
    EXPECT_EQ(Text.compare(0, strlen(C.Start), C.Start), 0) << C.Start + 1 << " is not how " << Text.substr(1, 30) << " starts";
  }
}

TEST(PictureRemoval, DeletesKittysImageAndLeavesSixelToTheScreen) {
  EXPECT_STREQ(PictureRemoval(SixelPixels), "");
  EXPECT_STREQ(PictureRemoval(NoPixels), "");
  // The image that the drawing sends, by its number.
  const TestFrame F = TestFrames()[0];
  TerminalGraphics G{};
  G.Answered = G.Kitty = true;
  ByteBuffer Out{};
  ASSERT_TRUE(AppendPicture(Out, KittyPixels, G, Window(80, 24, 720, 432), F.Pixels.data(), F.Dac.data()));
  const std::string Drawn(Out.Bytes, Out.Length);
  Release(Out);
  const std::string Removal = PictureRemoval(KittyPixels);
  // Has to hold before the number is cut out below, since substr throws when "i=" is not found.
  ASSERT_EQ(Removal.find("\033_Ga=d,d=I,i="), 0u);
  const std::string Id = Removal.substr(Removal.find("i="), Removal.find(',', Removal.find("i=")) - Removal.find("i="));
  // The comma after Id keeps a number such as 7 from matching the start of 71.
  EXPECT_NE(Drawn.find("a=T,f=24,o=z,s=320,v=240," + Id + ","), std::string::npos) << Id;
}

}  // namespace
