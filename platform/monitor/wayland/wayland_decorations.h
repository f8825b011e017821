// The Wayland window's own decorations, where the compositor draws none (it offers no
// xdg-decoration: GNOME's mutter): a title bar with its buttons and a border to resize by,
// drawn by libdecor's plugin around the view's surface, so that the window can be moved,
// resized and closed with the mouse. libdecor is loaded with dlopen when the view opens; without
// it (or its plugin) the window is the plain one, which still ends on a key and on the
// compositor's close.
//
// The toplevel is then libdecor's frame: its configures, its close and the requests the view
// makes of the window (title, full screen) go through it. The surface stays the view's, with
// the picture alone in it: the decorations are the plugin's own surfaces around it.
#ifndef PCXVIEW_PLATFORM_MONITOR_WAYLAND_DECORATIONS_H
#define PCXVIEW_PLATFORM_MONITOR_WAYLAND_DECORATIONS_H

#include "platform/monitor/wayland/wayland_libraries.h"

struct FrameHandlers {
  // A configure: the content's size asked for (0 x 0 where the window chooses) and whether it
  // is full screen; sets the size the window takes.
  void (*Configure)(int Width, int Height, bool Fullscreen, int* TakenWidth, int* TakenHeight);
  // The frame took that size: the surface's answer (its commit) is due.
  void (*Configured)();
  void (*Close)();
};

// The frame around Surface, mapped with the app id and no title yet; false, said in a line
// on stderr, where libdecor cannot be had. Its first configure comes through the display's
// events, as xdg-shell's does.
bool DecorationsOpen(wl_display* Display, wl_surface* Surface, const FrameHandlers& Handlers);
// The title, drawn at once. pango, with which the plugin lays it out, keeps each thread's
// fonts apart and loads them at the thread's first title: the first is best given by the
// thread that goes on drawing them, and before any confinement.
void DecorationsTitle(const char* Title);
void DecorationsFullscreen(bool Fullscreen);
void DecorationsFree();

#endif
