// Cells of our own in the terminal's colours (colour_cells.h). Holds no state between
// drawings.
#include "platform/monitor/terminal/colour_cells.h"

#include <stdio.h>

#include "platform/host_common/vga_picture.h"

namespace {

struct Rgb {
  int Red, Green, Blue;
};

// The 16 colours as xterm shows them by default, which most terminals follow closely, and the
// Linux console's 8, VGA's.
const Rgb Ansi[16] = {{0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0},
                      {0, 0, 238},     {205, 0, 205},   {0, 205, 205},   {229, 229, 229},
                      {127, 127, 127}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                      {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
const Rgb Console[8] = {{0, 0, 0},   {170, 0, 0},   {0, 170, 0},   {170, 85, 0},
                        {0, 0, 170}, {170, 0, 170}, {0, 170, 170}, {170, 170, 170}};
const int CubeLevels[6] = {0, 95, 135, 175, 215, 255};

int Distance(const Rgb& A, const Rgb& B) {
  const int R = A.Red - B.Red, G = A.Green - B.Green, Bl = A.Blue - B.Blue;
  return R * R + G * G + Bl * Bl;
}

int NearestOf(const Rgb* Table, int Count, const Rgb& Colour) {
  int Best = 0;
  for (int I = 1; I < Count; ++I)
    if (Distance(Table[I], Colour) < Distance(Table[Best], Colour)) Best = I;
  return Best;
}

int CubeStep(int Value) { return Value < 48 ? 0 : Value < 115 ? 1 : (Value - 35) / 40; }

// The nearest of the cube's 216 colours (16 to 231) and the grey ramp's 24 (232 to 255).
int Nearest240(const Rgb& Colour) {
  const int R = CubeStep(Colour.Red), G = CubeStep(Colour.Green), B = CubeStep(Colour.Blue);
  const Rgb Cube = {CubeLevels[R], CubeLevels[G], CubeLevels[B]};
  const int Mean = (Colour.Red + Colour.Green + Colour.Blue) / 3;
  const int Step = Mean < 8 ? 0 : Mean > 238 ? 23 : (Mean - 8 + 5) / 10;
  const int Level = 8 + 10 * (Step > 23 ? 23 : Step);
  const Rgb Grey = {Level, Level, Level};
  return Distance(Grey, Colour) < Distance(Cube, Colour) ? 232 + (Step > 23 ? 23 : Step) : 16 + 36 * R + 6 * G + B;
}

// A colour as the terminal is told it: 24 bits, or an index of its palette.
int InPalette(CellPalette Palette, const Rgb& Colour) {
  switch (Palette) {
    case CellPalette::Direct: return Colour.Red << 16 | Colour.Green << 8 | Colour.Blue;
    case CellPalette::Cube240: return Nearest240(Colour);
    case CellPalette::Ansi16: return NearestOf(Ansi, 16, Colour);
    case CellPalette::Ansi8: return NearestOf(Ansi, 8, Colour);
    default: return NearestOf(Console, 8, Colour);
  }
}

// The SGR parameters that set a colour, foreground or background.
int Parameters(char* Out, size_t Size, CellPalette Palette, bool Foreground, int Colour) {
  const int Base = Foreground ? 3 : 4;
  switch (Palette) {
    case CellPalette::Direct:
      return snprintf(Out, Size, "%d8;2;%d;%d;%d", Base, Colour >> 16, (Colour >> 8) & 0xFF, Colour & 0xFF);
    case CellPalette::Cube240: return snprintf(Out, Size, "%d8;5;%d", Base, Colour);
    default:
      return Colour < 8 ? snprintf(Out, Size, "%d%d", Base, Colour)
                        : snprintf(Out, Size, "%d%d", Foreground ? 9 : 10, Colour - 8);
  }
}

// The frame's average colour over the pixels [X0, X1) x [Y0, Y1).
Rgb Average(const uint8_t (*Rgba)[4], int X0, int X1, int Y0, int Y1) {
  int Sum[3] = {0, 0, 0};
  for (int Y = Y0; Y < Y1; ++Y)
    for (int X = X0; X < X1; ++X)
      for (int C = 0; C < 3; ++C) Sum[C] += Rgba[Y * FrameWidth + X][C];
  const int Count = (X1 - X0) * (Y1 - Y0);
  return Rgb{(Sum[0] + Count / 2) / Count, (Sum[1] + Count / 2) / Count, (Sum[2] + Count / 2) / Count};
}

// The frame rows [From, To) of one share of Parts, never empty.
void Share(int Part, int Parts, int Whole, int* From, int* To) {
  *From = Part * Whole / Parts;
  *To = (Part + 1) * Whole / Parts;
  if (*To <= *From) *To = *From + 1;
}

}  // namespace

void AppendColourCells(ByteBuffer& Out, const uint8_t (*Rgba)[4], CellPalette Palette, bool HalfBlocks,
                       int Top, int Left, int Columns, int Rows) {
  const int Width = static_cast<int>(FrameWidth), Height = static_cast<int>(FrameHeight);
  for (int Row = 0; Row < Rows; ++Row) {
    char Move[32];
    Append(Out, Move, static_cast<size_t>(snprintf(Move, sizeof Move, "\033[%d;%dH", Top + Row + 1, Left + 1)));
    // The frame rows of the cell's halves, or of the whole cell.
    int Upper0, Upper1, Lower0, Lower1;
    Share(HalfBlocks ? 2 * Row : Row, HalfBlocks ? 2 * Rows : Rows, Height, &Upper0, &Upper1);
    Share(2 * Row + 1, 2 * Rows, Height, &Lower0, &Lower1);
    int Foreground = -1, Background = -1;
    for (int Column = 0; Column < Columns; ++Column) {
      int X0, X1;
      Share(Column, Columns, Width, &X0, &X1);
      const int Upper = InPalette(Palette, Average(Rgba, X0, X1, Upper0, Upper1));
      // A blank shows its background: the cell's one colour.
      const int NewForeground = HalfBlocks ? Upper : Foreground;
      const int NewBackground = HalfBlocks ? InPalette(Palette, Average(Rgba, X0, X1, Lower0, Lower1)) : Upper;
      // One SGR sequence sets whichever of the two colours changed.
      char Sequence[64];
      size_t Length = 0;
      if (NewForeground != Foreground || NewBackground != Background) {
        Sequence[Length++] = '\033';
        Sequence[Length++] = '[';
        if (NewForeground != Foreground)
          Length += static_cast<size_t>(Parameters(Sequence + Length, sizeof Sequence - Length, Palette, true, NewForeground));
        if (NewForeground != Foreground && NewBackground != Background) Sequence[Length++] = ';';
        if (NewBackground != Background)
          Length += static_cast<size_t>(Parameters(Sequence + Length, sizeof Sequence - Length, Palette, false, NewBackground));
        Sequence[Length++] = 'm';
      }
      Foreground = NewForeground;
      Background = NewBackground;
      Append(Out, Sequence, Length);
      if (HalfBlocks)
        Append(Out, "\u2580", 3);
      else
        Append(Out, " ", 1);
    }
    Append(Out, "\033[0m", 4);
  }
}
