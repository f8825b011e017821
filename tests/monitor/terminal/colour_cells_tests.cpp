// Cells of our own: each colour the nearest the terminal has, said in the terminal's own
// form, in half blocks or in blanks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host_common/vga_picture.h"
#include "platform/monitor/terminal/colour_cells.h"

namespace {

struct Nearest {
  const char* Name;
  CellPalette Palette;
  uint8_t Red, Green, Blue;
  const char* Foreground;  // the SGR of a frame all of this colour
  const char* Background;
};

void PrintTo(const Nearest& Case, std::ostream* Out) { *Out << Case.Name; }

class ColourCells : public testing::TestWithParam<Nearest> {};

// A one-colour frame, drawn as one cell row.
std::string Drawn(const Nearest& Case, bool HalfBlocks) {
  static uint8_t Rgba[FrameBytes][4];
  for (auto& Pixel : Rgba) {
    Pixel[0] = Case.Red;
    Pixel[1] = Case.Green;
    Pixel[2] = Case.Blue;
    Pixel[3] = 255;
  }
  ByteBuffer Out = {};
  AppendColourCells(Out, Rgba, Case.Palette, HalfBlocks, 2, 3, 4, 1);
  std::string Text(Out.Bytes, Out.Length);
  Release(Out);
  return Text;
}

TEST_P(ColourCells, AreTheNearestColourInTheTerminalsForm) {
  const Nearest& Case = GetParam();
  // Placed at row 3, column 4 (1-based); the colours set once for the row's four cells.
  EXPECT_EQ(Drawn(Case, true), std::string("\033[3;4H\033[") + Case.Foreground + ";" + Case.Background + "m" +
                                   "\u2580\u2580\u2580\u2580\033[0m");
  EXPECT_EQ(Drawn(Case, false), std::string("\033[3;4H\033[") + Case.Background + "m    \033[0m");
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, ColourCells,
    testing::Values(Nearest{"direct_exact", CellPalette::Direct, 12, 200, 7, "38;2;12;200;7", "48;2;12;200;7"},
                    Nearest{"cube_red", CellPalette::Cube240, 255, 0, 0, "38;5;196", "48;5;196"},
                    Nearest{"cube_black", CellPalette::Cube240, 0, 0, 0, "38;5;16", "48;5;16"},
                    Nearest{"cube_mid_grey_on_the_ramp", CellPalette::Cube240, 128, 128, 128, "38;5;244", "48;5;244"},
                    Nearest{"cube_orange", CellPalette::Cube240, 250, 140, 20, "38;5;208", "48;5;208"},
                    Nearest{"ansi16_bright_red", CellPalette::Ansi16, 250, 10, 10, "91", "101"},
                    Nearest{"ansi16_dark_blue", CellPalette::Ansi16, 0, 0, 230, "34", "44"},
                    Nearest{"ansi8_bright_red_is_red", CellPalette::Ansi8, 250, 10, 10, "31", "41"},
                    Nearest{"console_brown", CellPalette::Console8, 170, 85, 0, "33", "43"},
                    Nearest{"console_white_is_grey", CellPalette::Console8, 255, 255, 255, "37", "47"}),
    [](const testing::TestParamInfo<Nearest>& Info) { return std::string(Info.param.Name); });

// A half block's two colours come from the cell's two halves.
TEST(ColourCellRows, TakeTheTopHalfAsForegroundAndTheBottomAsBackground) {
  static uint8_t Rgba[FrameBytes][4];
  for (unsigned I = 0; I < FrameBytes; ++I) {
    const bool Top = I < FrameBytes / 2;
    Rgba[I][0] = Top ? 255 : 0;
    Rgba[I][1] = 0;
    Rgba[I][2] = Top ? 0 : 255;
    Rgba[I][3] = 255;
  }
  ByteBuffer Out = {};
  AppendColourCells(Out, Rgba, CellPalette::Direct, true, 0, 0, 1, 1);
  EXPECT_EQ(std::string(Out.Bytes, Out.Length), "\033[1;1H\033[38;2;255;0;0;48;2;0;0;255m\u2580\033[0m");
  Release(Out);
}

}  // namespace
