// The terminal view: the frame drawn on the controlling terminal (/dev/tty, so that a
// redirected stdout gets none of it), fitted to the terminal at 4:3, on the alternate screen
// with the cursor hidden. libchafa turns the pixels into the best the terminal understands:
// kitty, iTerm2 or sixel images, else true-colour (or 256-colour) character cells.
//
// libchafa is loaded with dlopen when the view opens; a run without a terminal never pays
// for it. Its headers give the types and the functions' signatures.
#include "platform/monitor/terminal_view.h"

#include <chafa.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host_common/raw_terminal.h"
#include "platform/monitor/shown_picture.h"

namespace {

#define CHAFA_FUNCTIONS(X)                                                                      \
  X(chafa_term_db_get_default) X(chafa_term_db_detect) X(chafa_term_info_have_seq)             \
  X(chafa_term_info_unref) X(chafa_canvas_config_new) X(chafa_canvas_config_unref)             \
  X(chafa_canvas_config_set_geometry) X(chafa_canvas_config_set_cell_geometry)                 \
  X(chafa_canvas_config_set_canvas_mode) X(chafa_canvas_config_set_pixel_mode)                 \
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

int TtyFd = -1;
volatile sig_atomic_t Showing;
RawTerminal Tty = {-1, {}, 0};
ChafaTermInfo* TermInfo;
ChafaCanvasMode CanvasMode;
ChafaPixelMode PixelMode;
bool DacChanged, StdinEnded;
int DrawnColumns, DrawnRows;  // the terminal's size at the last drawing

uint8_t Colours[256][4];
uint8_t Rgba[FrameBytes][4];

const char EnterView[] = "\033[?1049h\033[?25l\033[2J";
// Kitty keeps its images apart from the text: they are deleted by name.
const char KittyDeleteImages[] = "\033_Ga=d\033\\";
const char LeaveView[] = "\033[0m\033[?25h\033[?1049l";

void WriteTty(const char* Bytes, size_t Count) {
  while (Count > 0) {
    const ssize_t N = write(TtyFd, Bytes, Count);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return;
    Bytes += N;
    Count -= static_cast<size_t>(N);
  }
}

void TakeDac() {
  const DacEntry* Dac = ShownDac();
  for (unsigned I = 0; I < 256; ++I) {
    Colours[I][0] = DacTo8Bit(Dac[I].Red);
    Colours[I][1] = DacTo8Bit(Dac[I].Green);
    Colours[I][2] = DacTo8Bit(Dac[I].Blue);
    Colours[I][3] = 255;
  }
  DacChanged = false;
}

void ConvertFrame(unsigned From, unsigned Count) {
  const uint8_t* Frame = ShownFrame();
  for (unsigned I = From; I < From + Count; ++I) memcpy(Rgba[I], Colours[Frame[I]], 4);
}

void ChooseOutput() {
  // The environment, looked up now: a reference to environ from here would cost every run a
  // relocation at start-up.
  char*** Environment = static_cast<char***>(dlsym(RTLD_DEFAULT, "environ"));
  static char* NoEnvironment[1] = {nullptr};
  ChafaTermDb* Db = Chafa.chafa_term_db_get_default();
  TermInfo = Chafa.chafa_term_db_detect(Db, Environment ? *Environment : NoEnvironment);
  const char* ColourTerm = getenv("COLORTERM");
  const bool Direct = Chafa.chafa_term_info_have_seq(TermInfo, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT) ||
                      (ColourTerm && (strcmp(ColourTerm, "truecolor") == 0 || strcmp(ColourTerm, "24bit") == 0));
  CanvasMode = Direct ? CHAFA_CANVAS_MODE_TRUECOLOR
             : Chafa.chafa_term_info_have_seq(TermInfo, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256) ? CHAFA_CANVAS_MODE_INDEXED_240
             : CHAFA_CANVAS_MODE_INDEXED_16;
  if (Chafa.chafa_term_info_have_seq(TermInfo, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
    PixelMode = CHAFA_PIXEL_MODE_KITTY;
  else if (Chafa.chafa_term_info_have_seq(TermInfo, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
    PixelMode = CHAFA_PIXEL_MODE_ITERM2;
  else if (Chafa.chafa_term_info_have_seq(TermInfo, CHAFA_TERM_SEQ_BEGIN_SIXELS))
    PixelMode = CHAFA_PIXEL_MODE_SIXELS;
  else
    PixelMode = CHAFA_PIXEL_MODE_SYMBOLS;
}

// The largest area of whole cells that shows the frame at 4:3. Without the cell size in
// pixels from the terminal, a cell is taken to be twice as tall as wide.
void FitArea(const struct winsize& Size, int* Columns, int* Rows, int* CellWidth, int* CellHeight) {
  *CellWidth = Size.ws_xpixel > 0 && Size.ws_col > 0 ? Size.ws_xpixel / Size.ws_col : 10;
  *CellHeight = Size.ws_ypixel > 0 && Size.ws_row > 0 ? Size.ws_ypixel / Size.ws_row : 20;
  // An image touching the last row would scroll the screen.
  const int Usable = PixelMode == CHAFA_PIXEL_MODE_SYMBOLS ? Size.ws_row : Size.ws_row - 1;
  int Width = Size.ws_col;
  int Height = Width * *CellWidth * 3 / (4 * *CellHeight);
  if (Height > Usable) {
    Height = Usable;
    Width = Height * *CellHeight * 4 / (3 * *CellWidth);
  }
  *Columns = Width < 1 ? 1 : Width;
  *Rows = Height < 1 ? 1 : Height;
}

void PutCursor(char* Buffer, size_t Size, int Row, int Column, size_t* Length) {
  *Length = static_cast<size_t>(snprintf(Buffer, Size, "\033[%d;%dH", Row + 1, Column + 1));
}

void Draw() {
  if (DacChanged) {
    TakeDac();
    ConvertFrame(0, FrameBytes);
  }
  struct winsize Size;
  if (ioctl(TtyFd, TIOCGWINSZ, &Size) != 0 || Size.ws_col == 0 || Size.ws_row == 0) {
    Size.ws_col = 80;
    Size.ws_row = 24;
    Size.ws_xpixel = Size.ws_ypixel = 0;
  }
  int Columns, Rows, CellWidth, CellHeight;
  FitArea(Size, &Columns, &Rows, &CellWidth, &CellHeight);

  ChafaCanvasConfig* Config = Chafa.chafa_canvas_config_new();
  Chafa.chafa_canvas_config_set_geometry(Config, Columns, Rows);
  Chafa.chafa_canvas_config_set_cell_geometry(Config, CellWidth, CellHeight);
  Chafa.chafa_canvas_config_set_canvas_mode(Config, CanvasMode);
  Chafa.chafa_canvas_config_set_pixel_mode(Config, PixelMode);
  ChafaCanvas* Canvas = Chafa.chafa_canvas_new(Config);
  Chafa.chafa_canvas_draw_all_pixels(Canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, &Rgba[0][0], FrameWidth,
                                     FrameHeight, FrameWidth * 4);
  GString* Picture = Chafa.chafa_canvas_print(Canvas, TermInfo);
  Chafa.chafa_canvas_unref(Canvas);
  Chafa.chafa_canvas_config_unref(Config);

  // A break in the middle of an escape sequence would leave the terminal half-told; it waits
  // until the picture is out.
  sigset_t Breaks, Before;
  sigemptyset(&Breaks);
  sigaddset(&Breaks, SIGINT);
  sigaddset(&Breaks, SIGTERM);
  sigaddset(&Breaks, SIGHUP);
  sigprocmask(SIG_BLOCK, &Breaks, &Before);
  if (Size.ws_col != DrawnColumns || Size.ws_row != DrawnRows) WriteTty("\033[0m\033[2J", 8);
  DrawnColumns = Size.ws_col;
  DrawnRows = Size.ws_row;
  const int Left = (Size.ws_col - Columns) / 2, Top = (Size.ws_row - Rows) / 2;
  char Move[32];
  size_t MoveLength;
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
    PutCursor(Move, sizeof Move, Top + Row++, Left, &MoveLength);
    WriteTty(Move, MoveLength);
    WriteTty(Line, static_cast<size_t>(Next - Line));
    Line = Next + 1;
  }
  WriteTty("\033[0m", 4);
  sigprocmask(SIG_SETMASK, &Before, nullptr);
  Chafa.g_string_free(Picture, TRUE);
}

int ReadByte(int Fd) {
  uint8_t Byte;
  for (;;) {
    const ssize_t N = read(Fd, &Byte, 1);
    if (N == 1) return Byte;
    if (N < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

bool TerminalViewOpen() {
  // /dev/tty is the controlling terminal, and opens only when there is one.
  TtyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (TtyFd < 0) return false;
  if (!LoadChafa()) {
    close(TtyFd);
    TtyFd = -1;
    return false;
  }
  ChooseOutput();
  DrawnColumns = DrawnRows = 0;
  Showing = 1;
  WriteTty(EnterView, sizeof EnterView - 1);
  return true;
}

void TerminalViewClose() {
  if (!Showing) return;
  Showing = 0;
  LeaveRaw(Tty);
  if (PixelMode == CHAFA_PIXEL_MODE_KITTY) WriteTty(KittyDeleteImages, sizeof KittyDeleteImages - 1);
  WriteTty(LeaveView, sizeof LeaveView - 1);
  // What was typed at the picture is not meant for the shell.
  tcflush(TtyFd, TCIFLUSH);
  close(TtyFd);
  TtyFd = -1;
}

void TerminalViewShowAll() {
  DacChanged = true;
  Draw();
}

void TerminalViewDacWritten(uint8_t Index) {
  DacChanged = true;
  if (Index == 255) Draw();
}

void TerminalViewFrameWritten(uint16_t Offset, uint16_t Count) {
  if (!DacChanged) ConvertFrame(Offset, Count);
  Draw();
}

bool TerminalViewReadKey(uint8_t* Key) {
  if (DacChanged) Draw();
  if (isatty(0)) return false;
  // Stdin redirected: its next byte ends the wait as it would without a view, and its end
  // leaves the wait to the terminal, where the user sees the picture.
  Tty.Fd = TtyFd;
  EnterRaw(Tty);
  int Byte = -1;
  for (;;) {
    struct pollfd Inputs[2] = {{TtyFd, POLLIN, 0}, {0, POLLIN, 0}};
    const int Ready = poll(Inputs, StdinEnded ? 1 : 2, -1);
    if (Ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!StdinEnded && (Inputs[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      Byte = ReadByte(0);
      if (Byte >= 0) break;
      StdinEnded = true;
      continue;
    }
    if (Inputs[0].revents & POLLIN) {
      Byte = ReadByte(TtyFd);
      // A cursor or function key arrives as ESC [ or ESC O and more: DOS gives 0 for it.
      struct pollfd More = {TtyFd, POLLIN, 0};
      if (Byte == 0x1B && poll(&More, 1, 25) > 0) {
        const int Next = ReadByte(TtyFd);
        if (Next == '[' || Next == 'O') Byte = 0;
      }
      break;
    }
    if (Inputs[0].revents & (POLLHUP | POLLERR)) break;  // the terminal is gone
  }
  LeaveRaw(Tty);
  *Key = Byte < 0 ? 0 : static_cast<uint8_t>(Byte);
  return true;
}
