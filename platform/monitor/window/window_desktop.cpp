// What the desktop reads of the window (window_desktop.h): its title's text and encoding, the
// process, the machine, the pings' answers. Owns the window's icon: the same
// rectangles on a grid of 16 x 16 units as the installed icon (tools/make_icons.py writes
// those files), drawn here at the sizes task bars use. Holds no state.
#include "platform/monitor/window/window_desktop.h"

#include "platform/monitor/shown_picture.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

const char* const DesktopAtomNames[DesktopAtomCount] = {"_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID",
                                                        "_NET_WM_ICON", "_NET_WM_PING"};

namespace {

struct Rectangle {
  uint8_t Left, Top, Right, Bottom;
  uint32_t Colour;
};
// As in tools/make_icons.py: the body with its corners cut, the stand, the screen's border,
// then the screen's 4 x 3 cells of the VGA's first colours.
const Rectangle Icon[] = {
    {1, 0, 15, 16, 0x2B2F3A},  {0, 1, 16, 15, 0x2B2F3A},  {5, 13, 11, 15, 0x8A8F9C}, {1, 2, 15, 13, 0x11131A},
    {2, 3, 5, 6, 0x0000AA},    {5, 3, 8, 6, 0x00AA00},    {8, 3, 11, 6, 0x00AAAA},   {11, 3, 14, 6, 0xAA0000},
    {2, 6, 5, 9, 0xAA00AA},    {5, 6, 8, 9, 0xAA5500},    {8, 6, 11, 9, 0xAAAAAA},   {11, 6, 14, 9, 0x5555FF},
    {2, 9, 5, 12, 0x55FF55},   {5, 9, 8, 12, 0x55FFFF},   {8, 9, 11, 12, 0xFF5555},  {11, 9, 14, 12, 0xFFFF55},
};
const int IconSizes[] = {16, 32, 48};
const int IconWords = 2 * 3 + 16 * 16 + 32 * 32 + 48 * 48;

int At(int Unit, int Size) { return (Unit * Size + 8) / 16; }

// _NET_WM_ICON: for each size its width, height and ARGB pixels, each in 32 bits.
void DrawIcon(uint32_t* Out) {
  for (int Size : IconSizes) {
    *Out++ = Size;
    *Out++ = Size;
    memset(Out, 0, sizeof(uint32_t) * static_cast<size_t>(Size * Size));
    for (const Rectangle& R : Icon)
      for (int Y = At(R.Top, Size); Y < At(R.Bottom, Size); ++Y)
        for (int X = At(R.Left, Size); X < At(R.Right, Size); ++X) Out[Y * Size + X] = 0xFF000000u | R.Colour;
    Out += Size * Size;
  }
}

// UTF-8 as Latin-1, false when a character has no Latin-1 byte (or the text is no UTF-8).
bool AsLatin1(const char* Utf8, char* Out, size_t Room) {
  const auto* In = reinterpret_cast<const uint8_t*>(Utf8);
  size_t Length = 0;
  while (*In != 0) {
    unsigned Code = *In++;
    if (Code >= 0x80) {
      if ((Code & 0xE0) != 0xC0 || (*In & 0xC0) != 0x80) return false;
      Code = (Code & 0x1F) << 6 | (*In++ & 0x3F);
      if (Code < 0x80 || Code > 0xFF) return false;
    }
    if (Length + 1 >= Room) return false;
    Out[Length++] = static_cast<char>(Code);
  }
  Out[Length] = 0;
  return true;
}

}  // namespace

void DesktopProperties(xcb_connection_t* X, xcb_window_t W, const xcb_atom_t* Atoms) {
  const uint32_t Pid = static_cast<uint32_t>(getpid());
  Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, W, Atoms[DesktopNetWmPid], XCB_ATOM_CARDINAL, 32, 1, &Pid);
  char Host[256];
  if (gethostname(Host, sizeof Host) == 0) {
    Host[sizeof Host - 1] = 0;
    Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, W, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                           static_cast<uint32_t>(strlen(Host)), Host);
  }
  static uint32_t Pixels[IconWords];
  DrawIcon(Pixels);
  Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, W, Atoms[DesktopNetWmIcon], XCB_ATOM_CARDINAL, 32, IconWords,
                         Pixels);
}

void DesktopTitle(xcb_connection_t* X, xcb_window_t W, const xcb_atom_t* Atoms, const char* Utf8) {
  const auto Length = static_cast<uint32_t>(strlen(Utf8));
  char Latin1[1024];
  if (AsLatin1(Utf8, Latin1, sizeof Latin1))
    Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, W, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                           static_cast<uint32_t>(strlen(Latin1)), Latin1);
  else
    Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, W, XCB_ATOM_WM_NAME, Atoms[DesktopUtf8String], 8, Length, Utf8);
  Xl.xcb_change_property(X, XCB_PROP_MODE_REPLACE, W, Atoms[DesktopNetWmName], Atoms[DesktopUtf8String], 8, Length,
                         Utf8);
}

bool DesktopPinged(xcb_connection_t* X, xcb_window_t Root, const xcb_atom_t* Atoms, xcb_atom_t WmProtocols,
                   const xcb_client_message_event_t& Event) {
  if (Event.type != WmProtocols || Event.format != 32 || Event.data.data32[0] != Atoms[DesktopNetWmPing]) return false;
  // Sent back to the root, as the window manager asks.
  xcb_client_message_event_t Answer = Event;
  Answer.response_type = XCB_CLIENT_MESSAGE;
  Answer.window = Root;
  Xl.xcb_send_event(X, 0, Root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                    reinterpret_cast<const char*>(&Answer));
  Xl.xcb_flush(X);
  return true;
}
