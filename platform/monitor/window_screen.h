// The screen the window goes on: what its desktop leaves to windows and who manages them.
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_SCREEN_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_SCREEN_H

#include "platform/monitor/x_libraries.h"

// The window manager's work area (_NET_WORKAREA, the atom Workarea), else the whole screen
// as it is now.
void ScreenUsableArea(Display* X, Atom Workarea, int* Width, int* Height);
// The window's size in that area: 4:3, never larger than the area.
void ScreenDefaultSize(int UsableWidth, int UsableHeight, int* Width, int* Height);
// A window manager that keeps the conventions (_NET_SUPPORTING_WM_CHECK) runs: full screen
// can be asked of it.
bool ScreenHasWindowManager(Display* X, Atom SupportingWmCheck);

#endif
