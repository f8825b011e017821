// The Wayland libraries, loaded at run time (wayland_libraries.h), and the entry points the
// generated protocol code calls.
#include "platform/monitor/wayland/wayland_libraries.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

WaylandLibrary Wl;

namespace {

bool Loaded;

bool Load(const char* Name, const char* File, const char* Package, void** Library) {
  *Library = dlopen(File, RTLD_NOW | RTLD_LOCAL);
  if (*Library != nullptr) return true;
  fprintf(stderr, "pcxview: no Wayland window: %s cannot be loaded (install the Debian package %s)\n", Name, Package);
  return false;
}

bool Missing(const char* Name, const char* Package) {
  fprintf(stderr, "pcxview: no Wayland window: %s is missing from the library (install the Debian package %s)\n",
          Name, Package);
  return false;
}

// The interfaces whose requests the view sends, by the name libwayland gives a proxy's class.
const wl_interface* const Interfaces[] = {
    &wl_display_interface, &wl_registry_interface, &wl_callback_interface, &wl_compositor_interface,
    &wl_shm_interface, &wl_shm_pool_interface, &wl_buffer_interface, &wl_surface_interface, &wl_region_interface,
    &wl_seat_interface, &wl_keyboard_interface, &wl_pointer_interface, &wl_output_interface,
    &xdg_wm_base_interface, &xdg_surface_interface, &xdg_toplevel_interface,
    &zxdg_decoration_manager_v1_interface, &zxdg_toplevel_decoration_v1_interface, &wp_viewporter_interface,
    &wp_viewport_interface, &wp_fractional_scale_manager_v1_interface, &wp_fractional_scale_v1_interface,
    &wp_presentation_interface, &wp_presentation_feedback_interface,
};

const wl_interface* InterfaceOf(wl_proxy* Proxy) {
  const char* Name = Wl.wl_proxy_get_class(Proxy);
  for (const wl_interface* Interface : Interfaces)
    if (strcmp(Interface->name, Name) == 0) return Interface;
  return nullptr;
}

}  // namespace

bool LoadWayland() {
  if (Loaded) return true;
  void* Library;
#define REQUIRED(Name)                                                   \
  Wl.Name = reinterpret_cast<decltype(&::Name)>(dlsym(Library, #Name));  \
  if (Wl.Name == nullptr) return Missing(#Name, Package);
  {
    const char* Package = "libwayland-client0";
    if (!Load("libwayland-client", "libwayland-client.so.0", Package, &Library)) return false;
    WAYLAND_FUNCTIONS(REQUIRED)
  }
  {
    const char* Package = "libxkbcommon0";
    if (!Load("libxkbcommon", "libxkbcommon.so.0", Package, &Library)) return false;
    XKB_FUNCTIONS(REQUIRED)
  }
#undef REQUIRED
  Loaded = true;
  return true;
}

// The generated requests' entry points. Each request's arguments come as the message's
// signature lists them (wayland.xml's types: int, uint, fixed, string, object, new_id, array,
// fd), and go on as the library's array form of the same call.
extern "C" {

// The most arguments a message has (libwayland's own bound).
const int MaxArguments = 20;

wl_proxy* wl_proxy_marshal_flags(wl_proxy* Proxy, uint32_t Opcode, const wl_interface* Interface, uint32_t Version,
                                 uint32_t Flags, ...) {
  const wl_interface* Own = InterfaceOf(Proxy);
  if (Own == nullptr || Opcode >= static_cast<uint32_t>(Own->method_count)) return nullptr;
  union wl_argument Arguments[MaxArguments];
  int Count = 0;
  va_list List;
  va_start(List, Flags);
  for (const char* Type = Own->methods[Opcode].signature; *Type != 0 && Count < MaxArguments; ++Type) {
    switch (*Type) {
      case 'i': Arguments[Count++].i = va_arg(List, int32_t); break;
      case 'u': Arguments[Count++].u = va_arg(List, uint32_t); break;
      case 'f': Arguments[Count++].f = va_arg(List, wl_fixed_t); break;
      case 's': Arguments[Count++].s = va_arg(List, const char*); break;
      case 'o': case 'n': Arguments[Count++].o = va_arg(List, wl_object*); break;
      case 'a': Arguments[Count++].a = va_arg(List, wl_array*); break;
      case 'h': Arguments[Count++].h = va_arg(List, int32_t); break;
      default: break;  // '?' (may be null) and the version a request came in
    }
  }
  va_end(List);
  return Wl.wl_proxy_marshal_array_flags(Proxy, Opcode, Interface, Version, Flags, Arguments);
}

int wl_proxy_add_listener(wl_proxy* Proxy, void (**Implementation)(void), void* Data) {
  return Wl.wl_proxy_add_listener(Proxy, Implementation, Data);
}
void wl_proxy_destroy(wl_proxy* Proxy) { Wl.wl_proxy_destroy(Proxy); }
uint32_t wl_proxy_get_version(wl_proxy* Proxy) { return Wl.wl_proxy_get_version(Proxy); }
void* wl_proxy_get_user_data(wl_proxy* Proxy) { return Wl.wl_proxy_get_user_data(Proxy); }
void wl_proxy_set_user_data(wl_proxy* Proxy, void* Data) { Wl.wl_proxy_set_user_data(Proxy, Data); }

}
