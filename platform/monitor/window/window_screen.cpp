// The screen the window goes on (window_screen.h): the area its desktop leaves to windows, the
// window's size there, and whether a window manager runs. Holds no state.
#include "platform/monitor/window/window_screen.h"

#include <stdint.h>
#include <stdlib.h>

#include "platform/host_common/vga_picture.h"

UsableAreaAsked ScreenAskUsableArea(xcb_connection_t* X, xcb_window_t Root, xcb_atom_t Workarea, bool Now) {
  UsableAreaAsked Asked = {};
  Asked.Workarea = Xl.xcb_get_property(X, 0, Root, Workarea, XCB_ATOM_CARDINAL, 0, 4);
  Asked.Now = Now;
  if (Now) Asked.Geometry = Xl.xcb_get_geometry(X, Root);
  return Asked;
}

void ScreenTakeUsableArea(xcb_connection_t* X, const UsableAreaAsked& Asked, int* Width, int* Height) {
  if (Asked.Now) {
    xcb_get_geometry_reply_t* Root = Xl.xcb_get_geometry_reply(X, Asked.Geometry, nullptr);
    if (Root != nullptr) {
      *Width = Root->width;
      *Height = Root->height;
    }
    free(Root);
  }
  xcb_get_property_reply_t* Area = Xl.xcb_get_property_reply(X, Asked.Workarea, nullptr);
  if (Area != nullptr && Area->format == 32 && Area->type == XCB_ATOM_CARDINAL &&
      Xl.xcb_get_property_value_length(Area) == 16) {
    const auto* Values = static_cast<const uint32_t*>(Xl.xcb_get_property_value(Area));
    if (Values[2] > 0 && Values[3] > 0 && Values[2] < 65536 && Values[3] < 65536) {
      *Width = static_cast<int>(Values[2]);
      *Height = static_cast<int>(Values[3]);
    }
  }
  free(Area);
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
bool ScreenHasWindowManager(xcb_connection_t* X, xcb_window_t Root, xcb_atom_t SupportingWmCheck) {
  xcb_get_property_reply_t* Check = Xl.xcb_get_property_reply(
      X, Xl.xcb_get_property(X, 0, Root, SupportingWmCheck, XCB_ATOM_WINDOW, 0, 1), nullptr);
  const bool Runs = Check != nullptr && Check->format == 32 && Xl.xcb_get_property_value_length(Check) == 4;
  free(Check);
  return Runs;
}
