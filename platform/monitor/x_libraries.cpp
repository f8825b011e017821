// The X libraries, loaded at run time (x_libraries.h), and the note of a refused request.
#include "platform/monitor/x_libraries.h"

#include <dlfcn.h>
#include <stdio.h>

// Fills two tables of function pointers from shared libraries opened at run time. LoadX has to
// succeed before a call goes through Xl: it insists on each libX11 function, while libXext and
// libXrender only decide HasShm and Loaded. The library handles are not closed, so the pointers
// stay valid until the process ends.
XLibrary Xl;
RenderLibrary Xr;
bool XFailed;

// Xlib ignores the result; what matters is that this returns, since Xlib's default handler would
// end the process.
int RememberXError(Display*, XErrorEvent*) {
  XFailed = true;
  return 0;
}

namespace {

bool XLoaded;

// Each optional: without one, the window is drawn the slower way.
void LoadExtensions() {
  void* Extensions = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL);
  Xl.HasShm = Extensions != nullptr;
// The first name not found clears HasShm and the remaining lookups are skipped, leaving their
// pointers unset, so HasShm must be tested before a call.
#define XEXT_RESOLVE(Name)                                                                  \
  if (Xl.HasShm) {                                                                          \
    Xl.Name = reinterpret_cast<decltype(&::Name)>(dlsym(Extensions, #Name));                \
    Xl.HasShm = Xl.Name != nullptr;                                                         \
  }
  XEXT_FUNCTIONS(XEXT_RESOLVE)
#undef XEXT_RESOLVE
  void* Render = dlopen("libXrender.so.1", RTLD_NOW | RTLD_LOCAL);
  Xr.Loaded = Render != nullptr;
#define XRENDER_RESOLVE(Name)                                                               \
  if (Xr.Loaded) {                                                                          \
    Xr.Name = reinterpret_cast<decltype(&::Name)>(dlsym(Render, #Name));                    \
    Xr.Loaded = Xr.Name != nullptr;                                                         \
  }
  XRENDER_FUNCTIONS(XRENDER_RESOLVE)
#undef XRENDER_RESOLVE
}

}  // namespace

bool LoadX() {
  if (XLoaded) return true;
  void* Library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) {
    fprintf(stderr, "pcxview: no window: libX11 cannot be loaded (install the Debian package libx11-6)\n");
    return false;
  }
// The return leaves LoadX itself with XLoaded still false, so a later call tries again from the
// start.
#define X_RESOLVE(Name)                                                                     \
  Xl.Name = reinterpret_cast<decltype(&::Name)>(dlsym(Library, #Name));                     \
  if (Xl.Name == nullptr) {                                                                 \
    fprintf(stderr, "pcxview: no window: libX11 has no %s (install the Debian package libx11-6)\n", #Name); \
    return false;                                                                           \
  }
  X11_FUNCTIONS(X_RESOLVE)
#undef X_RESOLVE
  LoadExtensions();
  XLoaded = true;
  return true;
}
