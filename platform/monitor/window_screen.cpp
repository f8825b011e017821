// The screen the window goes on (window_screen.h): the area its desktop leaves to windows, the
// window's size there, and whether a window manager runs. Holds no state.
#include "platform/monitor/window_screen.h"

#include <X11/Xatom.h>

namespace {

const int AspectWidth = 320, AspectHeight = 240;  // 4:3, pixels 1.2 tall

}  // namespace

// The area the window's desktop leaves to windows: the window manager's work area, else the
// whole screen.
void ScreenUsableArea(Display* X, Atom Workarea, int* Width, int* Height) {
  // The root's size as it is now: the screen may have changed since the connection opened.
  Window Root;
  int Left, Top;
  unsigned RootWidth, RootHeight, Border, RootDepth;
  if (Xl.XGetGeometry(X, DefaultRootWindow(X), &Root, &Left, &Top, &RootWidth, &RootHeight, &Border, &RootDepth)) {
    *Width = static_cast<int>(RootWidth);
    *Height = static_cast<int>(RootHeight);
  } else {
    *Width = DisplayWidth(X, DefaultScreen(X));
    *Height = DisplayHeight(X, DefaultScreen(X));
  }
  Atom Type;
  int Format;
  unsigned long Count, After;
  unsigned char* Data = nullptr;
  if (Xl.XGetWindowProperty(X, DefaultRootWindow(X), Workarea, 0, 4,
                            False, XA_CARDINAL, &Type, &Format, &Count, &After, &Data) == Success &&
      Data != nullptr && Format == 32 && Count == 4) {
    const long* Area = reinterpret_cast<const long*>(Data);
    if (Area[2] > 0 && Area[3] > 0) {
      *Width = static_cast<int>(Area[2]);
      *Height = static_cast<int>(Area[3]);
    }
  }
  if (Data != nullptr) Xl.XFree(Data);
}

// The largest whole multiple of 320 x 240 that leaves a tenth of the usable area around it;
// on a screen too small for 320 x 240 itself, the largest 4:3 that fits it.
void ScreenDefaultSize(int UsableWidth, int UsableHeight, int* Width, int* Height) {
  const int ByWidth = UsableWidth * 9 / 10 / AspectWidth, ByHeight = UsableHeight * 9 / 10 / AspectHeight;
  const int Scale = ByWidth < ByHeight ? ByWidth : ByHeight;
  if (Scale >= 1) {
    *Width = Scale * AspectWidth;
    *Height = Scale * AspectHeight;
    return;
  }
  if (UsableWidth >= AspectWidth && UsableHeight >= AspectHeight) {
    *Width = AspectWidth;
    *Height = AspectHeight;
    return;
  }
  *Width = UsableWidth * AspectHeight <= UsableHeight * AspectWidth ? UsableWidth : UsableHeight * AspectWidth / AspectHeight;
  *Height = *Width * AspectHeight / AspectWidth;
  if (*Width < 4 || *Height < 3) {
    *Width = 4;
    *Height = 3;
  }
}

// A window manager that keeps the conventions, which full screen asks of it, runs.
bool ScreenHasWindowManager(Display* X, Atom SupportingWmCheck) {
  Atom Type;
  int Format;
  unsigned long Count, After;
  unsigned char* Data = nullptr;
  const bool Runs = Xl.XGetWindowProperty(X, DefaultRootWindow(X), SupportingWmCheck, 0, 1, False,
                                          XA_WINDOW, &Type, &Format, &Count, &After, &Data) == Success &&
                    Data != nullptr && Count == 1;
  if (Data != nullptr) Xl.XFree(Data);
  return Runs;
}

