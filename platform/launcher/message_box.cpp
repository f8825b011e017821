// The failure's message box, drawn with Xlib in X's core font: the error line (or lines) and
// an OK button. Every X server carries the font `fixed` among its built-in fonts, so the box
// shows on a server that has no font files at all; where the server also has the same face
// with Unicode's characters (xfonts-base), names outside Latin-1 read as they were typed.
//
// libX11 is loaded with dlopen when a box is due, never linked: a launch that succeeds pays
// nothing for it. Owns the box's connection, window and font.
#include "platform/launcher/message_box.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "platform/host_common/monitor_link.h"

namespace {

#define BOX_FUNCTIONS(X)                                                                        \
  X(XOpenDisplay) X(XCloseDisplay) X(XSetIOErrorHandler) X(XLoadQueryFont) X(XTextWidth16)     \
  X(XCreateSimpleWindow) X(XSelectInput) X(XChangeProperty) X(XInternAtoms) X(XSetWMProtocols) \
  X(XSetWMNormalHints) X(XSetClassHint) X(XMapWindow) X(XMapSubwindows) X(XCreateGC)           \
  X(XSetFont) X(XSetForeground) X(XDrawString16) X(XDrawRectangle) X(XNextEvent)               \
  X(XLookupKeysym) X(XFlush)

#define BOX_POINTER(Name) decltype(&::Name) Name;
struct {
  BOX_FUNCTIONS(BOX_POINTER)
} X11;
#undef BOX_POINTER

bool LoadX11() {
  void* Library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) return false;
#define BOX_LOAD(Name)                                                              \
  X11.Name = reinterpret_cast<decltype(X11.Name)>(dlsym(Library, #Name));           \
  if (X11.Name == nullptr) return false;
  BOX_FUNCTIONS(BOX_LOAD)
#undef BOX_LOAD
  return true;
}

// Unicode's face first, else the core font every server has (Latin-1 only).
const char* const FontNames[] = {"-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1", "fixed"};

const int MaxLines = 24;
const int MaxColumns = 72;  // a longer line is wrapped, at a blank where it has one
const int Margin = 14;

struct Line {
  XChar2b Chars[MaxColumns];
  int Count;
};
Line Lines[MaxLines];
int LineCount;

// The message's UTF-8 decoded and laid out in lines of at most MaxColumns characters;
// characters the font does not have become '?'.
void LayOut(const char* Message, unsigned Highest) {
  LineCount = 0;
  const auto* Byte = reinterpret_cast<const uint8_t*>(Message);
  Line* Current = nullptr;
  int LastBlank = -1;
  while (*Byte != 0 && LineCount <= MaxLines) {
    unsigned Code = *Byte++;
    int More = Code >= 0xF0 ? 3 : Code >= 0xE0 ? 2 : Code >= 0xC0 ? 1 : 0;
    if (More > 0) Code &= 0x3F >> More;
    for (; More > 0 && (*Byte & 0xC0) == 0x80; --More) Code = Code << 6 | (*Byte++ & 0x3F);
    if (More > 0 || (Code >= 0x80 && Code < 0xA0)) Code = '?';
    if (Code == '\r') continue;
    if (Current == nullptr || Code == '\n') {
      if (LineCount == MaxLines) break;
      Current = &Lines[LineCount++];
      Current->Count = 0;
      LastBlank = -1;
      if (Code == '\n') continue;
    }
    if (Current->Count == MaxColumns) {
      if (LineCount == MaxLines) break;
      Line* Next = &Lines[LineCount++];
      Next->Count = 0;
      // The word that does not fit goes on to the next line whole, where there was a blank.
      if (LastBlank > 0) {
        Next->Count = Current->Count - LastBlank - 1;
        memcpy(Next->Chars, Current->Chars + LastBlank + 1, sizeof(XChar2b) * static_cast<size_t>(Next->Count));
        Current->Count = LastBlank;
      }
      Current = Next;
      LastBlank = -1;
    }
    if (Code == ' ' || Code == '\t') {
      Code = ' ';
      LastBlank = Current->Count;
    }
    if (Code < 0x20 || Code > Highest) Code = '?';
    Current->Chars[Current->Count++] = XChar2b{static_cast<unsigned char>(Code >> 8), static_cast<unsigned char>(Code)};
  }
}

int LostCode;
// The display gone while the box shows: the run's code is still the process's.
int DisplayLost(Display*) { _exit(LostCode); }

void SetName(Display* X, Window W, Atom Utf8, Atom NetName, const char* Name) {
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Name);
  const int Length = static_cast<int>(strlen(Name));
  X11.XChangeProperty(X, W, XA_WM_NAME, XA_STRING, 8, PropModeReplace, Bytes, Length);
  X11.XChangeProperty(X, W, NetName, Utf8, 8, PropModeReplace, Bytes, Length);
}

}  // namespace

bool ShowMessageBox(const char* Message, int CodeIfLost) {
  if (!DisplayNamed() || !LoadX11()) return false;
  Display* X = X11.XOpenDisplay(nullptr);
  if (X == nullptr) return false;
  LostCode = CodeIfLost;
  X11.XSetIOErrorHandler(DisplayLost);
  XFontStruct* Font = nullptr;
  for (const char* Name : FontNames) {
    if ((Font = X11.XLoadQueryFont(X, Name)) != nullptr) break;
  }
  if (Font == nullptr) {
    X11.XCloseDisplay(X);
    return false;
  }
  const unsigned Highest = Font->max_byte1 > 0 ? 0xFFFF : Font->max_char_or_byte2;
  LayOut(Message, Highest < 0xFF ? 0x7E : Highest);
  const int LineHeight = Font->ascent + Font->descent;
  int TextWidth = 0;
  for (int I = 0; I < LineCount; ++I) {
    const int Width = X11.XTextWidth16(Font, Lines[I].Chars, Lines[I].Count);
    if (Width > TextWidth) TextWidth = Width;
  }
  static const XChar2b Ok[] = {{0, 'O'}, {0, 'K'}};
  const int OkWidth = X11.XTextWidth16(Font, Ok, 2);
  const int ButtonWidth = OkWidth + 48, ButtonHeight = LineHeight + 12;
  int Width = TextWidth > ButtonWidth ? TextWidth : ButtonWidth;
  Width = Width + 2 * Margin < 240 ? 240 : Width + 2 * Margin;
  const int Height = Margin + LineCount * LineHeight + Margin + ButtonHeight + Margin;

  const int Screen = DefaultScreen(X);
  const unsigned long Black = BlackPixel(X, Screen), White = WhitePixel(X, Screen);
  const Window Root = RootWindow(X, Screen);
  const int Left = (DisplayWidth(X, Screen) - Width) / 2, Top = (DisplayHeight(X, Screen) - Height) / 3;
  const Window Box = X11.XCreateSimpleWindow(X, Root, Left, Top, static_cast<unsigned>(Width),
                                             static_cast<unsigned>(Height), 0, Black, White);
  const int ButtonLeft = (Width - ButtonWidth) / 2, ButtonTop = Height - Margin - ButtonHeight;
  const Window Button = X11.XCreateSimpleWindow(X, Box, ButtonLeft, ButtonTop, static_cast<unsigned>(ButtonWidth),
                                                static_cast<unsigned>(ButtonHeight), 1, Black, White);
  enum { Protocols, DeleteWindow, NetWmName, Utf8String, WindowType, DialogType, AtomCount };
  const char* AtomNames[AtomCount] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING",
                                      "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"};
  Atom Atoms[AtomCount];
  X11.XInternAtoms(X, const_cast<char**>(AtomNames), AtomCount, False, Atoms);
  SetName(X, Box, Atoms[Utf8String], Atoms[NetWmName], "pcxview");
  SetName(X, Button, Atoms[Utf8String], Atoms[NetWmName], "OK");
  XClassHint Class = {const_cast<char*>("pcxview"), const_cast<char*>("pcxview")};
  X11.XSetClassHint(X, Box, &Class);
  X11.XSetWMProtocols(X, Box, &Atoms[DeleteWindow], 1);
  X11.XChangeProperty(X, Box, Atoms[WindowType], XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&Atoms[DialogType]), 1);
  XSizeHints Hints = {};
  Hints.flags = PPosition | PSize | PMinSize | PMaxSize;
  Hints.x = Left;
  Hints.y = Top;
  Hints.width = Hints.min_width = Hints.max_width = Width;
  Hints.height = Hints.min_height = Hints.max_height = Height;
  X11.XSetWMNormalHints(X, Box, &Hints);
  X11.XSelectInput(X, Box, ExposureMask | KeyPressMask | StructureNotifyMask);
  X11.XSelectInput(X, Button, ExposureMask | ButtonPressMask);
  const GC Pen = X11.XCreateGC(X, Box, 0, nullptr);
  X11.XSetFont(X, Pen, Font->fid);
  X11.XSetForeground(X, Pen, Black);
  X11.XMapSubwindows(X, Box);
  X11.XMapWindow(X, Box);
  X11.XFlush(X);

  // Until a click on OK, Return, Enter, Escape or the space bar, or the box closed.
  for (;;) {
    XEvent Event;
    X11.XNextEvent(X, &Event);
    if (Event.type == Expose && Event.xexpose.count == 0) {
      if (Event.xexpose.window == Box) {
        for (int I = 0; I < LineCount; ++I)
          X11.XDrawString16(X, Box, Pen, Margin, Margin + I * LineHeight + Font->ascent, Lines[I].Chars, Lines[I].Count);
      } else {
        X11.XDrawRectangle(X, Button, Pen, 2, 2, static_cast<unsigned>(ButtonWidth - 5),
                           static_cast<unsigned>(ButtonHeight - 5));
        X11.XDrawString16(X, Button, Pen, (ButtonWidth - OkWidth) / 2, 6 + Font->ascent, Ok, 2);
      }
    } else if (Event.type == ButtonPress && Event.xbutton.window == Button) {
      break;
    } else if (Event.type == KeyPress) {
      const KeySym Symbol = X11.XLookupKeysym(&Event.xkey, 0);
      if (Symbol == XK_Return || Symbol == XK_KP_Enter || Symbol == XK_Escape || Symbol == XK_space) break;
    } else if (Event.type == ClientMessage && static_cast<Atom>(Event.xclient.data.l[0]) == Atoms[DeleteWindow]) {
      break;
    } else if (Event.type == DestroyNotify && Event.xdestroywindow.window == Box) {
      break;
    }
  }
  X11.XCloseDisplay(X);
  return true;
}
