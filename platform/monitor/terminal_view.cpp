// The terminal view: the frame drawn on the controlling terminal (/dev/tty, so that a
// redirected stdout gets none of it), fitted to the terminal at 4:3 and centred, on the
// alternate screen with the cursor hidden. A terminal that says it draws pixels (kitty's
// graphics, or sixel) gets the picture as an image of its own pixels, exact (terminal_pixels.h);
// any other gets character cells from libchafa, in as many colours as the terminal's terminfo
// entry gives, with ASCII symbols where the locale is not UTF-8. In 24-bit colour the cells
// are half blocks of our own, two pixels a cell: libchafa's symbol search costs more than the
// rest of a run together.
//
// The view only writes to the terminal: its settings and its input belong to pcxview, which
// reads the key. The one exception is at the start, before pcxview goes on: the view asks the
// terminal what it can draw and reads the answers (terminal_query.h). The view's signals (the end, a stop, a continue, a new size) are blocked
// except while it waits for the link, so that they act between two messages, never in the
// middle of an escape sequence: a stop gives the screen back first, a continue and a new
// size draw the picture again.
//
// libchafa (and terminfo's libtinfo) are loaded with dlopen when the view draws cells; a run
// without a terminal, or on one that draws pixels, never pays for them. Their headers give the types and signatures.
#include "platform/monitor/terminal_view.h"

#include <chafa.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host_common/raw_terminal.h"
#include "platform/host_common/whole_transfer.h"
#include "platform/monitor/byte_buffer.h"
#include "platform/monitor/shown_picture.h"
#include "platform/monitor/terminal_pixels.h"
#include "platform/monitor/terminal_query.h"

namespace {

#define CHAFA_FUNCTIONS(X)                                                                      \
  X(chafa_term_db_get_default) X(chafa_term_db_detect) X(chafa_term_info_have_seq)             \
  X(chafa_canvas_config_new) X(chafa_canvas_config_unref)                                      \
  X(chafa_canvas_config_set_geometry) X(chafa_canvas_config_set_cell_geometry)                 \
  X(chafa_canvas_config_set_canvas_mode) X(chafa_canvas_config_set_pixel_mode)                 \
  X(chafa_canvas_config_set_symbol_map) X(chafa_symbol_map_new) X(chafa_symbol_map_add_by_tags) \
  X(chafa_canvas_new) X(chafa_canvas_unref) X(chafa_canvas_draw_all_pixels) X(chafa_canvas_print)

struct ChafaLibrary {
#define CHAFA_POINTER(Name) decltype(&::Name) Name;
  CHAFA_FUNCTIONS(CHAFA_POINTER)
#undef CHAFA_POINTER
  // glib's, reached through libchafa; newer glib headers make a macro of it.
  char* (*g_string_free)(GString*, gboolean);
};
ChafaLibrary Chafa;
bool ChafaLoaded;

bool LoadChafa() {
  if (ChafaLoaded) return true;
  void* Library = dlopen("libchafa.so.0", RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) {
    fprintf(stderr, "pcxview: no terminal view: libchafa cannot be loaded (install the Debian package libchafa0)\n");
    return false;
  }
#define CHAFA_RESOLVE(Name)                                                     \
  Chafa.Name = reinterpret_cast<decltype(&::Name)>(dlsym(Library, #Name));      \
  if (Chafa.Name == nullptr) return false;
  CHAFA_FUNCTIONS(CHAFA_RESOLVE)
#undef CHAFA_RESOLVE
  Chafa.g_string_free = reinterpret_cast<char* (*)(GString*, gboolean)>(dlsym(Library, "g_string_free"));
  if (Chafa.g_string_free == nullptr) return false;
  ChafaLoaded = true;
  return true;
}

// The number of colours in the terminal's terminfo entry; 0 when it has none, -1 when
// terminfo does not know the terminal.
int TerminfoColours(int Fd) {
  void* Library = dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) return -1;
  using SetupTerm = int (*)(const char*, int, int*);
  using GetNumber = int (*)(const char*);
  const auto Setup = reinterpret_cast<SetupTerm>(dlsym(Library, "setupterm"));
  const auto Number = reinterpret_cast<GetNumber>(dlsym(Library, "tigetnum"));
  int Failure = 0;
  if (Setup == nullptr || Number == nullptr || Setup(nullptr, Fd, &Failure) != 0) return -1;
  const int Colours = Number("colors");
  return Colours < 0 ? 0 : Colours;
}

int TtyFd = -1;
volatile sig_atomic_t Showing;
ChafaTermInfo* TermInfo;
ChafaCanvasMode CanvasMode;
ChafaPixelMode PixelMode;
ChafaSymbolMap* Symbols;  // null: libchafa's own choice of block symbols
bool DacChanged, Dirty, DrawWhenIdle;
int DrawnColumns, DrawnRows;  // the terminal's size at the last drawing

// A terminal that answers nothing at all is taken, after this long, to draw no pixels.
const int AnswerWaitMilliseconds = 100;
TerminalGraphics Graphics;
TerminalPixels Pixels;  // NoPixels: libchafa's character cells
ByteBuffer Image;       // the image's escape sequence, built whole

uint8_t Colours[256][4];
uint8_t Rgba[FrameBytes][4];

const char EnterView[] = "\033[?1049h\033[?25l\033[2J";

// What the link delivered and the messages have not taken yet.
char Incoming[65536];
size_t Held, Taken;

// The view's signals, each noted by its handler and acted on by the link's wait.
const int ViewSignals[] = {SIGTERM, SIGTSTP, SIGCONT, SIGWINCH};
volatile sig_atomic_t Ended, StopAsked, Continued, Resized;
sigset_t WaitMask;  // the mask while the link is waited for: the view's signals let in

void OnViewSignal(int Signal) {
  switch (Signal) {
    case SIGTERM: Ended = 1; break;
    case SIGTSTP: StopAsked = 1; break;
    case SIGCONT: Continued = 1; break;
    default: Resized = 1; break;
  }
}

void TakeSignals() {
  sigset_t Blocked;
  sigemptyset(&Blocked);
  struct sigaction Action;
  memset(&Action, 0, sizeof Action);
  Action.sa_handler = OnViewSignal;
  sigfillset(&Action.sa_mask);
  for (int Signal : ViewSignals) {
    sigaction(Signal, &Action, nullptr);
    sigaddset(&Blocked, Signal);
  }
  sigprocmask(SIG_BLOCK, &Blocked, &WaitMask);
  for (int Signal : ViewSignals) sigdelset(&WaitMask, Signal);
}

void WriteTty(const char* Bytes, size_t Count) { WriteWhole(TtyFd, Bytes, Count); }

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
  // Images are the view's own, and only where the terminal's answers ask for them: libchafa
  // cannot be told to keep every pixel and colour.
  PixelMode = CHAFA_PIXEL_MODE_SYMBOLS;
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

// The drawing goes out in one write, so that the terminal never shows it half made.
ByteBuffer Cells;

void Put(const char* Bytes, size_t Count) { Append(Cells, Bytes, Count); }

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

struct winsize TerminalSize() {
  struct winsize Size;
  if (ioctl(TtyFd, TIOCGWINSZ, &Size) != 0 || Size.ws_col == 0 || Size.ws_row == 0) {
    Size.ws_col = 80;
    Size.ws_row = 24;
    Size.ws_xpixel = Size.ws_ypixel = 0;
  }
  return Size;
}

// The picture as one image of the terminal's pixels, written at once.
void DrawImage(const struct winsize& Size) {
  Clear(Image);
  if (Size.ws_col != DrawnColumns || Size.ws_row != DrawnRows) AppendText(Image, "\033[0m\033[2J");
  DrawnColumns = Size.ws_col;
  DrawnRows = Size.ws_row;
  if (AppendPicture(Image, Pixels, Graphics, Size, ShownFrame(), ShownDac())) WriteTty(Image.Bytes, Image.Length);
}

void Draw() {
  Dirty = DrawWhenIdle = false;
  const struct winsize Size = TerminalSize();
  if (Pixels != NoPixels) {
    DrawImage(Size);
    return;
  }
  if (DacChanged) {
    TakeDac();
    ConvertFrame(0, FrameBytes);
  }
  int Columns, Rows, CellWidth, CellHeight;
  FitArea(Size, &Columns, &Rows, &CellWidth, &CellHeight);
  const bool HalfBlocks = PixelMode == CHAFA_PIXEL_MODE_SYMBOLS && CanvasMode == CHAFA_CANVAS_MODE_TRUECOLOR &&
                          Symbols == nullptr;
  GString* Picture = HalfBlocks ? nullptr : ChafaPicture(Columns, Rows, CellWidth, CellHeight);

  Clear(Cells);
  if (Size.ws_col != DrawnColumns || Size.ws_row != DrawnRows) Put("\033[0m\033[2J", 8);
  DrawnColumns = Size.ws_col;
  DrawnRows = Size.ws_row;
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
  WriteTty(Cells.Bytes, Cells.Length);
}

void GiveScreenBack() {
  const char* Removal = PictureRemoval(Pixels);
  WriteTty(Removal, strlen(Removal));
  WriteTty(ScreenGivenBack, sizeof ScreenGivenBack - 1);
}

// The view on the screen once the terminal is this job's: from the background the job stops
// until it is brought to the foreground.
bool TakeScreen() {
  if (!AwaitForeground(TtyFd)) return false;
  WriteTty(EnterView, sizeof EnterView - 1);
  DrawnColumns = DrawnRows = 0;
  return true;
}

// Acts on the signals noted; false when the view is to end.
bool ActOnSignals() {
  if (Ended) return false;
  if (StopAsked) {
    StopAsked = 0;
    GiveScreenBack();
    Continued = 0;
    kill(getpid(), SIGSTOP);
    // Continued here (the SIGCONT is noted at the next wait).
  }
  if (Continued) {
    Continued = Resized = 0;
    if (!TakeScreen()) return false;
    Draw();
  }
  if (Resized) {
    Resized = 0;
    if (InForeground(TtyFd)) Draw();
  }
  return true;
}

// Waits until the link has something to read, drawing meanwhile what is due and acting on
// the view's signals; false when the view is to end.
bool AwaitLink(int Fd) {
  for (;;) {
    if (!ActOnSignals()) return false;
    struct pollfd Link = {Fd, POLLIN, 0};
    // A picture still arriving is drawn once it is complete, or once the link has been quiet
    // a moment; a key wait draws it as soon as nothing more is on its way.
    const int Quiet = !Dirty ? -1 : DrawWhenIdle ? 0 : 30;
    struct timespec Wait = {0, Quiet * 1000000L};
    const int Ready = ppoll(&Link, 1, Quiet < 0 ? nullptr : &Wait, &WaitMask);
    if (Ready > 0) return true;
    if (Ready == 0) Draw();
    else if (errno != EINTR) return false;
  }
}

}  // namespace

bool TerminalViewOpen() {
  if (!TerminalCanDraw()) return false;
  // /dev/tty is the controlling terminal, and opens only when there is one.
  TtyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (TtyFd < 0) return false;
  TakeSignals();
  // The question is asked once the terminal is this job's, and only once: later, pcxview
  // reads the terminal for its key.
  if (!AwaitForeground(TtyFd)) {
    close(TtyFd);
    TtyFd = -1;
    return false;
  }
  QueryTerminal(TtyFd, AnswerWaitMilliseconds, &Graphics);
  Pixels = ChoosePixels(Graphics, TerminalSize());
  if (Pixels == NoPixels) {
    if (!LoadChafa()) {
      close(TtyFd);
      TtyFd = -1;
      return false;
    }
    ChooseOutput();
  }
  if (!TakeScreen()) {
    close(TtyFd);
    TtyFd = -1;
    return false;
  }
  Showing = 1;
  return true;
}

void TerminalViewClose() {
  if (!Showing) return;
  Showing = 0;
  GiveScreenBack();
  close(TtyFd);
  TtyFd = -1;
}

void TerminalViewShowAll() {
  DacChanged = Dirty = true;
}

void TerminalViewDacWritten(uint8_t) { DacChanged = Dirty = true; }

void TerminalViewFrameWritten(uint16_t Offset, uint16_t Count) {
  if (!DacChanged) ConvertFrame(Offset, Count);
  Dirty = true;
}

bool TerminalViewReadKey(uint8_t* Key) {
  // The picture is complete now.
  DrawWhenIdle = true;
  // pcxview reads the key itself, unless one came while the terminal was being asked what
  // it can draw: that read took it. What else was typed goes, as after any key wait.
  if (Graphics.TypedKey < 0) return false;
  *Key = static_cast<uint8_t>(Graphics.TypedKey);
  Graphics.TypedKey = -1;
  if (InForeground(TtyFd)) tcflush(TtyFd, TCIFLUSH);
  return true;
}

bool TerminalViewReceive(int Fd, void* Bytes, size_t Count) {
  char* To = static_cast<char*>(Bytes);
  while (Count > 0) {
    if (Held == Taken) {
      if (!AwaitLink(Fd)) return false;
      const ssize_t Got = read(Fd, Incoming, sizeof Incoming);
      if (Got < 0 && errno == EINTR) continue;
      if (Got <= 0) return false;
      Held = static_cast<size_t>(Got);
      Taken = 0;
    }
    const size_t Piece = Count < Held - Taken ? Count : Held - Taken;
    memcpy(To, Incoming + Taken, Piece);
    Taken += Piece;
    To += Piece;
    Count -= Piece;
  }
  return true;
}
