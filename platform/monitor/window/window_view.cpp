// The window view: the picture in a window of the X display and the window's life: its
// title, its size and full screen, its events and keys, its screenshots. What is drawn in it
// is the window's image (window_image.h).
//
// Plain XCB, loaded when the window opens (x_libraries.h): a picture of 64,000 pixels needs
// no GL context and no toolkit, and the window is up in a few milliseconds. What the window
// needs of the server is asked in three turns after the connection, each question sent
// before any answer is awaited: over a slow link each round trip is what the user waits for.
// The window is drawn when the link from the program has nothing more to deliver, so that a
// frame written in bands is scaled once, not once a band.
#include "platform/monitor/view.h"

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
#include "platform/monitor/window/window_desktop.h"
#include "platform/monitor/window/window_image.h"
#include "platform/monitor/window/window_keys.h"
#include "platform/monitor/window/window_screen.h"
#include "platform/monitor/window/window_screenshot.h"
#include "platform/monitor/window/x_libraries.h"

namespace {

xcb_connection_t* X;
const xcb_screen_t* Screen;
xcb_window_t Root, TheWindow;
WindowVisual TheVisual;
xcb_gcontext_t Gc;
// The atoms the window uses, asked for in its first turn.
enum { WmProtocols, WmDeleteWindow, NetWmState, NetWmStateFullscreen, NetWorkarea, NetSupportingWmCheck, AtomCount };
const char* const AtomNames[AtomCount] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_STATE",
                                          "_NET_WM_STATE_FULLSCREEN", "_NET_WORKAREA", "_NET_SUPPORTING_WM_CHECK"};
xcb_atom_t Atoms[AtomCount];
// What the desktop reads (window_desktop.h), asked for with them.
xcb_atom_t DesktopAtoms[DesktopAtomCount];
char Title[400];
bool Fullscreen;
int SavedWidth, SavedHeight;  // the size before full screen
int WindowWidth, WindowHeight;

bool DacChanged = true, NeedsDrawing;
double TitleRestoreAt;  // when a message in the title gives way to the title again

// The display gone (the server ended, the connection cut): the wait ends as when the window
// is closed.
[[noreturn]] void DisplayLost() {
  static const char Line[] = "pcxview: the X display went away\n";
  if (write(2, Line, sizeof Line - 1) < 0) {
  }
  _exit(0);
}

double Seconds() {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<double>(Now.tv_sec) + Now.tv_nsec / 1e9;
}

void ShowTitle(const char* Text) { DesktopTitle(X, TheWindow, DesktopAtoms, Text); }

// A TrueColor visual of 15 bits or more: the screen's own when it is one, else the first of
// the deepest usual depths the screen has one at.
bool PickVisual() {
  static const int Depths[] = {0, 24, 32, 16, 15};  // 0: the screen's own
  for (int Wanted : Depths) {
    for (auto Depth = Xl.xcb_screen_allowed_depths_iterator(Screen); Depth.rem; Xl.xcb_depth_next(&Depth)) {
      if (Wanted == 0 ? Depth.data->depth != Screen->root_depth || Depth.data->depth < 15 : Depth.data->depth != Wanted)
        continue;
      for (auto Visual = Xl.xcb_depth_visuals_iterator(Depth.data); Visual.rem; Xl.xcb_visualtype_next(&Visual)) {
        if (Visual.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) continue;
        if (Wanted == 0 && Visual.data->visual_id != Screen->root_visual) continue;
        TheVisual = {Visual.data, Depth.data->depth};
        return true;
      }
    }
  }
  fprintf(stderr, "pcxview: no window: the X screen has %d-bit colour and no true-colour visual\n", Screen->root_depth);
  return false;
}

void Draw() {
  NeedsDrawing = DacChanged = false;
  ImageDraw(WindowWidth, WindowHeight);
}

// A client message to the root, as the window manager's conventions send them.
void SendToRoot(xcb_atom_t Type, uint32_t First, uint32_t Second, uint32_t Fourth) {
  xcb_client_message_event_t Event = {};
  Event.response_type = XCB_CLIENT_MESSAGE;
  Event.format = 32;
  Event.window = TheWindow;
  Event.type = Type;
  Event.data.data32[0] = First;
  Event.data.data32[1] = Second;
  Event.data.data32[3] = Fourth;
  Xl.xcb_send_event(X, 0, Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                    reinterpret_cast<const char*>(&Event));
}

// Full screen by the window manager's convention; back at the size it had when that still
// fits the screen (which may have shrunk meanwhile), else at the default size, on the screen.
void ToggleFullscreen() {
  Fullscreen = !Fullscreen;
  if (Fullscreen) {
    SavedWidth = WindowWidth;
    SavedHeight = WindowHeight;
  }
  SendToRoot(Atoms[NetWmState], Fullscreen ? 1 : 0, Atoms[NetWmStateFullscreen], 1);  // add or remove, by an application
  if (!Fullscreen) {
    int UsableWidth = Screen->width_in_pixels, UsableHeight = Screen->height_in_pixels;
    int Width = SavedWidth, Height = SavedHeight;
    ScreenTakeUsableArea(X, ScreenAskUsableArea(X, Root, Atoms[NetWorkarea], true), &UsableWidth, &UsableHeight);
    if (Width > UsableWidth || Height > UsableHeight) ScreenDefaultSize(UsableWidth, UsableHeight, &Width, &Height);
    const uint32_t Place[] = {static_cast<uint32_t>((UsableWidth - Width) / 2),
                              static_cast<uint32_t>((UsableHeight - Height) / 2), static_cast<uint32_t>(Width),
                              static_cast<uint32_t>(Height)};
    Xl.xcb_configure_window(X, TheWindow,
                            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                            Place);
  }
  Xl.xcb_flush(X);
}

// A message in the title for a few seconds, and the same on stderr.
void SayInTitle(const char* Message) {
  fprintf(stderr, "pcxview: %s\n", Message);
  char Text[sizeof Title + 256];
  snprintf(Text, sizeof Text, "%s: %s", Title, Message);
  ShowTitle(Text);
  Xl.xcb_flush(X);
  TitleRestoreAt = Seconds() + 4;
}


enum EventOutcome { KeepWaiting, WaitOver };

// One event of the window; a key or the window's end gives WaitOver and the key.
EventOutcome Handle(const xcb_generic_event_t* Event, uint8_t* Key) {
  static bool Held[256];  // keys down, so that a held key's repeats are told apart
  switch (Event->response_type & 0x7F) {
    case 0:  // an error: a refused request is no reason to end; those that matter are checked
      break;
    case XCB_EXPOSE:
      if (reinterpret_cast<const xcb_expose_event_t*>(Event)->count == 0) NeedsDrawing = true;
      break;
    case XCB_CONFIGURE_NOTIFY: {
      const auto* Configure = reinterpret_cast<const xcb_configure_notify_event_t*>(Event);
      if (Configure->window == TheWindow && (Configure->width != WindowWidth || Configure->height != WindowHeight)) {
        WindowWidth = Configure->width;
        WindowHeight = Configure->height;
        NeedsDrawing = true;
      }
      break;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto& Message = *reinterpret_cast<const xcb_client_message_event_t*>(Event);
      if (DesktopPinged(X, Root, DesktopAtoms, Atoms[WmProtocols], Message)) break;
      if (Message.type == Atoms[WmProtocols] && Message.format == 32 && Message.data.data32[0] == Atoms[WmDeleteWindow]) {
        *Key = 0;
        return WaitOver;
      }
      break;
    }
    case XCB_DESTROY_NOTIFY:  // by another client
      if (reinterpret_cast<const xcb_destroy_notify_event_t*>(Event)->window == TheWindow) {
        TheWindow = 0;
        *Key = 0;
        return WaitOver;
      }
      break;
    case XCB_MAPPING_NOTIFY:
      KeysMappingChanged(const_cast<xcb_mapping_notify_event_t*>(reinterpret_cast<const xcb_mapping_notify_event_t*>(Event)));
      break;
    case XCB_KEY_RELEASE:
      Held[reinterpret_cast<const xcb_key_release_event_t*>(Event)->detail] = false;
      break;
    case XCB_KEY_PRESS: {
      const auto& Pressed = *reinterpret_cast<const xcb_key_press_event_t*>(Event);
      const bool Repeat = Held[Pressed.detail];
      Held[Pressed.detail] = true;
      const xcb_keysym_t Symbol = KeySymOf(Pressed.detail, Pressed.state);
      // The window's own keys, kept from the program as a DOS emulator keeps them.
      if ((Symbol == XK_Return || Symbol == XK_KP_Enter) && (Pressed.state & XCB_MOD_MASK_1)) {
        // Without a window manager there is no full screen to ask for: said, not done.
        if (!Repeat && (Fullscreen || ScreenHasWindowManager(X, Root, Atoms[NetSupportingWmCheck])))
          ToggleFullscreen();
        else if (!Repeat)
          SayInTitle("no full screen: no window manager on this display offers it");
        break;
      }
      if (Symbol == XK_F5 && (Pressed.state & XCB_MOD_MASK_CONTROL)) {
        char Failure[200];
        if (!Repeat && !SaveScreenshot(Failure, sizeof Failure)) SayInTitle(Failure);
        break;
      }
      const int Code = DosKeyOf(Symbol, Pressed.state);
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

// The atoms' answers; false when the connection ended meanwhile.
bool TakeAtoms(const xcb_intern_atom_cookie_t* Asked, xcb_atom_t* Into, int Count) {
  for (int I = 0; I < Count; ++I) {
    xcb_intern_atom_reply_t* Reply = Xl.xcb_intern_atom_reply(X, Asked[I], nullptr);
    Into[I] = Reply != nullptr ? Reply->atom : XCB_NONE;
    free(Reply);
  }
  return !Xl.xcb_connection_has_error(X);
}

// The properties a window manager reads before it maps the window.
void SetWindowProperties(int Left, int Top, int Width, int Height) {
  const xcb_atom_t Protocols[] = {Atoms[WmDeleteWindow], DesktopAtoms[DesktopNetWmPing]};
  Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, TheWindow, Atoms[WmProtocols], XCB_ATOM_ATOM, 32, 2, Protocols);
  ShowTitle(Title);
  DesktopProperties(X, TheWindow, DesktopAtoms);
  static const char Class[] = "pcxview\0pcxview";  // instance and class
  Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, TheWindow, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof Class,
                         Class);
  // WM_NORMAL_HINTS: the position and size as the program's (USPosition 1, USSize 2,
  // PPosition 4, PSize 8), then x, y, width, height and the fields not given.
  uint32_t Hints[18] = {4 | 8, static_cast<uint32_t>(Left), static_cast<uint32_t>(Top), static_cast<uint32_t>(Width),
                        static_cast<uint32_t>(Height)};
  Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, TheWindow, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                         Hints);
}

// The connection and the window, in the bounded opening's thread (bounded_open.h). After the
// connection's own round trip, three turns: the atoms, the extensions and the keyboard; the
// work area and RENDER's formats (they need the first answers); the window made, with the
// shared memory's probe, answered together.
bool OpenWindowNow() {
  int ScreenNumber = 0;
  X = Xl.xcb_connect(nullptr, &ScreenNumber);
  if (Xl.xcb_connection_has_error(X)) {
    Xl.xcb_disconnect(X);
    X = nullptr;
    const char* Name = getenv("DISPLAY");
    if (Name != nullptr && Name[0] != 0)
      fprintf(stderr, "pcxview: no window: the X display %s cannot be opened\n", Name);
    else  // a Wayland desktop without its X server
      fprintf(stderr, "pcxview: no window: DISPLAY is not set (the window needs an X server, on Wayland Xwayland)\n");
    return false;
  }
  OpenStageDone();
  auto Screens = Xl.xcb_setup_roots_iterator(Xl.xcb_get_setup(X));
  for (int I = 0; I < ScreenNumber && Screens.rem > 1; ++I) Xl.xcb_screen_next(&Screens);
  Screen = Screens.data;
  Root = Screen->root;
  if (!PickVisual()) {
    WindowClose();
    return false;
  }

  // The first turn.
  const char* Names[AtomCount + DesktopAtomCount];
  memcpy(Names, AtomNames, sizeof AtomNames);
  memcpy(Names + AtomCount, DesktopAtomNames, sizeof DesktopAtomNames);
  xcb_intern_atom_cookie_t AtomsAsked[AtomCount + DesktopAtomCount];
  for (int I = 0; I < AtomCount + DesktopAtomCount; ++I)
    AtomsAsked[I] = Xl.xcb_intern_atom(X, 0, static_cast<uint16_t>(strlen(Names[I])), Names[I]);
  if (!ImageAsk(X, TheVisual)) {
    WindowClose();
    return false;
  }
  KeysAsk(X);
  if (Xl.Xkb != nullptr) Xl.xcb_prefetch_extension_data(X, Xl.Xkb);
  xcb_atom_t Both[AtomCount + DesktopAtomCount];
  if (!TakeAtoms(AtomsAsked, Both, AtomCount + DesktopAtomCount)) {
    WindowClose();
    return false;
  }
  memcpy(Atoms, Both, sizeof Atoms);
  memcpy(DesktopAtoms, Both + AtomCount, sizeof DesktopAtoms);
  KeysTake();

  // The second.
  const UsableAreaAsked AreaAsked = ScreenAskUsableArea(X, Root, Atoms[NetWorkarea], false);
  ImageAskFormats();
  int UsableWidth = Screen->width_in_pixels, UsableHeight = Screen->height_in_pixels, Width, Height;
  ScreenTakeUsableArea(X, AreaAsked, &UsableWidth, &UsableHeight);
  ImageTakeFormats();
  ScreenDefaultSize(UsableWidth, UsableHeight, &Width, &Height);

  // The third.
  const bool OwnVisual = TheVisual.Visual->visual_id != Screen->root_visual;
  xcb_colormap_t Colormap = Screen->default_colormap;
  if (OwnVisual) {
    Colormap = Xl.xcb_generate_id(X);
    Xl.xcb_create_colormap(X, XCB_COLORMAP_ALLOC_NONE, Colormap, Root, TheVisual.Visual->visual_id);
  }
  TheWindow = Xl.xcb_generate_id(X);
  const uint32_t Values[] = {0, 0,  // black background and border, in every true-colour visual
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS |
                                 XCB_EVENT_MASK_KEY_RELEASE,
                             Colormap};
  const int Left = (UsableWidth - Width) / 2, Top = (UsableHeight - Height) / 2;
  const xcb_void_cookie_t WindowAsked = Xl.xcb_create_window_checked(
      X, TheVisual.Depth, TheWindow, Root, static_cast<int16_t>(Left), static_cast<int16_t>(Top),
      static_cast<uint16_t>(Width), static_cast<uint16_t>(Height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
      TheVisual.Visual->visual_id, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
      Values);
  WindowWidth = Width;
  WindowHeight = Height;
  SetWindowProperties(Left, Top, Width, Height);
  Gc = Xl.xcb_generate_id(X);
  Xl.xcb_create_gc(X, Gc, TheWindow, 0, nullptr);
  ImagePrepare(TheWindow, Gc, Width, Height);
  Xl.xcb_map_window(X, TheWindow);
  // A held key's repeats without releases between them, so that they are told apart.
  const xcb_query_extension_reply_t* Xkb = Xl.Xkb != nullptr ? Xl.xcb_get_extension_data(X, Xl.Xkb) : nullptr;
  if (Xkb != nullptr && Xkb->present) {
    Xl.xcb_discard_reply(X, Xl.xcb_xkb_use_extension(X, 1, 0).sequence);
    const uint32_t Repeats = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    Xl.xcb_discard_reply(X, Xl.xcb_xkb_per_client_flags(X, XCB_XKB_ID_USE_CORE_KBD, Repeats, Repeats, 0, 0, 0).sequence);
  }
  // Its answer: a window the server refused would otherwise wait unseen for ever.
  xcb_generic_error_t* Refused = Xl.xcb_request_check(X, WindowAsked);
  if (Refused != nullptr || Xl.xcb_connection_has_error(X)) {
    free(Refused);
    fprintf(stderr, "pcxview: no window: the X server refused to make it\n");
    WindowClose();
    return false;
  }
  ImagePrepared();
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
  if (!Xl.xcb_connection_has_error(X)) {
    ImageFree();
    if (Gc != 0) Xl.xcb_free_gc(X, Gc);
    if (TheWindow != 0) Xl.xcb_destroy_window(X, TheWindow);
    Xl.xcb_flush(X);
  }
  KeysFree();
  Xl.xcb_disconnect(X);
  X = nullptr;
  Gc = 0;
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
  for (;;) {
    while (xcb_generic_event_t* Event = Xl.xcb_poll_for_event(X)) {
      const EventOutcome Outcome = Handle(Event, Key);
      free(Event);
      if (Outcome == WaitOver) return KeyTaken;
    }
    if (Xl.xcb_connection_has_error(X)) DisplayLost();
    if (NeedsDrawing) {
      // A drawing waits for the server, and XCB keeps the events that come meanwhile: they
      // are taken before the next wait, which their bytes, already read, would not end.
      Draw();
      continue;
    }
    int Timeout = -1;
    if (TitleRestoreAt > 0) {
      const double Left = TitleRestoreAt - Seconds();
      if (Left <= 0) {
        ShowTitle(Title);
        Xl.xcb_flush(X);
        TitleRestoreAt = 0;
        continue;
      }
      Timeout = static_cast<int>(Left * 1000) + 1;
    }
    if (LinkHeld()) return KeyWaitLeft;
    struct pollfd Waits[2] = {{Xl.xcb_get_file_descriptor(X), POLLIN, 0}, {MonitorLinkFd, POLLIN, 0}};
    if (poll(Waits, 2, Timeout) < 0 && errno != EINTR) {
      *Key = 0;  // nothing more can come
      return KeyTaken;
    }
    if (Waits[1].revents != 0) return KeyWaitLeft;
    // XCB reads what the server sent at the next poll for events; a connection that ended
    // shows there.
  }
}

}  // namespace

const View WindowView = {OpenedWindow,     WindowOpen,       LeaveWithProcess, WindowShowAll,
                         WindowDacWritten, WindowFrameWritten, AwaitLinkDrawing, WindowReadKey};
