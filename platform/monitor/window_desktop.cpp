// What the desktop reads of the window (window_desktop.h): its title's text and encoding, the
// process, the machine, the pings' answers. Owns the window's icon: the same
// rectangles on a grid of 16 x 16 units as the installed icon (tools/make_icons.py writes
// those files), drawn here at the sizes task bars use. Holds no state.
#include "platform/monitor/window_desktop.h"

#include "platform/monitor/shown_picture.h"

#include <X11/Xatom.h>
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
const int IconLongs = 2 * 3 + 16 * 16 + 32 * 32 + 48 * 48;

int At(int Unit, int Size) { return (Unit * Size + 8) / 16; }

// _NET_WM_ICON: for each size its width, height and ARGB pixels, each in a long.
void DrawIcon(long* Out) {
  for (int Size : IconSizes) {
    *Out++ = Size;
    *Out++ = Size;
    memset(Out, 0, sizeof(long) * static_cast<size_t>(Size * Size));
    for (const Rectangle& R : Icon)
      for (int Y = At(R.Top, Size); Y < At(R.Bottom, Size); ++Y)
        for (int X = At(R.Left, Size); X < At(R.Right, Size); ++X) Out[Y * Size + X] = 0xFF000000L | R.Colour;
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

void DesktopProperties(Display* X, Window W, const Atom* Atoms) {
  const long Pid = getpid();
  Xl.XChangeProperty(X, W, Atoms[DesktopNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(&Pid), 1);
  char Host[256];
  if (gethostname(Host, sizeof Host) == 0) {
    Host[sizeof Host - 1] = 0;
    Xl.XChangeProperty(X, W, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(Host), static_cast<int>(strlen(Host)));
  }
  static long Pixels[IconLongs];
  DrawIcon(Pixels);
  Xl.XChangeProperty(X, W, Atoms[DesktopNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(Pixels), IconLongs);
}

// "pcxview - NAME": the picture by the name the program opened it, with a note of what its
// header claims when that is not 320 x 200 x 8 bits in one plane.
void DesktopMakeTitle(const PictureNote& Picture, char* Title, size_t Size) {
  const int Length = snprintf(Title, Size, "pcxview - %s", Picture.Name);
  if (!Picture.ShapeKnown || Length < 0 || static_cast<size_t>(Length) >= Size) return;
  if (Picture.Width == FrameWidth && Picture.Height == FrameHeight && Picture.BitsPerPixel == 8 &&
      Picture.Planes == 1)
    return;
  snprintf(Title + Length, Size - static_cast<size_t>(Length),
           " (not 320 x 200 x 8: %u x %u, %u bit%s x %u plane%s)", Picture.Width, Picture.Height,
           Picture.BitsPerPixel, Picture.BitsPerPixel == 1 ? "" : "s", Picture.Planes,
           Picture.Planes == 1 ? "" : "s");
}

void DesktopTitle(Display* X, Window W, const Atom* Atoms, const char* Utf8) {
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Utf8);
  const int Length = static_cast<int>(strlen(Utf8));
  char Latin1[1024];
  if (AsLatin1(Utf8, Latin1, sizeof Latin1))
    Xl.XChangeProperty(X, W, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(Latin1), static_cast<int>(strlen(Latin1)));
  else
    Xl.XChangeProperty(X, W, XA_WM_NAME, Atoms[DesktopUtf8String], 8, PropModeReplace, Bytes, Length);
  Xl.XChangeProperty(X, W, Atoms[DesktopNetWmName], Atoms[DesktopUtf8String], 8, PropModeReplace, Bytes, Length);
}

bool DesktopPinged(Display* X, const Atom* Atoms, Atom WmProtocols, const XEvent& Event) {
  if (Event.type != ClientMessage || Event.xclient.message_type != WmProtocols ||
      static_cast<Atom>(Event.xclient.data.l[0]) != Atoms[DesktopNetWmPing])
    return false;
  // Sent back to the root, as the window manager asks.
  XEvent Answer = Event;
  const Window Root = DefaultRootWindow(X);
  Answer.xclient.window = Root;
  Xl.XSendEvent(X, Root, False, SubstructureNotifyMask | SubstructureRedirectMask, &Answer);
  Xl.XFlush(X);
  return true;
}
