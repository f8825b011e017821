// The X libraries, loaded at run time (x_libraries.h).
#include "platform/monitor/window/x_libraries.h"

#include <dlfcn.h>
#include <stdio.h>

// Fills one global table of function pointers with dlopen and dlsym. LoadX must return true before
// anything is called through Xl. It takes the two required libraries first, giving up at the first
// library or function not found, then tries the three extensions, whose absence only leaves an id
// null. No library is closed again, so the pointers stay good.
XLibrary Xl;

namespace {

bool XLoaded;

// A library's functions and its extension's id: the id stays null unless every function was
// found, and nothing of the library is called without it.
#define ASSIGN(Name) Xl.Name = reinterpret_cast<decltype(&::Name)>(dlsym(Library, #Name));
#define CHECK(Name) Whole = Whole && Xl.Name != nullptr;
// The break leaves only this do block: a library that does not open keeps the null id that Xl, a
// zero-initialised global, starts with.
#define OPTIONAL_LIBRARY(File, FUNCTIONS, Id, Field)                                      \
  do {                                                                                    \
    void* Library = dlopen(File, RTLD_NOW | RTLD_LOCAL);                                  \
    if (Library == nullptr) break;                                                        \
    auto* Extension = static_cast<xcb_extension_t*>(dlsym(Library, Id));                  \
    bool Whole = Extension != nullptr;                                                    \
    FUNCTIONS(ASSIGN)                                                                     \
    FUNCTIONS(CHECK)                                                                      \
    Xl.Field = Whole ? Extension : nullptr;                                               \
  } while (false)
void LoadExtensions() {
  OPTIONAL_LIBRARY("libxcb-shm.so.0", XCB_SHM_FUNCTIONS, "xcb_shm_id", Shm);
  OPTIONAL_LIBRARY("libxcb-render.so.0", XCB_RENDER_FUNCTIONS, "xcb_render_id", Render);
  OPTIONAL_LIBRARY("libxcb-xkb.so.1", XCB_XKB_FUNCTIONS, "xcb_xkb_id", Xkb);
}

// A library without which there is no window, every function of it found.
bool LoadRequired(const char* Name, const char* File, const char* Package, void** Library) {
  *Library = dlopen(File, RTLD_NOW | RTLD_LOCAL);
  if (*Library != nullptr) return true;
  fprintf(stderr, "pcxview: no window: %s cannot be loaded (install the Debian package %s)\n", Name, Package);
  return false;
}

// The result is always false, so REQUIRED can report and give up in one statement.
bool Missing(const char* Name, const char* Package) {
  fprintf(stderr, "pcxview: no window: %s is missing from the library (install the Debian package %s)\n", Name,
          Package);
  return false;
}

}  // namespace

bool LoadX() {
  if (XLoaded) return true;
  void* Library;
// The return leaves LoadX itself; Library and Package must be locals in scope where the list is
// expanded.
#define REQUIRED(Name) \
  ASSIGN(Name)         \
  if (Xl.Name == nullptr) return Missing(#Name, Package);
  {
    const char* Package = "libxcb1";
    if (!LoadRequired("libxcb", "libxcb.so.1", Package, &Library)) return false;
    XCB_FUNCTIONS(REQUIRED)
  }
  {
    const char* Package = "libxcb-keysyms1";
    if (!LoadRequired("libxcb-keysyms", "libxcb-keysyms.so.1", Package, &Library)) return false;
    XCB_KEYSYMS_FUNCTIONS(REQUIRED)
  }
#undef REQUIRED
  LoadExtensions();
  // Set only at the end: after a failure the next call starts over, but a missing extension is not
  // tried again.
  XLoaded = true;
  return true;
}
