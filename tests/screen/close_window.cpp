// Closes a window as its close button does: the window manager's WM_DELETE_WINDOW message,
// which a test display without a window manager cannot send by itself. With --destroy, the
// window is destroyed from outside instead, as another client may do.
//
//   close_window [--destroy] WINDOW-ID
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int Argc, char** Argv) {
  const bool Destroy = Argc == 3 && std::strcmp(Argv[1], "--destroy") == 0;
  Display* D = Argc == 2 || Destroy ? XOpenDisplay(nullptr) : nullptr;
  if (D == nullptr) {
    std::fprintf(stderr, "usage: close_window [--destroy] WINDOW-ID (with a display)\n");
    return 2;
  }
  if (Destroy) {
    XDestroyWindow(D, std::strtoul(Argv[2], nullptr, 0));
    XSync(D, False);
    XCloseDisplay(D);
    return 0;
  }
  XEvent Event = {};
  Event.xclient.type = ClientMessage;
  Event.xclient.window = std::strtoul(Argv[1], nullptr, 0);
  Event.xclient.message_type = XInternAtom(D, "WM_PROTOCOLS", False);
  Event.xclient.format = 32;
  Event.xclient.data.l[0] = static_cast<long>(XInternAtom(D, "WM_DELETE_WINDOW", False));
  Event.xclient.data.l[1] = CurrentTime;
  const bool Sent = XSendEvent(D, Event.xclient.window, False, NoEventMask, &Event) != 0;
  XCloseDisplay(D);
  return Sent ? 0 : 1;
}
