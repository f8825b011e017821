// The screen the window goes on: what its desktop leaves to windows and who manages them.
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_SCREEN_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_SCREEN_H

#include "platform/monitor/window/x_libraries.h"

// The questions for the area the desktop leaves to windows, asked without a wait: the window
// manager's work area (_NET_WORKAREA, the atom Workarea), and, with Now, the screen's size as
// it is now (it may have changed since the connection opened).
struct UsableAreaAsked {
  xcb_get_property_cookie_t Workarea;
  xcb_get_geometry_cookie_t Geometry;
  bool Now;
};
UsableAreaAsked ScreenAskUsableArea(xcb_connection_t* X, xcb_window_t Root, xcb_atom_t Workarea, bool Now);
// Their answers: the work area, else the screen (Width x Height when not asked for now).
void ScreenTakeUsableArea(xcb_connection_t* X, const UsableAreaAsked& Asked, int* Width, int* Height);
// The window's size in that area: 4:3, never larger than the area.
void ScreenDefaultSize(int UsableWidth, int UsableHeight, int* Width, int* Height);
// A window manager that keeps the conventions (_NET_SUPPORTING_WM_CHECK) runs: full screen
// can be asked of it.
bool ScreenHasWindowManager(xcb_connection_t* X, xcb_window_t Root, xcb_atom_t SupportingWmCheck);

#endif
