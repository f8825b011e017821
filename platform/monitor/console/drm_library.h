// libdrm, loaded with dlopen when the console view opens, never linked: a run in a window or
// on a terminal must not pay for it. Its headers give the types and the functions' signatures.
#ifndef PCXVIEW_PLATFORM_MONITOR_CONSOLE_DRM_LIBRARY_H
#define PCXVIEW_PLATFORM_MONITOR_CONSOLE_DRM_LIBRARY_H

#include <xf86drm.h>
#include <xf86drmMode.h>

#define DRM_FUNCTIONS(X)                                                                                \
  X(drmIoctl) X(drmSetMaster) X(drmDropMaster) X(drmGetCap) X(drmModeGetResources)                      \
  X(drmModeFreeResources) X(drmModeGetConnectorCurrent) X(drmModeFreeConnector) X(drmModeGetEncoder)    \
  X(drmModeFreeEncoder) X(drmModeGetCrtc) X(drmModeFreeCrtc) X(drmModeAddFB) X(drmModeRmFB)             \
  X(drmModeSetCrtc) X(drmModeDirtyFB)

#define DRM_POINTER(Name) decltype(&::Name) Name;
struct DrmLibrary {
  DRM_FUNCTIONS(DRM_POINTER)
};
#undef DRM_POINTER

extern DrmLibrary Drm;

// libdrm with every function above; false, said in a line on stderr, without it.
bool LoadDrm();

#endif
