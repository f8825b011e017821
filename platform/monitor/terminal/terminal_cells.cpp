// The picture as character cells (terminal_cells.h). Owns the frame in RGBA as the cells
// are made from it, and the choice of cells for the terminal.
#include "platform/monitor/terminal/terminal_cells.h"

#include <dlfcn.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/monitor/terminal/chafa_library.h"
#include "platform/monitor/terminal/colour_cells.h"
#include "platform/monitor/shown_picture.h"

namespace {

int TtyFd = -1;
// Our own cells in the terminal's colours, half blocks where the locale has them; else
// (no colours) libchafa's canvas.
bool OwnCells;
CellPalette Palette;
bool HalfBlocks;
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

bool Set(const char* Name) {
  const char* Value = getenv(Name);
  return Value != nullptr && Value[0] != 0;
}

// Inside GNU screen (STY, and screen's own TERM), whose windows pass on the outer terminal's
// environment (COLORTERM, VTE_VERSION, KONSOLE_VERSION) but carry no 24-bit colour: what
// reaches the terminal is what screen's TERM says it takes.
bool InGnuScreen() {
  const char* Term = getenv("TERM");
  return Set("STY") && Term != nullptr && strncmp(Term, "screen", 6) == 0;
}

// 24-bit colour: COLORTERM is how terminals say they take it, whatever their TERM says; a
// terminfo entry of direct colour, and the terminals that say who they are, as libchafa's
// terminal database knows them, without loading it for that.
bool TakesDirectColour(int Colours) {
  if (InGnuScreen()) return Colours >= 1 << 24;
  const char* ColourTerm = getenv("COLORTERM");
  if (ColourTerm && (strcmp(ColourTerm, "truecolor") == 0 || strcmp(ColourTerm, "24bit") == 0)) return true;
  if (Colours >= 1 << 24) return true;  // terminfo's direct colour
  if (Colours < 256) return false;
  const char* Term = getenv("TERM");
  const char* Program = getenv("TERM_PROGRAM");
  const char* Vte = getenv("VTE_VERSION");
  // st answers no question about its colours; its TERM says it is st.
  return (Term != nullptr && (strstr(Term, "kitty") != nullptr || strstr(Term, "-direct") != nullptr ||
                              strncmp(Term, "st-", 3) == 0)) ||
         Set("KITTY_WINDOW_ID") || Set("KONSOLE_VERSION") || Set("WT_SESSION") ||
         (Vte != nullptr && atoi(Vte) >= 3600) ||
         (Program != nullptr && (strcmp(Program, "iTerm.app") == 0 || strcmp(Program, "WezTerm") == 0));
}

GString* ChafaPicture(int Columns, int Rows, int CellWidth, int CellHeight);

// libchafa's canvas for a terminal without colours: its symbols in foreground and background.
bool PrepareChafa() {
  if (!LoadChafa()) return false;
  // The environment, looked up now: a reference to environ from here would cost every run a
  // relocation at start-up.
  char*** Environment = static_cast<char***>(dlsym(RTLD_DEFAULT, "environ"));
  static char* NoEnvironment[1] = {nullptr};
  ChafaTermDb* Db = Chafa.chafa_term_db_get_default();
  TermInfo = Chafa.chafa_term_db_detect(Db, Environment ? *Environment : NoEnvironment);
  CanvasMode = CHAFA_CANVAS_MODE_FGBG_BGFG;
  PixelMode = CHAFA_PIXEL_MODE_SYMBOLS;
  if (!LocaleIsUtf8()) {
    Symbols = Chafa.chafa_symbol_map_new();
    Chafa.chafa_symbol_map_add_by_tags(Symbols, CHAFA_SYMBOL_TAG_ASCII);
  }
  // What libchafa and GLib ask of the system, asked now, before the view confines itself:
  // the number of processors (asked again at each drawing unless it is set), the character
  // set and the threads' pool (at their first use).
  Chafa.chafa_set_n_threads(Chafa.chafa_get_n_actual_threads());
  Chafa.g_string_free(ChafaPicture(1, 1, 10, 20), TRUE);
  return true;
}

// What the terminal can show: terminfo has the colour count (a terminal unknown to it is
// taken to have the 16 colours nearly every terminal has), unless the terminal says it keeps
// 24-bit colour (xterm does, whatever TERM it runs as); the locale whether a half block can
// be written.
bool ChooseOutput(bool SaysDirectColour) {
  OwnCells = true;
  if (OnLinuxConsole()) {
    Palette = CellPalette::Console8;
    HalfBlocks = false;
    return true;
  }
  const int Known = TerminfoColours(TtyFd);
  const int Count = Known < 0 ? 16 : Known;
  HalfBlocks = LocaleIsUtf8();
  if (TakesDirectColour(Count) || (SaysDirectColour && !InGnuScreen())) {
    Palette = CellPalette::Direct;
  } else if (Count >= 256) {
    Palette = CellPalette::Cube240;
  } else if (Count >= 16) {
    Palette = CellPalette::Ansi16;
  } else if (Count >= 8) {
    Palette = CellPalette::Ansi8;
  } else {
    OwnCells = false;
    return PrepareChafa();
  }
  return true;
}

// The largest area of whole cells that shows the frame at 4:3. Without the cell size in
// pixels from the terminal, a cell is taken to be twice as tall as wide.
void FitArea(const struct winsize& Size, int* Columns, int* Rows, int* CellWidth, int* CellHeight) {
  *CellWidth = Size.ws_xpixel > 0 && Size.ws_col > 0 ? Size.ws_xpixel / Size.ws_col : 10;
  *CellHeight = Size.ws_ypixel > 0 && Size.ws_row > 0 ? Size.ws_ypixel / Size.ws_row : 20;
  const int Usable = Size.ws_row;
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

bool CellsPrepare(int Fd, bool SaysDirectColour) {
  TtyFd = Fd;
  return ChooseOutput(SaysDirectColour);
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
  const int Left = (Size.ws_col - Columns) / 2, Top = (Size.ws_row - Rows) / 2;
  if (OwnCells) {
    AppendColourCells(Out, Rgba, Palette, HalfBlocks, Top, Left, Columns, Rows);
  } else {
    GString* Picture = ChafaPicture(Columns, Rows, CellWidth, CellHeight);
    // Cell rows come separated by newlines; each is placed on its own, so that the picture
    // stands centred and nothing scrolls.
    int Row = 0;
    const char* Line = Picture->str;
    const char* End = Picture->str + Picture->len;
    while (Line < End) {
      const char* Next = static_cast<const char*>(memchr(Line, '\n', static_cast<size_t>(End - Line)));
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
