// The X libraries the window uses, loaded with dlopen when it opens, never linked: a run on
// a terminal must not pay for them. Their headers give the types and the functions'
// signatures.
//
// XCB, not Xlib: its requests go out together and their replies are read when they are
// needed, so the window asks the server everything it needs in three round trips after the
// connection, and its connection costs one (Xlib's opening alone takes about seven). Over a
// link of 100 ms each way that is the picture in under a second instead of 3.5.
#ifndef PCXVIEW_PLATFORM_MONITOR_X_LIBRARIES_H
#define PCXVIEW_PLATFORM_MONITOR_X_LIBRARIES_H

#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// XKB's header names a field "explicit", a word of C++'s.
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit

#define XCB_FUNCTIONS(X)                                                                                \
  X(xcb_connect) X(xcb_disconnect) X(xcb_connection_has_error) X(xcb_get_setup) X(xcb_flush)            \
  X(xcb_get_file_descriptor) X(xcb_generate_id) X(xcb_poll_for_event) X(xcb_request_check)              \
  X(xcb_discard_reply) X(xcb_prefetch_extension_data) X(xcb_get_extension_data)                         \
  X(xcb_setup_roots_iterator) X(xcb_screen_next) X(xcb_screen_allowed_depths_iterator) X(xcb_depth_next) \
  X(xcb_depth_visuals_iterator) X(xcb_visualtype_next) X(xcb_setup_pixmap_formats_iterator)             \
  X(xcb_format_next) X(xcb_intern_atom) X(xcb_intern_atom_reply) X(xcb_get_property)                    \
  X(xcb_get_property_reply) X(xcb_get_property_value) X(xcb_get_property_value_length)                  \
  X(xcb_change_property) X(xcb_create_colormap) X(xcb_store_colors) X(xcb_install_colormap)            \
  X(xcb_create_window_checked) X(xcb_destroy_window)      \
  X(xcb_map_window) X(xcb_configure_window) X(xcb_create_gc) X(xcb_free_gc) X(xcb_put_image)            \
  X(xcb_create_pixmap) X(xcb_free_pixmap) X(xcb_get_image) X(xcb_get_image_reply) X(xcb_get_image_data) \
  X(xcb_get_image_data_length) X(xcb_send_event) X(xcb_get_input_focus) X(xcb_get_input_focus_reply)    \
  X(xcb_get_geometry) X(xcb_get_geometry_reply) X(xcb_get_modifier_mapping)                             \
  X(xcb_get_modifier_mapping_reply) X(xcb_get_modifier_mapping_keycodes)
#define XCB_KEYSYMS_FUNCTIONS(X)                                                                        \
  X(xcb_key_symbols_alloc) X(xcb_key_symbols_free) X(xcb_key_symbols_get_keysym)                        \
  X(xcb_key_symbols_get_keycode) X(xcb_refresh_keyboard_mapping) X(xcb_is_keypad_key)
#define XCB_SHM_FUNCTIONS(X) X(xcb_shm_attach_checked) X(xcb_shm_detach) X(xcb_shm_put_image)
#define XCB_RENDER_FUNCTIONS(X)                                                                         \
  X(xcb_render_query_version) X(xcb_render_query_version_reply) X(xcb_render_query_pict_formats)        \
  X(xcb_render_query_pict_formats_reply) X(xcb_render_query_pict_formats_screens_iterator)              \
  X(xcb_render_pictscreen_next) X(xcb_render_pictscreen_depths_iterator) X(xcb_render_pictdepth_next)   \
  X(xcb_render_pictdepth_visuals_iterator) X(xcb_render_pictvisual_next)                                \
  X(xcb_render_create_picture_checked) X(xcb_render_free_picture) X(xcb_render_set_picture_filter)      \
  X(xcb_render_set_picture_transform) X(xcb_render_composite)
#define XCB_XKB_FUNCTIONS(X) X(xcb_xkb_use_extension) X(xcb_xkb_per_client_flags) X(xcb_xkb_select_events)

#define X_POINTER(Name) decltype(&::Name) Name;
// libxcb and libxcb-keysyms, without which there is no window; the others each optional:
// without one, the window is drawn the slower way (shared memory, RENDER) or a held key's
// repeats come as presses (XKB).
struct XLibrary {
  XCB_FUNCTIONS(X_POINTER)
  XCB_KEYSYMS_FUNCTIONS(X_POINTER)
  XCB_SHM_FUNCTIONS(X_POINTER)
  XCB_RENDER_FUNCTIONS(X_POINTER)
  XCB_XKB_FUNCTIONS(X_POINTER)
  xcb_extension_t *Shm, *Render, *Xkb;  // the extensions' ids; null where not loaded
};
#undef X_POINTER

extern XLibrary Xl;

// libxcb, libxcb-keysyms and what there is of the others; false, said in a line on stderr,
// without the first two.
bool LoadX();

#endif
