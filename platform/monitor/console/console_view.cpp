// The console view: on a Linux virtual console, the whole screen in graphics, as the VGA took
// it. The console is put in graphics mode, so that the kernel draws no text over the picture,
// and the screen's CRTC shows a buffer of our own at the mode the console already has
// (console_screen.h), the picture in it at 4:3, centred, black around (picture_fit.h), each
// frame pixel in its DAC colour as the link last delivered it.
//
// The view writes nothing to the console and asks it nothing: pcxview reads the key there, in
// raw mode, as beside the terminal view. A switch to another console is the view's to allow
// (virtual_console.h): the screen goes back to the console's own framebuffer and the device's
// master is dropped; on the way back both are taken again. Its signals are blocked except
// while the view waits for the link, so that a switch acts between two messages.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host_common/confinement.h"
#include "platform/host_common/monitor_link.h"
#include "platform/host_common/raw_terminal.h"
#include "platform/monitor/console/console_screen.h"
#include "platform/monitor/console/virtual_console.h"
#include "platform/monitor/picture_fit.h"
#include "platform/monitor/shown_picture.h"
#include "platform/monitor/view.h"

namespace {

int ConsoleFd = -1;
volatile sig_atomic_t Showing;
ScreenBuffer Screen;

// Where the picture goes, and which frame row and column each of its rows and columns shows.
int Left, Top;
ImageSize Image;
uint16_t RowOf[4320], ColumnOf[7680];
uint32_t Colours[256];
// What has to be drawn again: the frame's rows From up to To, or all of them for the DAC.
int DirtyFrom = FrameHeight, DirtyTo;
bool ColoursDirty;

const int ReleaseSignal = SIGUSR1, AcquireSignal = SIGUSR2;
volatile sig_atomic_t ReleaseAsked, Acquired;
sigset_t WaitMask;  // while the link is waited for: the switches let in
bool Released;      // another console is on the screen

void OnSwitch(int Signal) {
  if (Signal == ReleaseSignal) ReleaseAsked = 1;
  else Acquired = 1;
}

void TakeSignals() {
  struct sigaction Action;
  memset(&Action, 0, sizeof Action);
  Action.sa_handler = OnSwitch;
  sigfillset(&Action.sa_mask);
  sigset_t Blocked;
  sigemptyset(&Blocked);
  const int Signals[] = {ReleaseSignal, AcquireSignal};
  for (int Signal : Signals) {
    sigaction(Signal, &Action, nullptr);
    sigaddset(&Blocked, Signal);
  }
  sigprocmask(SIG_BLOCK, &Blocked, &WaitMask);
  sigdelset(&WaitMask, ReleaseSignal);
  sigdelset(&WaitMask, AcquireSignal);
}

void Place() {
  Image = FitImage(ImageSize{Screen.Width, Screen.Height}, ImageSize{0, 0});
  if (Image.Width > Screen.Width) Image.Width = Screen.Width;
  if (Image.Height > Screen.Height) Image.Height = Screen.Height;
  Left = (Screen.Width - Image.Width) / 2;
  Top = (Screen.Height - Image.Height) / 2;
  NearestMap(FrameWidth, Image.Width, ColumnOf);
  NearestMap(FrameHeight, Image.Height, RowOf);
}

void TakeColours() {
  const DacEntry* Dac = ShownDac();
  for (int I = 0; I < 256; ++I)
    Colours[I] = static_cast<uint32_t>(DacTo8Bit(Dac[I].Red)) << 16 |
                 static_cast<uint32_t>(DacTo8Bit(Dac[I].Green)) << 8 | DacTo8Bit(Dac[I].Blue);
}

// The image rows that show frame rows From up to To. Each row is made once in memory and
// copied to the screen's buffer as often as it is repeated there: that buffer is slow to read.
void DrawRows(int From, int To) {
  static uint32_t Row[7680];
  const uint8_t* Frame = ShownFrame();
  int Made = -1, First = -1, Last = -1;
  for (int Y = 0; Y < Image.Height; ++Y) {
    const int Source = RowOf[Y];
    if (Source < From || Source >= To) continue;
    if (First < 0) First = Y;
    Last = Y;
    if (Source != Made) {
      const uint8_t* Indices = Frame + Source * FrameWidth;
      for (int X = 0; X < Image.Width; ++X) Row[X] = Colours[Indices[ColumnOf[X]]];
      Made = Source;
    }
    memcpy(Screen.Pixels + static_cast<size_t>(Top + Y) * Screen.Stride + Left, Row,
           static_cast<size_t>(Image.Width) * sizeof Row[0]);
  }
  if (First >= 0) BufferChanged(Top + First, Top + Last + 1);
}

void Draw() {
  if (ColoursDirty) {
    TakeColours();
    DirtyFrom = 0;
    DirtyTo = FrameHeight;
    ColoursDirty = false;
  }
  if (DirtyFrom < DirtyTo) DrawRows(DirtyFrom, DirtyTo);
  DirtyFrom = FrameHeight;
  DirtyTo = 0;
}

void ActOnSwitches() {
  if (ReleaseAsked) {
    ReleaseAsked = 0;
    ReleaseScreen();
    Released = true;
    AllowRelease(ConsoleFd);
  }
  if (Acquired) {
    Acquired = 0;
    AcknowledgeAcquire(ConsoleFd);
    if (Released && RetakeScreen()) Released = false;
  }
}

bool DrawingDue() { return ColoursDirty || DirtyFrom < DirtyTo; }

// Draws what is due once the link has nothing more at once (a picture arriving is drawn
// whole, not once for each of its pieces: its palette first and its rows after), then waits
// for the link, acting on switches meanwhile.
bool ConsoleAwaitLink(int Fd) {
  for (;;) {
    ActOnSwitches();
    struct pollfd Link = {Fd, POLLIN, 0};
    if (DrawingDue()) {
      if (poll(&Link, 1, 0) > 0) return true;
      Draw();
    }
    const int Ready = ppoll(&Link, 1, nullptr, &WaitMask);
    if (Ready > 0) return true;
    if (Ready < 0 && errno != EINTR) return false;
  }
}

// Chosen by name (PCXVIEW_VIEW=console), the view says why it does not open even where the
// terminal is no virtual console, and opens beside a display that is named.
bool Chosen() {
  const char* Wanted = getenv("PCXVIEW_VIEW");
  return Wanted != nullptr && strcmp(Wanted, "console") == 0;
}

// On the virtual console that is on the screen, and in the foreground there; false, said
// when chosen, where not.
bool OnShownConsole() {
  const char* Why = !IsTextConsole(ConsoleFd)  ? "the terminal is no Linux virtual console in text mode"
                    : !InForeground(ConsoleFd) ? "pcxview runs in the background of its console"
                    : !IsShownConsole(ConsoleFd) ? "its console is not the one on the screen"
                                                 : nullptr;
  if (Why != nullptr && Chosen()) fprintf(stderr, "pcxview: not on the whole console: %s\n", Why);
  return Why == nullptr;
}

bool ConsoleViewOpen(const PictureNote&) {
  if (DisplayNamed() && !Chosen()) return false;
  ConsoleFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ConsoleFd < 0) {
    if (Chosen()) fprintf(stderr, "pcxview: not on the whole console: pcxview has no controlling terminal\n");
    return false;
  }
  // Elsewhere the terminal view draws (a terminal emulator's window, SSH) without a word.
  if (!OnShownConsole() || !OpenScreen(&Screen)) {
    close(ConsoleFd);
    ConsoleFd = -1;
    return false;
  }
  Place();
  TakeSignals();
  Showing = 1;
  if (!TakeSwitches(ConsoleFd, ReleaseSignal, AcquireSignal) || !EnterGraphics(ConsoleFd) || !ShowBuffer()) {
    Showing = 0;
    CloseScreen();
    GiveConsoleBack(ConsoleFd);
    close(ConsoleFd);
    ConsoleFd = -1;
    return false;
  }
  // What was typed before the picture showed is no key for it: the Enter that started the
  // run, repeated by a key held a moment too long, would end the wait at once.
  tcflush(ConsoleFd, TCIFLUSH);
  // The console and its screen held: they and the link are all the view touches from here.
  Confine(Confined::ConsoleMonitor);
  return true;
}

void ConsoleViewClose() {
  if (!Showing) return;
  Showing = 0;
  CloseScreen();
  GiveConsoleBack(ConsoleFd);
  close(ConsoleFd);
  ConsoleFd = -1;
}

void ConsoleViewShowAll() {
  ColoursDirty = true;
}

void ConsoleViewDacWritten(uint8_t) { ColoursDirty = true; }

void ConsoleViewFrameWritten(uint16_t Offset, uint16_t Count) {
  const int From = Offset / FrameWidth;
  int To = (Offset + Count + FrameWidth - 1) / FrameWidth;
  if (To > static_cast<int>(FrameHeight)) To = FrameHeight;
  if (From < DirtyFrom) DirtyFrom = From;
  if (To > DirtyTo) DirtyTo = To;
}

// pcxview reads the key on the console itself.
KeyAnswer ConsoleViewReadKey(uint8_t* Key) {
  *Key = 0;
  return KeyForConsole;
}

}  // namespace

const View ConsoleView = {OpenedConsole,         ConsoleViewOpen,         ConsoleViewClose,
                          ConsoleViewShowAll,    ConsoleViewDacWritten,   ConsoleViewFrameWritten,
                          ConsoleAwaitLink,      ConsoleViewReadKey};
