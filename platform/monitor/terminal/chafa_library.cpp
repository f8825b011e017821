// libchafa and libtinfo, loaded at run time (chafa_library.h).
#include "platform/monitor/terminal/chafa_library.h"

#include <dlfcn.h>
#include <stdio.h>

// Resolves libchafa's functions into one table of pointers, to be called through only after
// LoadChafa has returned true. TerminfoColours works apart from it, opening libtinfo itself and
// leaving the table alone.
ChafaLibrary Chafa;

namespace {

bool ChafaLoaded;

}  // namespace

bool LoadChafa() {
  if (ChafaLoaded) return true;
  void* Library = dlopen("libchafa.so.0", RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) {
    fprintf(stderr, "pcxview: no terminal view: libchafa cannot be loaded (install the Debian package libchafa0)\n");
    return false;
  }
#define CHAFA_RESOLVE(Name)                                                     \
  Chafa.Name = reinterpret_cast<decltype(&::Name)>(dlsym(Library, #Name));      \
  if (Chafa.Name == nullptr) return false;
  CHAFA_FUNCTIONS(CHAFA_RESOLVE)
#undef CHAFA_RESOLVE
  Chafa.g_string_free = reinterpret_cast<char* (*)(GString*, gboolean)>(dlsym(Library, "g_string_free"));
  // dlsym on libchafa's handle searches the libraries it depends on too, which is how glib's
  // function is found.
  if (Chafa.g_string_free == nullptr) return false;
  ChafaLoaded = true;
  return true;
}

int TerminfoColours(int Fd) {
  void* Library = dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) return -1;
  using SetupTerm = int (*)(const char*, int, int*);
  using GetNumber = int (*)(const char*);
  const auto Setup = reinterpret_cast<SetupTerm>(dlsym(Library, "setupterm"));
  const auto Number = reinterpret_cast<GetNumber>(dlsym(Library, "tigetnum"));
  int Failure = 0;
  // A null name makes setupterm use TERM; given a place for the error, it returns instead of
  // ending the process.
  if (Setup == nullptr || Number == nullptr || Setup(nullptr, Fd, &Failure) != 0) return -1;
  const int Colours = Number("colors");
  // tigetnum's negative answers become 0, so that -1 keeps its one meaning of no usable entry.
  return Colours < 0 ? 0 : Colours;
}
