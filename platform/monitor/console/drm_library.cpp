// libdrm, loaded at run time (drm_library.h).
#include "platform/monitor/console/drm_library.h"

#include <dlfcn.h>
#include <stdio.h>

// Gathers libdrm's entry points in one table of pointers, looked up by name, which callers go
// through as in Drm.drmIoctl. The table starts out null, so LoadDrm has to return true before the
// first such call.
DrmLibrary Drm;

bool LoadDrm() {
  static bool Loaded;
  if (Loaded) return true;
  void* Library = dlopen("libdrm.so.2", RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) {
    fprintf(stderr, "pcxview: not on the whole console: libdrm cannot be loaded (install the Debian package libdrm2)\n");
    return false;
  }
// decltype takes the signature from libdrm's header without needing the symbol at link time. A
// missing name returns with Loaded still false, so a later call starts over.
#define ASSIGN(Name)                                                                                        \
  Drm.Name = reinterpret_cast<decltype(&::Name)>(dlsym(Library, #Name));                                    \
  if (Drm.Name == nullptr) {                                                                                \
    fprintf(stderr, "pcxview: not on the whole console: %s is missing from libdrm (install the Debian "      \
                    "package libdrm2)\n", #Name);                                                           \
    return false;                                                                                           \
  }
  DRM_FUNCTIONS(ASSIGN)
#undef ASSIGN
  Loaded = true;
  return true;
}
