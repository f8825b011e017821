// The picture as character cells (terminal_cells.h). Owns the frame in RGBA as the cells
// are made from it, and the choice of canvas and symbols for the terminal.
#include "platform/monitor/terminal_cells.h"

#include <dlfcn.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/monitor/chafa_library.h"
#include "platform/monitor/shown_picture.h"

namespace {

int TtyFd = -1;
ChafaTermInfo* TermInfo;
ChafaCanvasMode CanvasMode;
ChafaPixelMode PixelMode;
ChafaSymbolMap* Symbols;  // null: libchafa's own choice of block symbols
bool DacChanged;

uint8_t Colours[256][4];
uint8_t Rgba[FrameBytes][4];

void TakeDac() {
  DacToRgba(ShownDac(), 256, Colours);
  DacChanged = false;
}

void ConvertFrame(unsigned From, unsigned Count) {
  const uint8_t* Frame = ShownFrame();
  for (unsigned I = From; I < From + Count; ++I) memcpy(Rgba[I], Colours[Frame[I]], 4);
}

bool LocaleIsUtf8() {
  setlocale(LC_CTYPE, "");
  const char* Codeset = nl_langinfo(CODESET);
  return Codeset != nullptr && (strcmp(Codeset, "UTF-8") == 0 || strcmp(Codeset, "utf8") == 0);
}

// The Linux console's fonts (Lat15-Fixed16, Uni3-Terminus16 and the like) lack most block
// symbols, and it has no bright backgrounds: there, each cell is a blank in one of the eight
// background colours, which every font and every console draws.
bool OnLinuxConsole() {
  const char* Term = getenv("TERM");
  return Term != nullptr && strcmp(Term, "linux") == 0;
}

// What the terminal can show: libchafa's terminal database knows the graphics protocols, but
// takes a terminal it does not know for a 256-colour one; terminfo has the colour count, and
// COLORTERM says a terminal takes 24-bit colour.
void ChooseOutput() {
  // The environment, looked up now: a reference to environ from here would cost every run a
  // relocation at start-up.
  char*** Environment = static_cast<char***>(dlsym(RTLD_DEFAULT, "environ"));
  static char* NoEnvironment[1] = {nullptr};
  ChafaTermDb* Db = Chafa.chafa_term_db_get_default();
  TermInfo = Chafa.chafa_term_db_detect(Db, Environment ? *Environment : NoEnvironment);
  // Images are the view's own, and only where the terminal's answers ask for them: libchafa
  // cannot be told to keep every pixel and colour.
  PixelMode = CHAFA_PIXEL_MODE_SYMBOLS;
  if (OnLinuxConsole()) {
    CanvasMode = CHAFA_CANVAS_MODE_INDEXED_8;
    Symbols = Chafa.chafa_symbol_map_new();
    Chafa.chafa_symbol_map_add_by_tags(Symbols, CHAFA_SYMBOL_TAG_SPACE);
    return;
  }
  const int Known = TerminfoColours(TtyFd);
  // Unknown to terminfo: the 16 colours nearly every terminal has.
  const int Count = Known < 0 ? 16 : Known;
  // COLORTERM is how terminals say they take 24-bit colour, whatever their TERM says.
  const char* ColourTerm = getenv("COLORTERM");
  const bool Direct = (ColourTerm && (strcmp(ColourTerm, "truecolor") == 0 || strcmp(ColourTerm, "24bit") == 0)) ||
                      (Count >= 256 && Chafa.chafa_term_info_have_seq(TermInfo, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT));
  CanvasMode = Direct        ? CHAFA_CANVAS_MODE_TRUECOLOR
             : Count >= 256 ? CHAFA_CANVAS_MODE_INDEXED_240
             : Count >= 16  ? CHAFA_CANVAS_MODE_INDEXED_16
             : Count >= 8   ? CHAFA_CANVAS_MODE_INDEXED_8
                            : CHAFA_CANVAS_MODE_FGBG_BGFG;
  if (!LocaleIsUtf8()) {
    Symbols = Chafa.chafa_symbol_map_new();
    Chafa.chafa_symbol_map_add_by_tags(Symbols, CHAFA_SYMBOL_TAG_ASCII);
  }
}

// The largest area of whole cells that shows the frame at 4:3. Without the cell size in
// pixels from the terminal, a cell is taken to be twice as tall as wide.
void FitArea(const struct winsize& Size, int* Columns, int* Rows, int* CellWidth, int* CellHeight) {
  *CellWidth = Size.ws_xpixel > 0 && Size.ws_col > 0 ? Size.ws_xpixel / Size.ws_col : 10;
  *CellHeight = Size.ws_ypixel > 0 && Size.ws_row > 0 ? Size.ws_ypixel / Size.ws_row : 20;
  // An image touching the last row would scroll the screen.
  const int Usable = PixelMode == CHAFA_PIXEL_MODE_SYMBOLS || Size.ws_row < 2 ? Size.ws_row : Size.ws_row - 1;
  int Width = Size.ws_col;
  int Height = Width * *CellWidth * 3 / (4 * *CellHeight);
  if (Height > Usable) {
    Height = Usable;
    Width = Height * *CellHeight * 4 / (3 * *CellWidth);
  }
  *Columns = Width < 1 ? 1 : Width;
  *Rows = Height < 1 ? 1 : Height;
}

// The drawing in the making.
ByteBuffer* Cells;

void Put(const char* Bytes, size_t Count) { Append(*Cells, Bytes, Count); }

void PutCursor(int Row, int Column) {
  char Move[32];
  const int Length = snprintf(Move, sizeof Move, "\033[%d;%dH", Row + 1, Column + 1);
  Put(Move, static_cast<size_t>(Length));
}

// The frame's average colour over the pixels [X0, X1) x [Y0, Y1).
void Average(int X0, int X1, int Y0, int Y1, int Colour[3]) {
  int Sum[3] = {0, 0, 0};
  for (int Y = Y0; Y < Y1; ++Y)
    for (int X = X0; X < X1; ++X)
      for (int C = 0; C < 3; ++C) Sum[C] += Rgba[Y * FrameWidth + X][C];
  const int Count = (X1 - X0) * (Y1 - Y0);
  for (int C = 0; C < 3; ++C) Colour[C] = (Sum[C] + Count / 2) / Count;
}

// In 24-bit colour each cell is an upper half block, its foreground the colour of the cell's
// top half and its background that of its bottom half: two square pixels a cell, drawn in a
// fraction of the time libchafa's search for the best symbol of each cell takes.
void PutHalfBlockRow(int Row, int Columns, int Rows) {
  int Foreground[3] = {-1, -1, -1}, Background[3] = {-1, -1, -1};
  const int Height = static_cast<int>(FrameHeight), Width = static_cast<int>(FrameWidth);
  const int Top0 = 2 * Row * Height / (2 * Rows), Top1 = (2 * Row + 1) * Height / (2 * Rows);
  const int Bottom1 = (2 * Row + 2) * Height / (2 * Rows);
  for (int Column = 0; Column < Columns; ++Column) {
    const int X0 = Column * Width / Columns;
    const int X1 = X0 < (Column + 1) * Width / Columns ? (Column + 1) * Width / Columns : X0 + 1;
    int Upper[3], Lower[3];
    Average(X0, X1, Top0, Top1 > Top0 ? Top1 : Top0 + 1, Upper);
    Average(X0, X1, Top1, Bottom1 > Top1 ? Bottom1 : Top1 + 1, Lower);
    // One SGR sequence sets whichever of the two colours changed.
    char Sequence[64];
    const bool NewUpper = memcmp(Upper, Foreground, sizeof Upper) != 0;
    const bool NewLower = memcmp(Lower, Background, sizeof Lower) != 0;
    int Length = 0;
    if (NewUpper && NewLower)
      Length = snprintf(Sequence, sizeof Sequence, "\033[38;2;%d;%d;%d;48;2;%d;%d;%dm", Upper[0], Upper[1],
                        Upper[2], Lower[0], Lower[1], Lower[2]);
    else if (NewUpper)
      Length = snprintf(Sequence, sizeof Sequence, "\033[38;2;%d;%d;%dm", Upper[0], Upper[1], Upper[2]);
    else if (NewLower)
      Length = snprintf(Sequence, sizeof Sequence, "\033[48;2;%d;%d;%dm", Lower[0], Lower[1], Lower[2]);
    memcpy(Foreground, Upper, sizeof Upper);
    memcpy(Background, Lower, sizeof Lower);
    Put(Sequence, static_cast<size_t>(Length));
    Put("\u2580", 3);
  }
  Put("\033[0m", 4);
}

// The picture in libchafa's best for the terminal: graphics, or cells of its symbols.
GString* ChafaPicture(int Columns, int Rows, int CellWidth, int CellHeight) {
  ChafaCanvasConfig* Config = Chafa.chafa_canvas_config_new();
  Chafa.chafa_canvas_config_set_geometry(Config, Columns, Rows);
  Chafa.chafa_canvas_config_set_cell_geometry(Config, CellWidth, CellHeight);
  Chafa.chafa_canvas_config_set_canvas_mode(Config, CanvasMode);
  Chafa.chafa_canvas_config_set_pixel_mode(Config, PixelMode);
  if (Symbols != nullptr) Chafa.chafa_canvas_config_set_symbol_map(Config, Symbols);
  ChafaCanvas* Canvas = Chafa.chafa_canvas_new(Config);
  Chafa.chafa_canvas_draw_all_pixels(Canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, &Rgba[0][0], FrameWidth,
                                     FrameHeight, FrameWidth * 4);
  GString* Picture = Chafa.chafa_canvas_print(Canvas, TermInfo);
  Chafa.chafa_canvas_unref(Canvas);
  Chafa.chafa_canvas_config_unref(Config);
  return Picture;
}

}  // namespace

bool CellsPrepare(int Fd) {
  TtyFd = Fd;
  if (!LoadChafa()) return false;
  ChooseOutput();
  return true;
}

void CellsDacChanged() { DacChanged = true; }

void CellsFrameWritten(unsigned From, unsigned Count) {
  if (!DacChanged) ConvertFrame(From, Count);
}

void AppendCells(ByteBuffer& Out, const struct winsize& Size) {
  Cells = &Out;
  if (DacChanged) {
    TakeDac();
    ConvertFrame(0, FrameBytes);
  }
  int Columns, Rows, CellWidth, CellHeight;
  FitArea(Size, &Columns, &Rows, &CellWidth, &CellHeight);
  const bool HalfBlocks = PixelMode == CHAFA_PIXEL_MODE_SYMBOLS && CanvasMode == CHAFA_CANVAS_MODE_TRUECOLOR &&
                          Symbols == nullptr;
  GString* Picture = HalfBlocks ? nullptr : ChafaPicture(Columns, Rows, CellWidth, CellHeight);

  const int Left = (Size.ws_col - Columns) / 2, Top = (Size.ws_row - Rows) / 2;
  if (HalfBlocks) {
    for (int Row = 0; Row < Rows; ++Row) {
      PutCursor(Top + Row, Left);
      PutHalfBlockRow(Row, Columns, Rows);
    }
  } else {
    // Cell rows come separated by newlines; each is placed on its own, so that the picture
    // stands centred and nothing scrolls.
    int Row = 0;
    const char* Line = Picture->str;
    const char* End = Picture->str + Picture->len;
    while (Line < End) {
      const char* Next = PixelMode == CHAFA_PIXEL_MODE_SYMBOLS
                             ? static_cast<const char*>(memchr(Line, '\n', static_cast<size_t>(End - Line)))
                             : nullptr;
      if (Next == nullptr) Next = End;
      PutCursor(Top + Row++, Left);
      Put(Line, static_cast<size_t>(Next - Line));
      Line = Next + 1;
    }
    Chafa.g_string_free(Picture, TRUE);
  }
  Put("\033[0m", 4);
  Cells = nullptr;
}
