// The Wayland window's toplevel (wayland_toplevel.h). Owns xdg-shell's toplevel and its
// server-side decoration, where the window has no decorations of its own.
#include "platform/monitor/wayland/wayland_toplevel.h"

namespace {

xdg_surface* ShellSurface;
xdg_toplevel* Toplevel;
zxdg_toplevel_decoration_v1* Decoration;
// True once DecorationsOpen has taken the surface; the three proxies above then stay null, so
// title and full-screen calls must branch on this first.
bool Decorated;
FrameHandlers Handlers;

// The toplevel's configure, applied with its surface's.
int PendingWidth, PendingHeight;
bool PendingFullscreen;

// Only stores what was asked: a width or height of 0 leaves the size to the window, and nothing is
// applied until OnShellConfigure.
void OnToplevelConfigure(void*, xdg_toplevel*, int32_t NewWidth, int32_t NewHeight, wl_array* States) {
  PendingWidth = NewWidth;
  PendingHeight = NewHeight;
  PendingFullscreen = false;
  const uint32_t* State = static_cast<const uint32_t*>(States->data);
  // The array's size is in bytes, so 8 bytes hold two states.
  for (size_t I = 0; I < States->size / sizeof *State; ++I)
    if (State[I] == XDG_TOPLEVEL_STATE_FULLSCREEN) PendingFullscreen = true;
}
void OnClose(void*, xdg_toplevel*) { Handlers.Close(); }
const xdg_toplevel_listener ToplevelListener = {OnToplevelConfigure, OnClose, IGNORED, IGNORED};

void OnShellConfigure(void*, xdg_surface* From, uint32_t Serial) {
  // The acknowledgement has to come before the commit that answers this configure, which
  // Configured below may make.
  xdg_surface_ack_configure(From, Serial);
  int Taken[2];
  // The size taken is not used here, as xdg-shell learns it from the buffer committed.
  Handlers.Configure(PendingWidth, PendingHeight, PendingFullscreen, &Taken[0], &Taken[1]);
  Handlers.Configured();
}
const xdg_surface_listener ShellSurfaceListener = {OnShellConfigure};

}  // namespace

bool ToplevelOpen(xdg_wm_base* WmBase, zxdg_decoration_manager_v1* DecorationManager, wl_display* Display,
                  wl_surface* Surface, const char* Title, const FrameHandlers& Handling) {
  Handlers = Handling;
  // The window's own frame is tried only without a decoration manager; if it fails, the plain
  // toplevel below is made.
  Decorated = DecorationManager == nullptr && DecorationsOpen(Display, Surface, Handling);
  if (Decorated) return true;
  ShellSurface = xdg_wm_base_get_xdg_surface(WmBase, Surface);
  xdg_surface_add_listener(ShellSurface, &ShellSurfaceListener, nullptr);
  Toplevel = xdg_surface_get_toplevel(ShellSurface);
  xdg_toplevel_add_listener(Toplevel, &ToplevelListener, nullptr);
  xdg_toplevel_set_title(Toplevel, Title);
  xdg_toplevel_set_app_id(Toplevel, "pcxview");
  if (DecorationManager != nullptr) {
    Decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(DecorationManager, Toplevel);
    zxdg_toplevel_decoration_v1_set_mode(Decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  // A commit with no buffer: xdg-shell sends the first configure only after it, and a buffer
  // attached earlier is a protocol error.
  wl_surface_commit(Surface);
  return false;
}

void ToplevelTitle(const char* Title) {
  if (Decorated)
    DecorationsTitle(Title);
  else
    xdg_toplevel_set_title(Toplevel, Title);
}

// Only a request: the view's state changes when the resulting configure arrives. The null output
// leaves the choice to the compositor.
void ToplevelFullscreen(bool Fullscreen) {
  if (Decorated)
    DecorationsFullscreen(Fullscreen);
  else if (Fullscreen)
    xdg_toplevel_set_fullscreen(Toplevel, nullptr);
  else
    xdg_toplevel_unset_fullscreen(Toplevel);
}

// xdg-shell's objects go with the connection.
void ToplevelFree() {
  if (Decorated) DecorationsFree();
  Decorated = false;
}
