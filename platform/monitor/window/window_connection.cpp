// The window's connection and its making (window_connection.h). Owns the connection, the
// window and its atoms.
#include "platform/monitor/window/window_connection.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/monitor/bounded_open.h"
#include "platform/monitor/window/window_image.h"
#include "platform/monitor/window/window_keys.h"
#include "platform/monitor/window/window_screen.h"

WindowConnection Win;

namespace {

const char* const AtomNames[WindowAtomCount] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_STATE",
                                                "_NET_WM_STATE_FULLSCREEN", "_NET_WORKAREA",
                                                "_NET_SUPPORTING_WM_CHECK"};
WindowVisual TheVisual;

// An 8-bit screen's PseudoColor visual of 256 cells: the DAC is a colormap, the picture's
// colours exact.
bool PickIndexedVisual() {
  const xcb_screen_t* Screen = Win.Screen;
  for (auto Depth = Xl.xcb_screen_allowed_depths_iterator(Screen); Depth.rem; Xl.xcb_depth_next(&Depth)) {
    if (Depth.data->depth != 8) continue;
    for (auto Visual = Xl.xcb_depth_visuals_iterator(Depth.data); Visual.rem; Xl.xcb_visualtype_next(&Visual))
      if (Visual.data->_class == XCB_VISUAL_CLASS_PSEUDO_COLOR && Visual.data->colormap_entries >= 256) {
        TheVisual = {Visual.data, 8, true};
        return true;
      }
  }
  return false;
}

// A TrueColor visual of 15 bits or more: the screen's own when it is one, else the first of
// the deepest usual depths the screen has one at; else an indexed one.
bool PickVisual() {
  static const int Depths[] = {0, 24, 32, 16, 15};  // 0: the screen's own
  const xcb_screen_t* Screen = Win.Screen;
  for (int Wanted : Depths) {
    for (auto Depth = Xl.xcb_screen_allowed_depths_iterator(Screen); Depth.rem; Xl.xcb_depth_next(&Depth)) {
      if (Wanted == 0 ? Depth.data->depth != Screen->root_depth || Depth.data->depth < 15 : Depth.data->depth != Wanted)
        continue;
      for (auto Visual = Xl.xcb_depth_visuals_iterator(Depth.data); Visual.rem; Xl.xcb_visualtype_next(&Visual)) {
        if (Visual.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) continue;
        if (Wanted == 0 && Visual.data->visual_id != Screen->root_visual) continue;
        TheVisual = {Visual.data, Depth.data->depth, false};
        return true;
      }
    }
  }
  if (PickIndexedVisual()) return true;
  fprintf(stderr, "pcxview: no window: the X screen has %d-bit colour and no true-colour visual\n", Screen->root_depth);
  return false;
}

// The atoms' answers; false when the connection ended meanwhile.
bool TakeAtoms(const xcb_intern_atom_cookie_t* Asked, xcb_atom_t* Into, int Count) {
  for (int I = 0; I < Count; ++I) {
    xcb_intern_atom_reply_t* Reply = Xl.xcb_intern_atom_reply(Win.X, Asked[I], nullptr);
    Into[I] = Reply != nullptr ? Reply->atom : XCB_NONE;
    free(Reply);
  }
  return !Xl.xcb_connection_has_error(Win.X);
}

// The properties a window manager reads before it maps the window.
void SetWindowProperties(int Left, int Top, int Width, int Height) {
  xcb_connection_t* X = Win.X;
  const xcb_atom_t Protocols[] = {Win.Atoms[WmDeleteWindow], Win.DesktopAtoms[DesktopNetWmPing]};
  Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, Win.Window, Win.Atoms[WmProtocols], XCB_ATOM_ATOM, 32, 2,
                         Protocols);
  ShowTitle(Win.Title);
  DesktopProperties(X, Win.Window, Win.DesktopAtoms);
  static const char Class[] = "pcxview\0pcxview";  // instance and class
  Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, Win.Window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof Class,
                         Class);
  // WM_NORMAL_HINTS: the position and size as the program's (USPosition 1, USSize 2,
  // PPosition 4, PSize 8), then x, y, width, height and the fields not given.
  uint32_t Hints[18] = {4 | 8, static_cast<uint32_t>(Left), static_cast<uint32_t>(Top), static_cast<uint32_t>(Width),
                        static_cast<uint32_t>(Height)};
  Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, Win.Window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                         18, Hints);
}

// The connection's own round trip; false, said, when there is no display to connect to.
bool Connect() {
  int ScreenNumber = 0;
  Win.X = Xl.xcb_connect(nullptr, &ScreenNumber);
  if (Xl.xcb_connection_has_error(Win.X)) {
    Xl.xcb_disconnect(Win.X);
    Win.X = nullptr;
    const char* Name = getenv("DISPLAY");
    if (Name != nullptr && Name[0] != 0)
      fprintf(stderr, "pcxview: no window: the X display %s cannot be opened\n", Name);
    else  // a Wayland desktop without its X server
      fprintf(stderr, "pcxview: no window: DISPLAY is not set (the window needs an X server, on Wayland Xwayland)\n");
    return false;
  }
  auto Screens = Xl.xcb_setup_roots_iterator(Xl.xcb_get_setup(Win.X));
  for (int I = 0; I < ScreenNumber && Screens.rem > 1; ++I) Xl.xcb_screen_next(&Screens);
  Win.Screen = Screens.data;
  Win.Root = Win.Screen->root;
  return true;
}

// The first turn: the atoms, the image's extensions and the keyboard.
bool AskFirst() {
  xcb_connection_t* X = Win.X;
  const char* Names[WindowAtomCount + DesktopAtomCount];
  memcpy(Names, AtomNames, sizeof AtomNames);
  memcpy(Names + WindowAtomCount, DesktopAtomNames, sizeof DesktopAtomNames);
  xcb_intern_atom_cookie_t AtomsAsked[WindowAtomCount + DesktopAtomCount];
  for (int I = 0; I < WindowAtomCount + DesktopAtomCount; ++I)
    AtomsAsked[I] = Xl.xcb_intern_atom(X, 0, static_cast<uint16_t>(strlen(Names[I])), Names[I]);
  if (!ImageAsk(X, TheVisual)) return false;
  KeysAsk(X);
  if (Xl.Xkb != nullptr) Xl.xcb_prefetch_extension_data(X, Xl.Xkb);
  xcb_atom_t Both[WindowAtomCount + DesktopAtomCount];
  if (!TakeAtoms(AtomsAsked, Both, WindowAtomCount + DesktopAtomCount)) return false;
  memcpy(Win.Atoms, Both, sizeof Win.Atoms);
  memcpy(Win.DesktopAtoms, Both + WindowAtomCount, sizeof Win.DesktopAtoms);
  KeysTake();
  return true;
}

// The second: the area the desktop leaves to windows, and RENDER's formats. The window's
// place and size in that area.
void AskSecond(int* Left, int* Top, int* Width, int* Height) {
  const UsableAreaAsked AreaAsked = ScreenAskUsableArea(Win.X, Win.Root, Win.Atoms[NetWorkarea], false);
  ImageAskFormats();
  int UsableWidth = Win.Screen->width_in_pixels, UsableHeight = Win.Screen->height_in_pixels;
  ScreenTakeUsableArea(Win.X, AreaAsked, &UsableWidth, &UsableHeight);
  ImageTakeFormats();
  ScreenDefaultSize(UsableWidth, UsableHeight, Width, Height);
  *Left = (UsableWidth - *Width) / 2;
  *Top = (UsableHeight - *Height) / 2;
}

// A held key's repeats without releases between them, so that they are told apart. A client
// of XKB gets XKB's notices of a new keymap (another layout, a keyboard of its own for
// each command of a virtual one) instead of the core MappingNotify: those are asked for too.
void AskDetectableRepeats() {
  const xcb_query_extension_reply_t* Xkb = Xl.Xkb != nullptr ? Xl.xcb_get_extension_data(Win.X, Xl.Xkb) : nullptr;
  if (Xkb == nullptr || !Xkb->present) return;
  Xl.xcb_discard_reply(Win.X, Xl.xcb_xkb_use_extension(Win.X, 1, 0).sequence);
  const uint32_t Repeats = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  Xl.xcb_discard_reply(
      Win.X, Xl.xcb_xkb_per_client_flags(Win.X, XCB_XKB_ID_USE_CORE_KBD, Repeats, Repeats, 0, 0, 0).sequence);
  const uint16_t Notices = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  const uint16_t MapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
  const xcb_xkb_select_events_details_t NoDetails = {};
  Xl.xcb_xkb_select_events(Win.X, XCB_XKB_ID_USE_CORE_KBD, Notices, 0, Notices, MapParts, MapParts, &NoDetails);
  Win.XkbEvent = Xkb->first_event;
}

// The third: the window made, its properties set, its image prepared, mapped; false, said,
// when the server refused it.
bool MakeWindow(int Left, int Top, int Width, int Height) {
  xcb_connection_t* X = Win.X;
  const bool OwnVisual = TheVisual.Visual->visual_id != Win.Screen->root_visual;
  xcb_colormap_t Colormap = Win.Screen->default_colormap;
  if (OwnVisual || TheVisual.Indexed) {
    // An indexed visual's cells all ours, for the DAC's 256 entries.
    Colormap = Xl.xcb_generate_id(X);
    Xl.xcb_create_colormap(X, TheVisual.Indexed ? XCB_COLORMAP_ALLOC_ALL : XCB_COLORMAP_ALLOC_NONE, Colormap,
                           Win.Root, TheVisual.Visual->visual_id);
  }
  Win.Window = Xl.xcb_generate_id(X);
  // Black background and border in every true-colour visual; in an indexed one, the DAC's
  // entry 0, as the VGA's border shows it.
  const uint32_t Values[] = {0, 0,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS |
                                 XCB_EVENT_MASK_KEY_RELEASE,
                             Colormap};
  const xcb_void_cookie_t WindowAsked = Xl.xcb_create_window_checked(
      X, TheVisual.Depth, Win.Window, Win.Root, static_cast<int16_t>(Left), static_cast<int16_t>(Top),
      static_cast<uint16_t>(Width), static_cast<uint16_t>(Height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
      TheVisual.Visual->visual_id, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
      Values);
  Win.Width = Width;
  Win.Height = Height;
  SetWindowProperties(Left, Top, Width, Height);
  Win.Gc = Xl.xcb_generate_id(X);
  Xl.xcb_create_gc(X, Win.Gc, Win.Window, 0, nullptr);
  ImagePrepare(Win.Window, Win.Gc, Colormap, Width, Height);
  // A window manager installs a window's colormap while it has the focus; without one, the
  // window's own is installed here, or its cells would show in the default colormap's colours.
  if (TheVisual.Indexed && !ScreenHasWindowManager(X, Win.Root, Win.Atoms[NetSupportingWmCheck]))
    Xl.xcb_install_colormap(X, Colormap);
  Xl.xcb_map_window(X, Win.Window);
  AskDetectableRepeats();
  // Its answer: a window the server refused would otherwise wait unseen for ever.
  xcb_generic_error_t* Refused = Xl.xcb_request_check(X, WindowAsked);
  if (Refused != nullptr || Xl.xcb_connection_has_error(X)) {
    free(Refused);
    fprintf(stderr, "pcxview: no window: the X server refused to make it\n");
    return false;
  }
  ImagePrepared();
  return true;
}

}  // namespace

bool ConnectWindow() {
  if (!Connect()) return false;
  OpenStageDone();
  int Left, Top, Width, Height;
  if (!PickVisual() || !AskFirst()) {
    DisconnectWindow();
    return false;
  }
  AskSecond(&Left, &Top, &Width, &Height);
  if (!MakeWindow(Left, Top, Width, Height)) {
    DisconnectWindow();
    return false;
  }
  return true;
}

void DisconnectWindow() {
  xcb_connection_t* X = Win.X;
  if (X == nullptr) return;
  if (!Xl.xcb_connection_has_error(X)) {
    ImageFree();
    if (Win.Gc != 0) Xl.xcb_free_gc(X, Win.Gc);
    if (Win.Window != 0) Xl.xcb_destroy_window(X, Win.Window);
    Xl.xcb_flush(X);
  }
  KeysFree();
  Xl.xcb_disconnect(X);
  Win.X = nullptr;
  Win.Gc = 0;
  Win.Window = 0;
}

void ShowTitle(const char* Text) { DesktopTitle(Win.X, Win.Window, Win.DesktopAtoms, Text); }
