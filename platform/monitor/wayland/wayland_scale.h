// The scale the Wayland view's buffers are drawn at. Where the compositor offers fractional
// scales (wp_fractional_scale_v1, with wp_viewporter to show a buffer at a size of its own),
// the buffer has the surface's exact size in device pixels at the scale it prefers (125 %,
// 150 %...), and the viewport gives it the surface's logical size; elsewhere the buffer is the
// whole scale of the outputs (wayland_outputs.h) times the size, set as the buffer's scale.
#ifndef PCXVIEW_PLATFORM_MONITOR_WAYLAND_SCALE_H
#define PCXVIEW_PLATFORM_MONITOR_WAYLAND_SCALE_H

#include "platform/monitor/wayland/wayland_libraries.h"

// The surface's fractional scale, where both are offered (either may be null).
void ScaleFollow(wl_surface* Surface, wp_fractional_scale_manager_v1* Manager, wp_viewporter* Viewporter);
// The compositor said another fractional scale since the last call.
bool ScaleChanged();
// For a surface of Width x Height logical pixels on outputs of whole scale Whole: the buffer's
// size in device pixels; and, with the buffer about to be attached, the surface told how to
// show it (its buffer scale or its viewport).
void ScaleBuffer(int Width, int Height, int Whole, int* BufferWidth, int* BufferHeight);
void ScaleShow(int Width, int Height, int Whole);
void ScaleFree();

#endif
