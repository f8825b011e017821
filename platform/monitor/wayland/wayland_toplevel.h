// The Wayland window's toplevel: xdg-shell's own, decorated by the compositor where it offers
// that (xdg-decoration: KDE's, sway's), else the frame of the window's own decorations
// (wayland_decorations.h), else, without libdecor, a plain one. Either way its configures and
// its close reach the view through the same handlers.
#ifndef PCXVIEW_PLATFORM_MONITOR_WAYLAND_TOPLEVEL_H
#define PCXVIEW_PLATFORM_MONITOR_WAYLAND_TOPLEVEL_H

#include "platform/monitor/wayland/wayland_decorations.h"

// Surface made a toplevel titled Title (the decorations' frame, untitled until
// ToplevelTitle), with the app id; true where it is the decorations' frame.
bool ToplevelOpen(xdg_wm_base* WmBase, zxdg_decoration_manager_v1* DecorationManager, wl_display* Display,
                  wl_surface* Surface, const char* Title, const FrameHandlers& Handlers);
void ToplevelTitle(const char* Title);
void ToplevelFullscreen(bool Fullscreen);
void ToplevelFree();

#endif
