// The Wayland view's scale (wayland_scale.h). Owns the fractional scale's and the viewport's
// proxies.
#include "platform/monitor/wayland/wayland_scale.h"

namespace {

wl_surface* TheSurface;
wp_fractional_scale_v1* Fractional;
wp_viewport* Viewport;
// The preferred scale in 120ths (180: 150 %); 0 until the compositor says one.
uint32_t Preferred;
bool Changed;

void OnPreferred(void*, wp_fractional_scale_v1*, uint32_t Scale) {
  if (Scale == Preferred) return;
  Preferred = Scale;
  Changed = true;
}
const wp_fractional_scale_v1_listener FractionalListener = {OnPreferred};

// A logical length at the preferred scale, rounded half away from zero as the protocol says.
int AtPreferred(int Length) { return static_cast<int>((static_cast<int64_t>(Length) * Preferred + 60) / 120); }

}  // namespace

void ScaleFollow(wl_surface* Surface, wp_fractional_scale_manager_v1* Manager, wp_viewporter* Viewporter) {
  TheSurface = Surface;
  if (Manager == nullptr || Viewporter == nullptr) return;
  Fractional = wp_fractional_scale_manager_v1_get_fractional_scale(Manager, Surface);
  wp_fractional_scale_v1_add_listener(Fractional, &FractionalListener, nullptr);
  Viewport = wp_viewporter_get_viewport(Viewporter, Surface);
}

bool ScaleChanged() {
  const bool Was = Changed;
  Changed = false;
  return Was;
}

void ScaleBuffer(int Width, int Height, int Whole, int* BufferWidth, int* BufferHeight) {
  const bool Exact = Viewport != nullptr && Preferred != 0;
  *BufferWidth = Exact ? AtPreferred(Width) : Width * Whole;
  *BufferHeight = Exact ? AtPreferred(Height) : Height * Whole;
}

void ScaleShow(int Width, int Height, int Whole) {
  if (Viewport != nullptr && Preferred != 0) {
    wl_surface_set_buffer_scale(TheSurface, 1);
    wp_viewport_set_destination(Viewport, Width, Height);
  } else {
    wl_surface_set_buffer_scale(TheSurface, Whole);
  }
}

void ScaleFree() {
  if (Viewport != nullptr) wp_viewport_destroy(Viewport);
  if (Fractional != nullptr) wp_fractional_scale_v1_destroy(Fractional);
  Viewport = nullptr;
  Fractional = nullptr;
}
