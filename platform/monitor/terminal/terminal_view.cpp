// The terminal view's session on the controlling terminal (/dev/tty, so that a redirected
// stdout gets none of it): the alternate screen with the cursor hidden, taken when the job
// has the terminal and given back on every way out; the view's signals; the wait for the
// link, which draws when the link is quiet. What is drawn is an image of the terminal's own
// pixels where it says it draws them (kitty's graphics or sixel, terminal_pixels.h), else
// character cells (terminal_cells.h), fitted at 4:3 and centred.
//
// The view only writes to the terminal: its settings and its input belong to pcxview, which
// reads the key. The one exception is at the start, before pcxview goes on: the view asks the
// terminal what it can draw and reads the answers (terminal_query.h). The view's signals
// (the end, a stop, a continue, a new size) are blocked except while it waits for the link,
// so that they act between two messages, never in the middle of an escape sequence: a stop
// gives the screen back first, a continue and a new size draw the picture again.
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

#include "platform/host_common/confinement.h"
#include "platform/host_common/raw_terminal.h"
#include "platform/host_common/whole_transfer.h"
#include "platform/monitor/terminal/byte_buffer.h"
#include "platform/monitor/shown_picture.h"
#include "platform/monitor/terminal/terminal_cells.h"
#include "platform/monitor/terminal/terminal_output.h"
#include "platform/monitor/terminal/terminal_pixels.h"
#include "platform/monitor/terminal/terminal_query.h"
#include "platform/monitor/view.h"

namespace {

int TtyFd = -1;
volatile sig_atomic_t Showing;
bool Dirty, DrawWhenIdle;
int DrawnColumns, DrawnRows;  // the terminal's size at the last drawing

// A terminal that answers nothing at all is taken, after this long, to draw no pixels. Every
// terminal that draws them answers at once when idle, but one on a busy machine, or at the end
// of a slow link, can take a good part of a second, and then would get the cells.
const int AnswerWaitMilliseconds = 1000;
TerminalGraphics Graphics;
TerminalPixels Pixels;  // NoPixels: libchafa's character cells
ByteBuffer Image;       // the image's escape sequence, built whole

// The cursor saved (DECSC) for a terminal that ignores the alternate screen, which the end
// puts it back from (raw_terminal.h's ScreenGivenBack); and saved again on the alternate
// screen, where xterm keeps a cursor of its own, so that each drawing puts it back where the
// shell's was (CursorBack): xterm cuts its main screen to a smaller window around where the
// cursor is at the time, and the shell's rows above the prompt stay as they would without us.
const char EnterView[] = "\0337\033[?1049h\0337\033[?25l\033[2J";
const char CursorBack[] = "\0338";
// The view's screen cleared without a trace in a scrollback (raw_terminal.h's ScreenGivenBack).
const char ClearScreen[] = "\033[0m\033[2;1H\033[J\033[1;1H\033[2K";

// A picture whose header claims another shape than the frame's says so in the terminal's
// title, as the window's does: the title the terminal had is pushed on its stack of titles
// while the view has the screen (XTWINOPS 22 and 23), so the shell's comes back.
char TitleSet[600];  // empty for a picture of the frame's shape
const char TitlePop[] = "\033[23;2t";

// Only printable text goes into the title's string: a control character or a byte that is
// not UTF-8 in a file's name would end the string early and be taken as the terminal's.
void MakeTitleSet(const PictureNote& Picture) {
  TitleSet[0] = 0;
  if (ShapeIsFrame(Picture)) return;
  char Title[400];
  PictureTitle(Picture, Title, sizeof Title);
  size_t Length = static_cast<size_t>(snprintf(TitleSet, sizeof TitleSet, "\033[22;2t\033]2;"));
  const auto* In = reinterpret_cast<const unsigned char*>(Title);
  while (*In != 0 && Length + 8 < sizeof TitleSet) {
    int Follow = *In < 0x80 ? 0 : (*In & 0xE0) == 0xC0 ? 1 : (*In & 0xF0) == 0xE0 ? 2 : (*In & 0xF8) == 0xF0 ? 3 : -1;
    bool Printable = *In >= 0x20 && *In != 0x7F && Follow >= 0;
    for (int I = 1; Printable && I <= Follow; ++I) Printable = (In[I] & 0xC0) == 0x80;
    if (Printable && Follow == 1) Printable = *In > 0xC2 || (*In == 0xC2 && In[1] >= 0xA0);  // no C1 controls
    if (!Printable) {
      TitleSet[Length++] = '?';
      ++In;
      continue;
    }
    for (int I = 0; I <= Follow; ++I) TitleSet[Length++] = static_cast<char>(*In++);
  }
  memcpy(TitleSet + Length, "\033\\", 3);
}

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

void WriteTty(const char* Bytes, size_t Count) { WriteWithin(TtyFd, Bytes, Count, GiveBackMilliseconds); }

struct winsize TerminalSize() {
  struct winsize Size;
  if (ioctl(TtyFd, TIOCGWINSZ, &Size) != 0 || Size.ws_col == 0 || Size.ws_row == 0) {
    Size.ws_col = 80;
    Size.ws_row = 24;
    Size.ws_xpixel = Size.ws_ypixel = 0;
  }
  return Size;
}

// What ends a drawing cut short: the string terminator of a sixel image; of kitty's image
// the chunk's terminator and a last chunk; cells need nothing more than the cancel (CAN)
// that the screen's giving back begins with.
const char* Closer() {
  return Pixels == SixelPixels ? "\033\\" : Pixels == KittyPixels ? "\033\\\033_Gm=0,q=2;\033\\" : "\030";
}

// The picture as one image of the terminal's pixels.
void DrawImage(const struct winsize& Size) {
  AbandonSending();
  Clear(Image);
  if (Size.ws_col != DrawnColumns || Size.ws_row != DrawnRows) AppendText(Image, ClearScreen);
  DrawnColumns = Size.ws_col;
  DrawnRows = Size.ws_row;
  if (AppendPicture(Image, Pixels, Graphics, Size, ShownFrame(), ShownDac()) && AppendText(Image, CursorBack))
    StartSending(TtyFd, Image.Bytes, Image.Length, Closer());
}

// The drawing is made whole before it goes out, so that the terminal never shows half of it
// for want of the rest.
ByteBuffer Cells;

void Draw() {
  Dirty = DrawWhenIdle = false;
  const struct winsize Size = TerminalSize();
  if (Pixels != NoPixels) {
    DrawImage(Size);
    return;
  }
  AbandonSending();
  Clear(Cells);
  if (Size.ws_col != DrawnColumns || Size.ws_row != DrawnRows) AppendText(Cells, ClearScreen);
  DrawnColumns = Size.ws_col;
  DrawnRows = Size.ws_row;
  AppendCells(Cells, Size);
  AppendText(Cells, CursorBack);
  StartSending(TtyFd, Cells.Bytes, Cells.Length, Closer());
}

void GiveScreenBack() {
  ResumeOutput(TtyFd);
  AbandonSending();
  const char* Removal = PictureRemoval(Pixels);
  WriteTty(Removal, strlen(Removal));
  WriteTty(ScreenGivenBack, sizeof ScreenGivenBack - 1);
  if (TitleSet[0] != 0) WriteTty(TitlePop, sizeof TitlePop - 1);
}

// The view on the screen once the terminal is this job's: from the background the job stops
// until it is brought to the foreground.
bool TakeScreen() {
  if (!AwaitForeground(TtyFd)) return false;
  WriteTty(EnterView, sizeof EnterView - 1);
  if (TitleSet[0] != 0) WriteTty(TitleSet, strlen(TitleSet));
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
    // A drawing on its way goes on while the link is quiet and no signal comes.
    if (Sending()) {
      if (!SendSome(Fd, &WaitMask)) {
        struct pollfd Link = {Fd, POLLIN, 0};
        if (poll(&Link, 1, 0) > 0) return true;
      }
      continue;
    }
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

bool TerminalViewOpen(const PictureNote& Picture) {
  if (!TerminalCanDraw()) return false;
  MakeTitleSet(Picture);
  // /dev/tty is the controlling terminal, and opens only when there is one.
  TtyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (TtyFd < 0) return false;
  TakeSignals();
  // The question is asked once the terminal is this job's, and only once: later, pcxview
  // reads the terminal for its key. It is asked on the view's own screen, cleared before the
  // user's comes back: a terminal that shows a question it does not know (rxvt-unicode
  // prints kitty's) or takes it for another (st scrolls for XTSMGRAPHICS) does so there.
  if (!TakeScreen()) {
    close(TtyFd);
    TtyFd = -1;
    return false;
  }
  QueryTerminal(TtyFd, AnswerWaitMilliseconds, &Graphics);
  Pixels = ChoosePixels(Graphics, TerminalSize());
  if (Pixels == NoPixels && !CellsPrepare(TtyFd, Graphics.DirectColour)) {
    GiveScreenBack();
    close(TtyFd);
    TtyFd = -1;
    return false;
  }
  // What the questions showed goes now, not at the first drawing.
  WriteTty(ClearScreen, sizeof ClearScreen - 1);
  WriteTty(CursorBack, sizeof CursorBack - 1);
  Showing = 1;
  // The terminal open and asked, libchafa loaded where it draws: the terminal and the link
  // are all the view touches from here on.
  Confine(Confined::TerminalMonitor);
  return true;
}

void TerminalViewClose() {
  if (!Showing) return;
  Showing = 0;
  GiveScreenBack();
  // pcxview gives the settings back after its key wait; this is for a run that ends sooner.
  if (Graphics.LeftQuiet && InForeground(TtyFd)) tcsetattr(TtyFd, TCSANOW, &Graphics.Before);
  close(TtyFd);
  TtyFd = -1;
}

void TerminalViewShowAll() {
  CellsDacChanged();
  Dirty = true;
}

void TerminalViewDacWritten(uint8_t) {
  CellsDacChanged();
  Dirty = true;
}

void TerminalViewFrameWritten(uint16_t Offset, uint16_t Count) {
  CellsFrameWritten(Offset, Count);
  Dirty = true;
}

KeyAnswer TerminalViewReadKey(uint8_t* Key) {
  // The picture is complete now.
  DrawWhenIdle = true;
  // pcxview reads the key itself, unless one came while the terminal was being asked what
  // it can draw: that read took it. What else was typed goes, as after any key wait.
  if (Graphics.TypedKey < 0) {
    *Key = Graphics.LeftQuiet ? AnswersOnTheirWay : 0;
    return KeyForConsole;
  }
  *Key = static_cast<uint8_t>(Graphics.TypedKey);
  Graphics.TypedKey = -1;
  if (InForeground(TtyFd)) tcflush(TtyFd, TCIFLUSH);
  // Answers that come after the key are pcxview's to read off, as after any key wait.
  return Graphics.LeftQuiet ? KeyTakenBeforeAnswers : KeyTaken;
}

}  // namespace

const View TerminalView = {OpenedTerminal,         TerminalViewOpen,          TerminalViewClose,
                           TerminalViewShowAll,    TerminalViewDacWritten,    TerminalViewFrameWritten,
                           AwaitLink,              TerminalViewReadKey};
