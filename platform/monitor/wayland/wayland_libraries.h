// The Wayland libraries the Wayland view uses, loaded with dlopen when it opens, never
// linked: a run on an X display or a terminal must not pay for them. libwayland-client's
// own header gives the types and signatures; the protocols' headers are generated at build
// time from the XML Debian ships (the core's from libwayland-dev's wayland.xml), and their
// inline requests call wl_proxy_* by name: wayland_libraries.cpp defines those names and
// forwards each to the function loaded.
#ifndef PCXVIEW_PLATFORM_MONITOR_WAYLAND_LIBRARIES_H
#define PCXVIEW_PLATFORM_MONITOR_WAYLAND_LIBRARIES_H

#include <wayland-client-core.h>
#include <xkbcommon/xkbcommon.h>

#include "fractional-scale-v1-client-protocol.h"
#include "presentation-time-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wayland-core-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#define WAYLAND_FUNCTIONS(X)                                                                                \
  X(wl_display_connect) X(wl_display_disconnect) X(wl_display_get_fd) X(wl_display_flush)                   \
  X(wl_display_roundtrip) X(wl_display_prepare_read) X(wl_display_cancel_read) X(wl_display_read_events)    \
  X(wl_display_dispatch_pending) X(wl_display_get_error) X(wl_proxy_marshal_array_flags)                    \
  X(wl_proxy_add_listener) X(wl_proxy_destroy) X(wl_proxy_get_version) X(wl_proxy_get_user_data)            \
  X(wl_proxy_set_user_data) X(wl_proxy_get_class)
#define XKB_FUNCTIONS(X)                                                                                    \
  X(xkb_context_new) X(xkb_context_unref) X(xkb_keymap_new_from_string) X(xkb_keymap_unref)                 \
  X(xkb_state_new) X(xkb_state_unref) X(xkb_state_update_mask) X(xkb_state_key_get_one_sym)                 \
  X(xkb_state_mod_name_is_active)

#define WAYLAND_POINTER(Name) decltype(&::Name) Name;
struct WaylandLibrary {
  WAYLAND_FUNCTIONS(WAYLAND_POINTER)
  XKB_FUNCTIONS(WAYLAND_POINTER)
};
#undef WAYLAND_POINTER

extern WaylandLibrary Wl;

// IGNORED: a listener for any event that the view takes and leaves.
template <typename... Arguments>
using Listener = void (*)(Arguments...);
struct Ignoring {
  template <typename... Arguments>
  operator Listener<Arguments...>() const {
    return [](Arguments...) {};
  }
};
#define IGNORED Ignoring()

// libwayland-client and libxkbcommon, every function found; false, said in a line on stderr,
// without them.
bool LoadWayland();

#endif
