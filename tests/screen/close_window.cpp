// Closes a window as its close button does: the window manager's WM_DELETE_WINDOW message,
// which a test display without a window manager cannot send by itself.
//
//   close_window WINDOW-ID
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int Argc, char** Argv) {
  Display* D = Argc == 2 ? XOpenDisplay(nullptr) : nullptr;
  if (D == nullptr) {
    std::fprintf(stderr, "usage: close_window WINDOW-ID (with a display)\n");
    return 2;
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
