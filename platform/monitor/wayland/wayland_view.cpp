// The Wayland view: the picture in a window of its own on a Wayland compositor (an
// xdg-shell toplevel), drawn at the output's scale in whole device pixels (wayland_buffers.h)
// and following the compositor's configure: tiling, maximise, full screen, a resize, an
// output of another scale. Its keys are read through the compositor's keymap
// (wayland_keys.h) and treated as the X window treats its own; the compositor's close ends
// the wait as a key does. Its toplevel (wayland_toplevel.h) is xdg-shell's, or the frame of
// its own decorations where the compositor draws none.
//
// libwayland-client and libxkbcommon are loaded when the view opens (wayland_libraries.h).
// The opening runs under the monitor's bound (bounded_open.h): a compositor that takes the
// connection and never answers is given up as a frozen X server is.
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/host_common/confinement.h"
#include "platform/host_common/monitor_link.h"
#include "platform/monitor/bounded_open.h"
#include "platform/monitor/link_reader.h"
#include "platform/monitor/view.h"
#include "platform/monitor/wayland/wayland_buffers.h"
#include "platform/monitor/wayland/wayland_keys.h"
#include "platform/monitor/wayland/wayland_libraries.h"
#include "platform/monitor/wayland/wayland_outputs.h"
#include "platform/monitor/wayland/wayland_scale.h"
#include "platform/monitor/wayland/wayland_toplevel.h"
#include "platform/monitor/window/window_desktop.h"
#include "platform/monitor/window/window_keys.h"
#include "platform/monitor/window/window_screen.h"
#include "platform/monitor/window/window_screenshot.h"

namespace {

wl_display* Display;
wl_registry* Registry;
wl_compositor* Compositor;
wl_shm* Shm;
xdg_wm_base* WmBase;
wl_seat* Seat;
wl_keyboard* Keyboard;
zxdg_decoration_manager_v1* DecorationManager;
wp_viewporter* Viewporter;
wp_fractional_scale_manager_v1* FractionalScales;
wl_surface* Surface;
bool Decorated;     // the toplevel is the frame of the window's own decorations
bool TitlePending;  // their title, and the confinement after it, wait for the picture

char Title[400];
double TitleRestoreAt;  // when a message in the title gives way to the title again

// The surface's size in the compositor's logical pixels, as last configured, and the whole
// scale of its outputs (wayland_scale.h says where a fractional one is drawn instead); the
// size asked for and whether full screen, from the configure to come.
int Width, Height, Scale = 1;
bool Fullscreen, Configured;
int SavedWidth, SavedHeight;  // the size before full screen
bool NeedsDrawing, DacChanged;
int DrawnWidth, DrawnHeight, DrawnScale;  // what the surface has

// Keys taken from the compositor's events, in order, for the key wait; 0 for the close.
uint8_t Keys[64];
int KeyCount;
void QueueKey(uint8_t Key) {
  if (KeyCount < static_cast<int>(sizeof Keys)) Keys[KeyCount++] = Key;
}

[[noreturn]] void CompositorLost() {
  static const char Line[] = "pcxview: the Wayland compositor went away\n";
  if (write(2, Line, sizeof Line - 1) < 0) {
  }
  _exit(0);
}

double Seconds() {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<double>(Now.tv_sec) + Now.tv_nsec / 1e9;
}

// From here on the compositor's connection (and the memfds of new buffers passed over it),
// the link and the screenshots in the current folder are all the monitor touches, as the X
// window's. The decorations were drawn untitled in the opening's thread; their title, drawn
// here first, loads their fonts.
void TitleAndConfine() {
  TitlePending = false;
  if (Decorated) ToplevelTitle(Title);
  Confine(Confined::WindowMonitor, ".");
}

// The picture at the surface's size and scale, when it has one and a buffer is free.
void Draw() {
  if (!Configured || Width < 1 || Height < 1) return;
  int BufferWidth, BufferHeight;
  ScaleBuffer(Width, Height, Scale, &BufferWidth, &BufferHeight);
  wl_buffer* Buffer = BuffersDraw(BufferWidth, BufferHeight);
  if (Buffer == nullptr) return;  // drawn once one is released
  NeedsDrawing = DacChanged = false;
  ScaleShow(Width, Height, Scale);
  wl_surface_attach(Surface, Buffer, 0, 0);
  wl_surface_damage_buffer(Surface, 0, 0, BufferWidth, BufferHeight);
  wl_surface_commit(Surface);
  DrawnWidth = Width, DrawnHeight = Height, DrawnScale = Scale;
  if (TitlePending) {  // the picture on its way first
    if (Wl.wl_display_flush(Display) < 0 && errno != EAGAIN) CompositorLost();
    TitleAndConfine();
  }
}

void OutputScaleIs(int NewScale) {
  if (NewScale == Scale) return;
  Scale = NewScale;
  NeedsDrawing = true;
}

// A message in the title for a few seconds, and the same on stderr.
void SayInTitle(const char* Message) {
  fprintf(stderr, "pcxview: %s\n", Message);
  char Text[sizeof Title + 256];
  snprintf(Text, sizeof Text, "%s: %s", Title, Message);
  ToplevelTitle(Text);
  TitleRestoreAt = Seconds() + 4;
}

void OnGlobal(void*, wl_registry* From, uint32_t Name, const char* Interface, uint32_t Version) {
  const auto Bind = [&](const wl_interface& Wanted, uint32_t Most) {
    return wl_registry_bind(From, Name, &Wanted, Version < Most ? Version : Most);
  };
  if (strcmp(Interface, wl_compositor_interface.name) == 0 && Version >= 4)
    Compositor = static_cast<wl_compositor*>(Bind(wl_compositor_interface, 4));
  else if (strcmp(Interface, wl_shm_interface.name) == 0)
    Shm = static_cast<wl_shm*>(Bind(wl_shm_interface, 1));
  else if (strcmp(Interface, xdg_wm_base_interface.name) == 0)
    WmBase = static_cast<xdg_wm_base*>(Bind(xdg_wm_base_interface, 2));
  else if (strcmp(Interface, wl_seat_interface.name) == 0 && Seat == nullptr)
    Seat = static_cast<wl_seat*>(Bind(wl_seat_interface, 5));
  else if (strcmp(Interface, zxdg_decoration_manager_v1_interface.name) == 0)
    DecorationManager = static_cast<zxdg_decoration_manager_v1*>(Bind(zxdg_decoration_manager_v1_interface, 1));
  else if (strcmp(Interface, wp_viewporter_interface.name) == 0)
    Viewporter = static_cast<wp_viewporter*>(Bind(wp_viewporter_interface, 1));
  else if (strcmp(Interface, wp_fractional_scale_manager_v1_interface.name) == 0)
    FractionalScales =
        static_cast<wp_fractional_scale_manager_v1*>(Bind(wp_fractional_scale_manager_v1_interface, 1));
  else if (strcmp(Interface, wl_output_interface.name) == 0 && Version >= 2)
    OutputsAdd(static_cast<wl_output*>(Bind(wl_output_interface, 2)), Name);
}
void OnGlobalRemove(void*, wl_registry*, uint32_t Name) { OutputsRemove(Name); }
const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

void OnPing(void*, xdg_wm_base* Base, uint32_t Serial) { xdg_wm_base_pong(Base, Serial); }
const xdg_wm_base_listener WmBaseListener = {OnPing};

// The size the compositor asked for, or, where it leaves that to the window, the size it had
// before full screen, else the default of the X window on the output it shows on.
void TakeConfigure(int AskedWidth, int AskedHeight, bool AskedFullscreen, int* TakenWidth, int* TakenHeight) {
  int NewWidth = AskedWidth, NewHeight = AskedHeight;
  if (NewWidth <= 0 || NewHeight <= 0) {
    if (SavedWidth > 0 && !AskedFullscreen) {
      NewWidth = SavedWidth, NewHeight = SavedHeight;
    } else {
      int OutputWidth = 1024, OutputHeight = 768;
      OutputsLogicalSize(&OutputWidth, &OutputHeight);
      ScreenDefaultSize(OutputWidth, OutputHeight, &NewWidth, &NewHeight);
    }
  }
  if (AskedFullscreen && !Fullscreen && Width > 0) SavedWidth = Width, SavedHeight = Height;
  Fullscreen = AskedFullscreen;
  if (!Configured || NewWidth != Width || NewHeight != Height) NeedsDrawing = true;
  *TakenWidth = Width = NewWidth, *TakenHeight = Height = NewHeight;
  Configured = true;
}
// Each configure is answered by a commit: the same buffer again when nothing changed.
void AnswerConfigure() {
  if (!NeedsDrawing && DrawnWidth > 0) wl_surface_commit(Surface);
}

void OnEnter(void*, wl_surface*, wl_output* Output) { OutputScaleIs(OutputsEntered(Output, true)); }
void OnLeave(void*, wl_surface*, wl_output* Output) { OutputScaleIs(OutputsEntered(Output, false)); }
const wl_surface_listener SurfaceListener = {OnEnter, OnLeave};

void OnKeymap(void*, wl_keyboard*, uint32_t Format, int32_t Fd, uint32_t Size) { KeyboardTakeKeymap(Format, Fd, Size); }
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t Depressed, uint32_t Latched, uint32_t Locked,
                 uint32_t Group) {
  KeyboardTakeModifiers(Depressed, Latched, Locked, Group);
}
// A press: the window's own keys are acted on here, the rest queued for the key wait. The
// compositor sends no repeats (a client makes its own), so each press is one.
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t Key, uint32_t State) {
  PressedKey Pressed;
  if (State != WL_KEYBOARD_KEY_STATE_PRESSED || !KeyboardRead(Key, &Pressed)) return;
  if ((Pressed.Symbol == XKB_KEY_Return || Pressed.Symbol == XKB_KEY_KP_Enter) && (Pressed.State & 8)) {
    ToplevelFullscreen(!Fullscreen);
    return;
  }
  if (Pressed.Symbol == XKB_KEY_F5 && (Pressed.State & 4)) {
    char Failure[200];
    if (!SaveScreenshot(Failure, sizeof Failure)) SayInTitle(Failure);
    return;
  }
  const int Code = DosKeyOf(Pressed.Symbol, Pressed.State);
  if (Code >= 0) QueueKey(static_cast<uint8_t>(Code));
}
const wl_keyboard_listener KeyboardListener = {OnKeymap, IGNORED, IGNORED, OnKey, OnModifiers, IGNORED};

void OnCapabilities(void*, wl_seat* From, uint32_t Capabilities) {
  const bool HasKeyboard = (Capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (HasKeyboard && Keyboard == nullptr) {
    Keyboard = wl_seat_get_keyboard(From);
    wl_keyboard_add_listener(Keyboard, &KeyboardListener, nullptr);
  } else if (!HasKeyboard && Keyboard != nullptr) {
    wl_keyboard_release(Keyboard);
    Keyboard = nullptr;
  }
}
const wl_seat_listener SeatListener = {OnCapabilities, IGNORED};

void WaylandClose();

// Says why there is no window, closes what was opened, false.
bool Refused(const char* Why) {
  fprintf(stderr, "pcxview: no Wayland window: %s\n", Why);
  WaylandClose();
  return false;
}

// The connection, the globals, the window made and its first configure answered: in the
// bounded opening's thread (bounded_open.h), each step a round trip.
bool OpenNow() {
  Display = Wl.wl_display_connect(nullptr);
  if (Display == nullptr) {
    fprintf(stderr, "pcxview: no Wayland window: the compositor at WAYLAND_DISPLAY=%s cannot be reached\n",
            getenv("WAYLAND_DISPLAY"));
    return false;
  }
  OpenStageDone();
  Registry = wl_display_get_registry(Display);
  wl_registry_add_listener(Registry, &RegistryListener, nullptr);
  if (Wl.wl_display_roundtrip(Display) < 0) return Refused("the compositor ended the connection");
  if (Compositor == nullptr) return Refused("the compositor offers no wl_compositor of version 4");
  if (Shm == nullptr) return Refused("the compositor offers no shared memory (wl_shm)");
  if (WmBase == nullptr) return Refused("the compositor offers no xdg-shell (xdg_wm_base)");
  if (!KeyboardPrepare()) return Refused("libxkbcommon cannot read keymaps");
  BuffersUse(Shm);
  xdg_wm_base_add_listener(WmBase, &WmBaseListener, nullptr);
  if (Seat != nullptr) wl_seat_add_listener(Seat, &SeatListener, nullptr);
  Surface = wl_compositor_create_surface(Compositor);
  wl_surface_add_listener(Surface, &SurfaceListener, nullptr);
  ScaleFollow(Surface, FractionalScales, Viewporter);
  const FrameHandlers Frame = {TakeConfigure, AnswerConfigure, [] { QueueKey(0); }};
  Decorated = ToplevelOpen(WmBase, DecorationManager, Display, Surface, Title, Frame);
  // The outputs' scales and the seat's keyboard come in the first round trip, the configure
  // in it or soon after.
  for (int Turn = 0; !Configured; ++Turn)
    if (Turn == 20 || Wl.wl_display_roundtrip(Display) < 0) return Refused("the compositor did not configure the window");
  Scale = OutputsScale();
  return true;
}

bool WaylandOpen(const PictureNote& Picture) {
  const char* Name = getenv("WAYLAND_DISPLAY");
  if (Name == nullptr || Name[0] == 0 || !DisplayNamed() || !LoadWayland()) return false;
  PictureTitle(Picture, Title, sizeof Title);
  const OpenOutcome Outcome = OpenWithinBound(OpenNow, WaylandClose);
  if (Outcome == OpenedInTime) {
    // Connected, the window made and its keymap in. The decorations' title, the dearest part
    // of their start, waits for the picture's first draw, and the confinement with it.
    if (Decorated)
      TitlePending = true;
    else
      TitleAndConfine();
    return true;
  }
  if (Outcome == FailedInTime) return false;
  fprintf(stderr, "pcxview: no Wayland window: the compositor at WAYLAND_DISPLAY=%s did not %s within %d seconds\n",
          Name, Outcome == ConnectionOverdue ? "answer" : "make the window", StageSeconds);
  return false;
}

void WaylandClose() {
  if (Display == nullptr) return;
  ToplevelFree();
  BuffersFree();
  ScaleFree();
  KeyboardFree();
  Wl.wl_display_disconnect(Display);  // the compositor takes back what the connection held
  Display = nullptr;
}

void WaylandShowAll() { NeedsDrawing = true; }
void WaylandDacWritten(uint8_t Index) {
  DacChanged = true;
  // The program writes the table in one burst after a retrace: drawn when it is complete.
  if (Index == 255) NeedsDrawing = true;
}
void WaylandFrameWritten(uint16_t, uint16_t) { NeedsDrawing = true; }

// What the compositor sent, read and dispatched, waiting up to Timeout milliseconds (-1: no
// bound) for it or for the link; true when the link has something.
bool Pump(int Timeout) {
  while (Wl.wl_display_prepare_read(Display) != 0)
    if (Wl.wl_display_dispatch_pending(Display) < 0) CompositorLost();
  const bool Unsent = Wl.wl_display_flush(Display) < 0;
  if (Unsent && errno != EAGAIN) {
    Wl.wl_display_cancel_read(Display);
    CompositorLost();
  }
  struct pollfd Waits[2] = {{Wl.wl_display_get_fd(Display), static_cast<short>(POLLIN | (Unsent ? POLLOUT : 0)), 0},
                            {MonitorLinkFd, POLLIN, 0}};
  const int Ready = poll(Waits, 2, Timeout);
  if (Ready > 0 && (Waits[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    if (Wl.wl_display_read_events(Display) < 0) CompositorLost();
  } else {
    Wl.wl_display_cancel_read(Display);
  }
  if (Wl.wl_display_dispatch_pending(Display) < 0) CompositorLost();
  return Ready > 0 && Waits[1].revents != 0;
}

// What is due is drawn once the program has nothing more on its way.
bool AwaitLinkDrawing(int Fd) {
  if (!NeedsDrawing) return true;
  struct pollfd Link = {Fd, POLLIN, 0};
  if (poll(&Link, 1, 0) > 0 && (Link.revents & POLLIN)) return true;
  Draw();
  if (Wl.wl_display_flush(Display) < 0 && errno != EAGAIN) CompositorLost();
  return true;
}

// The keys, until one comes or the program sends more (its own wait has then ended by a
// key of stdin's or of its terminal).
KeyAnswer WaylandReadKey(uint8_t* Key) {
  if (TitlePending) TitleAndConfine();  // no picture drawn yet: confined to wait
  for (;;) {
    if (KeyCount > 0) {
      *Key = Keys[0];
      memmove(Keys, Keys + 1, static_cast<size_t>(--KeyCount));
      return KeyTaken;
    }
    // A drawing that found both buffers with the compositor is made once one comes back.
    BuffersReleased();
    if (ScaleChanged()) NeedsDrawing = true;
    if (NeedsDrawing || DacChanged) Draw();
    int Timeout = -1;
    if (TitleRestoreAt > 0) {
      const double Left = TitleRestoreAt - Seconds();
      if (Left <= 0) {
        ToplevelTitle(Title);
        TitleRestoreAt = 0;
        continue;
      }
      Timeout = static_cast<int>(Left * 1000) + 1;
    }
    if (LinkHeld()) return KeyWaitLeft;
    if (Pump(Timeout)) return KeyWaitLeft;
  }
}

// The window goes with the process: the compositor takes back what the connection held.
void LeaveWithProcess() {}

}  // namespace

const View WaylandView = {OpenedWindow,      WaylandOpen,         LeaveWithProcess, WaylandShowAll,
                          WaylandDacWritten, WaylandFrameWritten, AwaitLinkDrawing, WaylandReadKey};
