// The compositor's outputs as the Wayland view sees them: each one's scale and current mode,
// and which of them the surface is on. The surface's buffers are drawn at the largest scale
// among those it is on (before it is on any, the largest there is), so that it is sharp on
// each of them.
#ifndef PCXVIEW_PLATFORM_MONITOR_WAYLAND_OUTPUTS_H
#define PCXVIEW_PLATFORM_MONITOR_WAYLAND_OUTPUTS_H

#include <stdint.h>

#include "platform/monitor/wayland/wayland_libraries.h"

// An output the registry announced (its global's name), or took away.
void OutputsAdd(wl_output* Output, uint32_t Name);
void OutputsRemove(uint32_t Name);
// The surface entered or left the output; the scale to draw at now.
int OutputsEntered(wl_output* Output, bool Entered);
int OutputsScale();
// The logical size of the output the surface is on (else of the first), where one is known.
void OutputsLogicalSize(int* Width, int* Height);

#endif
