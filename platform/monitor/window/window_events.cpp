// The window's events (window_events.h). Owns full screen's state and the title's message.
#include "platform/monitor/window/window_events.h"

#include <X11/keysym.h>
#include <stdio.h>
#include <time.h>

#include "platform/monitor/window/window_connection.h"
#include "platform/monitor/window/window_keys.h"
#include "platform/monitor/window/window_screen.h"
#include "platform/monitor/window/window_screenshot.h"

bool NeedsDrawing;

namespace {

bool Fullscreen;
int SavedWidth, SavedHeight;  // the size before full screen
double TitleRestoreAt;        // when a message in the title gives way to the title again

double Seconds() {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<double>(Now.tv_sec) + Now.tv_nsec / 1e9;
}

// A client message to the root, as the window manager's conventions send them.
void SendToRoot(xcb_atom_t Type, uint32_t First, uint32_t Second, uint32_t Fourth) {
  xcb_client_message_event_t Event = {};
  Event.response_type = XCB_CLIENT_MESSAGE;
  Event.format = 32;
  Event.window = Win.Window;
  Event.type = Type;
  Event.data.data32[0] = First;
  Event.data.data32[1] = Second;
  Event.data.data32[3] = Fourth;
  Xl.xcb_send_event(Win.X, 0, Win.Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                    reinterpret_cast<const char*>(&Event));
}

// Full screen by the window manager's convention; back at the size it had when that still
// fits the screen (which may have shrunk meanwhile), else at the default size, on the screen.
void ToggleFullscreen() {
  xcb_connection_t* X = Win.X;
  Fullscreen = !Fullscreen;
  if (Fullscreen) {
    SavedWidth = Win.Width;
    SavedHeight = Win.Height;
  }
  // Add or remove, by an application.
  SendToRoot(Win.Atoms[NetWmState], Fullscreen ? 1 : 0, Win.Atoms[NetWmStateFullscreen], 1);
  if (!Fullscreen) {
    int UsableWidth = Win.Screen->width_in_pixels, UsableHeight = Win.Screen->height_in_pixels;
    int Width = SavedWidth, Height = SavedHeight;
    ScreenTakeUsableArea(X, ScreenAskUsableArea(X, Win.Root, Win.Atoms[NetWorkarea], true), &UsableWidth,
                         &UsableHeight);
    if (Width > UsableWidth || Height > UsableHeight) ScreenDefaultSize(UsableWidth, UsableHeight, &Width, &Height);
    const uint32_t Place[] = {static_cast<uint32_t>((UsableWidth - Width) / 2),
                              static_cast<uint32_t>((UsableHeight - Height) / 2), static_cast<uint32_t>(Width),
                              static_cast<uint32_t>(Height)};
    Xl.xcb_configure_window(X, Win.Window,
                            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                            Place);
  }
  Xl.xcb_flush(X);
}

// A message in the title for a few seconds, and the same on stderr.
void SayInTitle(const char* Message) {
  fprintf(stderr, "pcxview: %s\n", Message);
  char Text[sizeof Win.Title + 256];
  snprintf(Text, sizeof Text, "%s: %s", Win.Title, Message);
  ShowTitle(Text);
  Xl.xcb_flush(Win.X);
  TitleRestoreAt = Seconds() + 4;
}

// A key press: the window's own keys, else the key the program's wait gets, if any.
EventOutcome KeyPressed(const xcb_key_press_event_t& Pressed, bool Repeat, uint8_t* Key) {
  const xcb_keysym_t Symbol = KeySymOf(Pressed.detail, Pressed.state);
  if ((Symbol == XK_Return || Symbol == XK_KP_Enter) && (Pressed.state & XCB_MOD_MASK_1)) {
    // Without a window manager there is no full screen to ask for: said, not done.
    if (!Repeat && (Fullscreen || ScreenHasWindowManager(Win.X, Win.Root, Win.Atoms[NetSupportingWmCheck])))
      ToggleFullscreen();
    else if (!Repeat)
      SayInTitle("no full screen: no window manager on this display offers it");
    return KeepWaiting;
  }
  if (Symbol == XK_F5 && (Pressed.state & XCB_MOD_MASK_CONTROL)) {
    char Failure[200];
    if (!Repeat && !SaveScreenshot(Failure, sizeof Failure)) SayInTitle(Failure);
    return KeepWaiting;
  }
  const int Code = DosKeyOf(Symbol, Pressed.state);
  if (Code < 0) return KeepWaiting;
  *Key = static_cast<uint8_t>(Code);
  return WaitOver;
}

}  // namespace

EventOutcome HandleEvent(const xcb_generic_event_t* Event, uint8_t* Key) {
  static bool Held[256];  // keys down, so that a held key's repeats are told apart
  switch (Event->response_type & 0x7F) {
    case 0:  // an error: a refused request is no reason to end; those that matter are checked
      break;
    case XCB_EXPOSE:
      if (reinterpret_cast<const xcb_expose_event_t*>(Event)->count == 0) NeedsDrawing = true;
      break;
    case XCB_CONFIGURE_NOTIFY: {
      const auto* Configure = reinterpret_cast<const xcb_configure_notify_event_t*>(Event);
      if (Configure->window == Win.Window && (Configure->width != Win.Width || Configure->height != Win.Height)) {
        Win.Width = Configure->width;
        Win.Height = Configure->height;
        NeedsDrawing = true;
      }
      break;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto& Message = *reinterpret_cast<const xcb_client_message_event_t*>(Event);
      if (DesktopPinged(Win.X, Win.Root, Win.DesktopAtoms, Win.Atoms[WmProtocols], Message)) break;
      if (Message.type == Win.Atoms[WmProtocols] && Message.format == 32 &&
          Message.data.data32[0] == Win.Atoms[WmDeleteWindow]) {
        *Key = 0;
        return WaitOver;
      }
      break;
    }
    case XCB_DESTROY_NOTIFY:  // by another client
      if (reinterpret_cast<const xcb_destroy_notify_event_t*>(Event)->window == Win.Window) {
        Win.Window = 0;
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
      return KeyPressed(Pressed, Repeat, Key);
    }
    default:
      // XKB's events share one number and tell their kind in their second byte.
      if (Win.XkbEvent != 0 && (Event->response_type & 0x7F) == Win.XkbEvent) {
        const uint8_t Kind = reinterpret_cast<const uint8_t*>(Event)[1];
        if (Kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || Kind == XCB_XKB_MAP_NOTIFY) KeysKeymapChanged();
      }
      break;
  }
  return KeepWaiting;
}

int TitleMessageLeft() {
  if (TitleRestoreAt <= 0) return -1;
  const double Left = TitleRestoreAt - Seconds();
  if (Left > 0) return static_cast<int>(Left * 1000) + 1;
  ShowTitle(Win.Title);
  Xl.xcb_flush(Win.X);
  TitleRestoreAt = 0;
  return 0;
}
