// The Wayland view's picture: the frame drawn into wl_shm buffers at the surface's size in
// device pixels, scaled nearest-neighbour into the largest 4:3 area, centred between black
// bars, so that each picture pixel is a block of whole device pixels and the compositor has
// nothing to scale. Each buffer is a memfd of its own, mapped here and passed to the
// compositor over the socket; at most two (one shown, one drawn), made again at a new size.
#ifndef PCXVIEW_PLATFORM_MONITOR_WAYLAND_BUFFERS_H
#define PCXVIEW_PLATFORM_MONITOR_WAYLAND_BUFFERS_H

#include "platform/monitor/wayland/wayland_libraries.h"

void BuffersUse(wl_shm* Shm);
// A buffer of Width x Height device pixels holding the frame and DAC as they are now, for
// the surface to attach; null when none is free (both with the compositor: the next is
// drawn once one is released, BuffersReleased) or none can be made (said on stderr once).
wl_buffer* BuffersDraw(int Width, int Height);
// A buffer the compositor has given back since the last call.
bool BuffersReleased();
void BuffersFree();

#endif
