// The Wayland window's own decorations (wayland_decorations.h), through libdecor loaded at
// run time. Owns libdecor's context and the frame.
#include "platform/monitor/wayland/wayland_decorations.h"

#include <dlfcn.h>
#include <libdecor.h>
#include <stdio.h>

namespace {

// Puts a libdecor frame around the view's surface and passes the frame's events to the view's
// handlers. DecorationsOpen fills the function table, then makes the context and the frame; after
// that libdecor calls back, and a configure asks the view for a size before it is committed. The
// context, frame, surface and handlers are single globals, so one window is decorated at a time.
// Title and full-screen requests go straight to the frame, so they belong between a successful
// DecorationsOpen and DecorationsFree.
#define DECOR_FUNCTIONS(X)                                                                                   \
  X(libdecor_new) X(libdecor_unref) X(libdecor_decorate) X(libdecor_frame_unref) X(libdecor_frame_set_title) \
  X(libdecor_frame_set_app_id) X(libdecor_frame_map) X(libdecor_frame_commit) X(libdecor_frame_set_fullscreen) \
  X(libdecor_frame_unset_fullscreen) X(libdecor_state_new) X(libdecor_state_free)                           \
  X(libdecor_configuration_get_content_size) X(libdecor_configuration_get_window_state)
#define DECOR_POINTER(Name) decltype(&::Name) Name;
// The one list gives the fields here and the lookups and null test in Load, so a function is added
// in a single place. decltype takes each type from libdecor's header without a link-time
// reference.
struct {
  DECOR_FUNCTIONS(DECOR_POINTER)
} Decor;
#undef DECOR_POINTER

libdecor* Context;
libdecor_frame* Frame;
wl_surface* TheSurface;
FrameHandlers Handlers;

bool Load() {
  if (Decor.libdecor_new != nullptr) return true;
  void* Library = dlopen("libdecor-0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) {
    fprintf(stderr, "pcxview: the window has no title bar: libdecor cannot be loaded (install the Debian package "
                    "libdecor-0-0)\n");
    return false;
  }
#define DECOR_FIND(Name) Decor.Name = reinterpret_cast<decltype(&::Name)>(dlsym(Library, #Name));
  DECOR_FUNCTIONS(DECOR_FIND)
#undef DECOR_FIND
#define DECOR_FOUND(Name) &&Decor.Name != nullptr
  if (true DECOR_FUNCTIONS(DECOR_FOUND)) return true;
#undef DECOR_FOUND
  fprintf(stderr, "pcxview: the window has no title bar: libdecor lacks a function it has from version 0.1 on\n");
  // A non-null libdecor_new is Load's mark for a complete table, so it is cleared here; otherwise
  // a later call would return true with some pointers still null.
  Decor.libdecor_new = nullptr;
  return false;
}

void OnError(libdecor*, libdecor_error, const char* Message) {
  fprintf(stderr, "pcxview: the window's decorations: %s\n", Message);
}
libdecor_interface ContextHandlers = {OnError, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

// libdecor's configuration in the content's terms: its size without the decorations (none
// where the window chooses), full screen or not; the size taken committed to the frame, which
// acks the configure and draws the decorations around it.
void OnConfigure(libdecor_frame* From, libdecor_configuration* Configuration, void*) {
  int Width = 0, Height = 0;
  if (!Decor.libdecor_configuration_get_content_size(Configuration, From, &Width, &Height)) Width = Height = 0;
  libdecor_window_state State = LIBDECOR_WINDOW_STATE_NONE;
  const bool Fullscreen = Decor.libdecor_configuration_get_window_state(Configuration, &State) &&
                          (State & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0;
  int TakenWidth, TakenHeight;
  // The handler must set both sizes: they start unset and go straight into the state committed
  // below.
  Handlers.Configure(Width, Height, Fullscreen, &TakenWidth, &TakenHeight);
  libdecor_state* Taken = Decor.libdecor_state_new(TakenWidth, TakenHeight);
  Decor.libdecor_frame_commit(From, Taken, Configuration);
  Decor.libdecor_state_free(Taken);
  // Comes after the frame's commit, which acks the configure, so that the surface's own commit
  // follows the ack.
  Handlers.Configured();
}
void OnClose(libdecor_frame*, void*) { Handlers.Close(); }
// The plugin's surfaces are subsurfaces of the view's, whose commit applies what they drew.
void OnCommit(libdecor_frame*, void*) { wl_surface_commit(TheSurface); }
void OnDismissPopup(libdecor_frame*, const char*, void*) {}
libdecor_frame_interface FrameEvents = {OnConfigure, OnClose, OnCommit, OnDismissPopup, {}, {}, {}, {}, {}, {}, {},
                                        {}, {}, {}};

}  // namespace

bool DecorationsOpen(wl_display* Display, wl_surface* Surface, const FrameHandlers& Handling) {
  if (!Load()) return false;
  Context = Decor.libdecor_new(Display, &ContextHandlers);
  if (Context == nullptr) {
    fprintf(stderr, "pcxview: the window has no title bar: libdecor cannot start\n");
    return false;
  }
  // Set before the frame exists, since its callbacks read both.
  TheSurface = Surface;
  Handlers = Handling;
  Frame = Decor.libdecor_decorate(Context, Surface, &FrameEvents, nullptr);
  if (Frame == nullptr) {
    fprintf(stderr, "pcxview: the window has no title bar: libdecor cannot decorate it\n");
    DecorationsFree();
    return false;
  }
  Decor.libdecor_frame_set_title(Frame, "");
  Decor.libdecor_frame_set_app_id(Frame, "pcxview");
  Decor.libdecor_frame_map(Frame);
  return true;
}

void DecorationsTitle(const char* Title) { Decor.libdecor_frame_set_title(Frame, Title); }

void DecorationsFullscreen(bool Fullscreen) {
  // The null output leaves the choice of screen to the compositor.
  if (Fullscreen)
    Decor.libdecor_frame_set_fullscreen(Frame, nullptr);
  else
    Decor.libdecor_frame_unset_fullscreen(Frame);
}

// The frame goes before the context it was made from. The null tests let this also clean up a
// DecorationsOpen that got no frame, and clearing both pointers makes a second call do nothing.
void DecorationsFree() {
  if (Frame != nullptr) Decor.libdecor_frame_unref(Frame);
  if (Context != nullptr) Decor.libdecor_unref(Context);
  Frame = nullptr;
  Context = nullptr;
}
