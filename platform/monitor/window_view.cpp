// The window view: the picture in a window of the X display and the window's life: its
// title, its size and full screen, its events and keys, its screenshots. What is drawn in it
// is the window's image (window_image.h).
//
// Plain Xlib, loaded when the window opens (x_libraries.h): a picture of 64,000 pixels needs
// no GL context and no toolkit, and the window is up in a few milliseconds. The window is
// drawn when the link from the program has nothing more to deliver, so that a frame written
// in bands is scaled once, not once a band.
#include "platform/monitor/view.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/host_common/confinement.h"
#include "platform/host_common/monitor_link.h"
#include "platform/monitor/bounded_open.h"
#include "platform/monitor/link_reader.h"
#include "platform/monitor/shown_picture.h"
#include "platform/monitor/window_desktop.h"
#include "platform/monitor/window_image.h"
#include "platform/monitor/window_keys.h"
#include "platform/monitor/window_screen.h"
#include "platform/monitor/window_screenshot.h"
#include "platform/monitor/x_libraries.h"

namespace {

Display* X;
Window TheWindow;
Visual* TheVisual;
int WindowDepth;
GC Gc;
// The atoms the window uses, asked for in one round trip.
enum { WmProtocols, WmDeleteWindow, NetWmState, NetWmStateFullscreen, NetWorkarea, NetSupportingWmCheck, AtomCount };
const char* const AtomNames[AtomCount] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_STATE",
                                          "_NET_WM_STATE_FULLSCREEN", "_NET_WORKAREA", "_NET_SUPPORTING_WM_CHECK"};
Atom Atoms[AtomCount];
// What the desktop reads (window_desktop.h), asked for with them.
Atom DesktopAtoms[DesktopAtomCount];
char Title[400];
bool Fullscreen;
int SavedWidth, SavedHeight;  // the size before full screen
int WindowWidth, WindowHeight;

bool DacChanged = true, NeedsDrawing;
double TitleRestoreAt;  // when a message in the title gives way to the title again

// The display gone (the server ended, the connection cut, the client killed): the wait
// ends as when the window is closed. Xlib ends the process if this returns.
int DisplayLost(Display*) {
  // A window given up while it opened: its thread ends quietly, the monitor goes on.
  if (OpenAbandoned()) pthread_exit(nullptr);
  static const char Line[] = "pcxview: the X display went away\n";
  if (write(2, Line, sizeof Line - 1) < 0) {
  }
  _exit(0);
}

const int AspectWidth = 320, AspectHeight = 240;  // 4:3, pixels 1.2 tall

double Seconds() {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<double>(Now.tv_sec) + Now.tv_nsec / 1e9;
}

void ShowTitle(const char* Text) { DesktopTitle(X, TheWindow, DesktopAtoms, Text); }

// A TrueColor visual of 15 bits or more: the screen's own when it is one.
bool PickVisual() {
  const int Screen = DefaultScreen(X);
  Visual* Default = DefaultVisual(X, Screen);
  if (Default->c_class == TrueColor && DefaultDepth(X, Screen) >= 15) {
    TheVisual = Default;
    WindowDepth = DefaultDepth(X, Screen);
    return true;
  }
  static const int Depths[] = {24, 32, 16, 15};
  for (int Wanted : Depths) {
    XVisualInfo Info;
    if (Xl.XMatchVisualInfo(X, Screen, Wanted, TrueColor, &Info)) {
      TheVisual = Info.visual;
      WindowDepth = Info.depth;
      return true;
    }
  }
  fprintf(stderr, "pcxview: no window: the X screen has %d-bit colour and no true-colour visual\n",
          DefaultDepth(X, Screen));
  return false;
}

void Draw() {
  NeedsDrawing = DacChanged = false;
  ImageDraw(WindowWidth, WindowHeight);
}

// Full screen by the window manager's convention; back at the size it had when that still
// fits the screen (which may have shrunk meanwhile), else at the default size, on the screen.
void ToggleFullscreen() {
  Fullscreen = !Fullscreen;
  if (Fullscreen) {
    SavedWidth = WindowWidth;
    SavedHeight = WindowHeight;
  }
  XEvent Event = {};
  Event.xclient.type = ClientMessage;
  Event.xclient.window = TheWindow;
  Event.xclient.message_type = Atoms[NetWmState];
  Event.xclient.format = 32;
  Event.xclient.data.l[0] = Fullscreen ? 1 : 0;  // add, remove
  Event.xclient.data.l[1] = static_cast<long>(Atoms[NetWmStateFullscreen]);
  Event.xclient.data.l[3] = 1;  // from an application
  Xl.XSendEvent(X, DefaultRootWindow(X), False, SubstructureRedirectMask | SubstructureNotifyMask, &Event);
  if (!Fullscreen) {
    int UsableWidth, UsableHeight, Width = SavedWidth, Height = SavedHeight;
    ScreenUsableArea(X, Atoms[NetWorkarea], &UsableWidth, &UsableHeight);
    if (Width > UsableWidth || Height > UsableHeight) ScreenDefaultSize(UsableWidth, UsableHeight, &Width, &Height);
    Xl.XMoveResizeWindow(X, TheWindow, (UsableWidth - Width) / 2, (UsableHeight - Height) / 2,
                         static_cast<unsigned>(Width), static_cast<unsigned>(Height));
  }
  Xl.XFlush(X);
}

// A message in the title for a few seconds, and the same on stderr.
void SayInTitle(const char* Message) {
  fprintf(stderr, "pcxview: %s\n", Message);
  char Text[sizeof Title + 256];
  snprintf(Text, sizeof Text, "%s: %s", Title, Message);
  ShowTitle(Text);
  Xl.XFlush(X);
  TitleRestoreAt = Seconds() + 4;
}


enum EventOutcome { KeepWaiting, WaitOver };

// One event of the window; a key or the window's end gives WaitOver and the key.
EventOutcome Handle(XEvent& Event, uint8_t* Key) {
  static bool Held[256];  // keys down, so that a held key's repeats are told apart
  switch (Event.type) {
    case Expose:
      if (Event.xexpose.count == 0) NeedsDrawing = true;
      break;
    case ConfigureNotify:
      if (Event.xconfigure.width != WindowWidth || Event.xconfigure.height != WindowHeight) {
        WindowWidth = Event.xconfigure.width;
        WindowHeight = Event.xconfigure.height;
        NeedsDrawing = true;
      }
      break;
    case ClientMessage:
      if (DesktopPinged(X, DesktopAtoms, Atoms[WmProtocols], Event)) break;
      if (Event.xclient.message_type == Atoms[WmProtocols] &&
          static_cast<Atom>(Event.xclient.data.l[0]) == Atoms[WmDeleteWindow]) {
        *Key = 0;
        return WaitOver;
      }
      break;
    case DestroyNotify:  // by another client
      if (Event.xdestroywindow.window == TheWindow) {
        TheWindow = 0;
        *Key = 0;
        return WaitOver;
      }
      break;
    case KeyRelease:
      Held[Event.xkey.keycode & 0xFF] = false;
      break;
    case KeyPress: {
      XKeyEvent& Pressed = Event.xkey;
      const bool Repeat = Held[Pressed.keycode & 0xFF];
      Held[Pressed.keycode & 0xFF] = true;
      KeySym Symbol = NoSymbol;
      char Text[8];
      Xl.XLookupString(&Pressed, Text, sizeof Text, &Symbol, nullptr);
      // The window's own keys, kept from the program as a DOS emulator keeps them.
      if ((Symbol == XK_Return || Symbol == XK_KP_Enter) && (Pressed.state & Mod1Mask)) {
        // Without a window manager there is no full screen to ask for: said, not done.
        if (!Repeat && (Fullscreen || ScreenHasWindowManager(X, Atoms[NetSupportingWmCheck])))
          ToggleFullscreen();
        else if (!Repeat)
          SayInTitle("no full screen: no window manager on this display offers it");
        break;
      }
      if (Symbol == XK_F5 && (Pressed.state & ControlMask)) {
        char Failure[200];
        if (!Repeat && !SaveScreenshot(Failure, sizeof Failure)) SayInTitle(Failure);
        break;
      }
      const int Code = DosKeyOf(&Pressed);
      if (Code >= 0) {
        *Key = static_cast<uint8_t>(Code);
        return WaitOver;
      }
      break;
    }
    default:
      break;
  }
  return KeepWaiting;
}

void WindowClose();

// The connection and the window, in the bounded opening's thread (bounded_open.h).
bool OpenWindowNow() {
  X = Xl.XOpenDisplay(nullptr);
  if (X == nullptr) {
    const char* Name = getenv("DISPLAY");
    if (Name != nullptr && Name[0] != 0)
      fprintf(stderr, "pcxview: no window: the X display %s cannot be opened\n", Name);
    else  // a Wayland desktop without its X server
      fprintf(stderr, "pcxview: no window: DISPLAY is not set (the window needs an X server, on Wayland Xwayland)\n");
    return false;
  }
  OpenStageDone();
  XFailed = false;
  Xl.XSetErrorHandler(RememberXError);  // a request that fails is no reason to end
  Xl.XSetIOErrorHandler(DisplayLost);
  if (!PickVisual()) {
    WindowClose();
    return false;
  }
  const char* Names[AtomCount + DesktopAtomCount];
  Atom Both[AtomCount + DesktopAtomCount];
  memcpy(Names, AtomNames, sizeof AtomNames);
  memcpy(Names + AtomCount, DesktopAtomNames, sizeof DesktopAtomNames);
  Xl.XInternAtoms(X, const_cast<char**>(Names), AtomCount + DesktopAtomCount, False, Both);
  memcpy(Atoms, Both, sizeof Atoms);
  memcpy(DesktopAtoms, Both + AtomCount, sizeof DesktopAtoms);
  int Width, Height, UsableWidth, UsableHeight;
  ScreenUsableArea(X, Atoms[NetWorkarea], &UsableWidth, &UsableHeight);
  ScreenDefaultSize(UsableWidth, UsableHeight, &Width, &Height);
  XSetWindowAttributes Attributes = {};
  Attributes.background_pixel = 0;  // black, in every true-colour visual
  Attributes.border_pixel = 0;
  Attributes.colormap = Xl.XCreateColormap(X, DefaultRootWindow(X), TheVisual, AllocNone);
  Attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask;
  const int Left = (UsableWidth - Width) / 2, Top = (UsableHeight - Height) / 2;
  TheWindow = Xl.XCreateWindow(X, DefaultRootWindow(X), Left, Top, static_cast<unsigned>(Width),
                               static_cast<unsigned>(Height), 0, WindowDepth, InputOutput, TheVisual,
                               CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &Attributes);
  WindowWidth = Width;
  WindowHeight = Height;
  Atom Protocols[] = {Atoms[WmDeleteWindow], DesktopAtoms[DesktopNetWmPing]};
  Xl.XSetWMProtocols(X, TheWindow, Protocols, 2);
  ShowTitle(Title);
  DesktopProperties(X, TheWindow, DesktopAtoms);
  XClassHint Class = {const_cast<char*>("pcxview"), const_cast<char*>("pcxview")};
  Xl.XSetClassHint(X, TheWindow, &Class);
  XSizeHints Hints = {};
  Hints.flags = PPosition | PSize;
  Hints.x = Left;
  Hints.y = Top;
  Hints.width = Width;
  Hints.height = Height;
  Xl.XSetWMNormalHints(X, TheWindow, &Hints);
  Gc = Xl.XCreateGC(X, TheWindow, 0, nullptr);
  ImageFor(X, TheWindow, TheVisual, WindowDepth, Gc);
  Xl.XMapWindow(X, TheWindow);
  // One round trip: a window the server refused would otherwise wait unseen for ever.
  Xl.XSync(X, False);
  if (XFailed) {
    fprintf(stderr, "pcxview: no window: the X server refused to make it\n");
    WindowClose();
    return false;
  }
  return true;
}

bool WindowOpen(const PictureNote& Picture) {
  if (!DisplayNamed() || !LoadX()) return false;
  DesktopMakeTitle(Picture, Title, sizeof Title);
  const OpenOutcome Outcome = OpenWithinBound(OpenWindowNow, WindowClose);
  if (Outcome == OpenedInTime) {
    // Connected and the window made: from here on the display's connection, the link and the
    // screenshots in the current folder are all the monitor touches.
    Confine(Confined::WindowMonitor, ".");
    return true;
  }
  if (Outcome == FailedInTime) return false;
  const char* Name = getenv("DISPLAY");
  fprintf(stderr, "pcxview: no window: the X display %s did not %s within %d seconds\n",
          Name != nullptr ? Name : "", Outcome == ConnectionOverdue ? "answer" : "make the window",
          StageSeconds);
  return false;
}

void WindowClose() {
  if (X == nullptr) return;
  ImageFree();
  if (Gc != nullptr) Xl.XFreeGC(X, Gc);
  if (TheWindow != 0) Xl.XDestroyWindow(X, TheWindow);
  Xl.XCloseDisplay(X);
  X = nullptr;
  Gc = nullptr;
  TheWindow = 0;
}

// The window goes with the process: the server takes back what it holds.
void LeaveWithProcess() {}

void WindowShowAll() {
  DacChanged = NeedsDrawing = true;
  ImageDacChanged();
}

void WindowDacWritten(uint8_t Index) {
  DacChanged = true;
  ImageDacChanged();
  // The program writes the table in one burst after a retrace: drawn when it is complete.
  if (Index == 255) NeedsDrawing = true;
}

void WindowFrameWritten(uint16_t, uint16_t) { NeedsDrawing = true; }

// What is due is drawn once the program has nothing more on its way; the link is then read
// as it comes.
bool AwaitLinkDrawing(int Fd) {
  if (!NeedsDrawing) return true;
  struct pollfd Link = {Fd, POLLIN, 0};
  if (poll(&Link, 1, 0) > 0 && (Link.revents & POLLIN)) return true;
  Draw();
  return true;
}

// The window's keys, until one comes or the program sends more: its own wait has then ended
// by a key of stdin's or of its terminal, which pcxview reads itself.
KeyAnswer WindowReadKey(uint8_t* Key) {
  if (NeedsDrawing || DacChanged) Draw();
  // A held key's repeats without releases between them, so that they are told apart; asked
  // for here, after the picture, as it takes the keyboard extension's round trips.
  static bool RepeatsAsked;
  if (!RepeatsAsked) {
    Xl.XkbSetDetectableAutoRepeat(X, True, nullptr);
    RepeatsAsked = true;
  }
  for (;;) {
    while (Xl.XPending(X) > 0) {
      XEvent Event;
      Xl.XNextEvent(X, &Event);
      if (Handle(Event, Key) == WaitOver) return KeyTaken;
    }
    if (NeedsDrawing) Draw();
    int Timeout = -1;
    if (TitleRestoreAt > 0) {
      const double Left = TitleRestoreAt - Seconds();
      if (Left <= 0) {
        ShowTitle(Title);
        Xl.XFlush(X);
        TitleRestoreAt = 0;
        continue;
      }
      Timeout = static_cast<int>(Left * 1000) + 1;
    }
    if (LinkHeld()) return KeyWaitLeft;
    struct pollfd Waits[2] = {{ConnectionNumber(X), POLLIN, 0}, {MonitorLinkFd, POLLIN, 0}};
    if (poll(Waits, 2, Timeout) < 0 && errno != EINTR) {
      *Key = 0;  // nothing more can come
      return KeyTaken;
    }
    if (Waits[1].revents != 0) return KeyWaitLeft;
    // Xlib reads what the server sent at the next XPending; a connection that ended shows
    // there as DisplayLost.
  }
}

}  // namespace

const View WindowView = {OpenedWindow,     WindowOpen,       LeaveWithProcess, WindowShowAll,
                         WindowDacWritten, WindowFrameWritten, AwaitLinkDrawing, WindowReadKey};
