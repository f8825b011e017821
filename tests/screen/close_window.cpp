// Closes a window as its close button does: the window manager's WM_DELETE_WINDOW message,
// which a test display without a window manager cannot send by itself. With --destroy, the
// window is destroyed from outside instead, as another client may do. With --ping, the window
// is pinged as a window manager does (_NET_WM_PING), and the exit code says whether its answer
// came back to the root within five seconds.
//
//   close_window [--destroy | --ping] WINDOW-ID
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int Argc, char** Argv) {
  const bool Destroy = Argc == 3 && std::strcmp(Argv[1], "--destroy") == 0;
  const bool Ping = Argc == 3 && std::strcmp(Argv[1], "--ping") == 0;
  Display* D = Argc == 2 || Destroy || Ping ? XOpenDisplay(nullptr) : nullptr;
  if (D == nullptr) {
    std::fprintf(stderr, "usage: close_window [--destroy | --ping] WINDOW-ID (with a display)\n");
    return 2;
  }
  if (Ping) {
    const Window Root = DefaultRootWindow(D), Target = std::strtoul(Argv[2], nullptr, 0);
    const Atom Protocols = XInternAtom(D, "WM_PROTOCOLS", False), NetWmPing = XInternAtom(D, "_NET_WM_PING", False);
    XSelectInput(D, Root, SubstructureNotifyMask);
    XEvent Event = {};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = Target;
    Event.xclient.message_type = Protocols;
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = static_cast<long>(NetWmPing);
    Event.xclient.data.l[1] = 271828;  // the time stamp the answer must carry
    Event.xclient.data.l[2] = static_cast<long>(Target);
    XSendEvent(D, Target, False, NoEventMask, &Event);
    XFlush(D);
    for (int Waited = 0; Waited < 5000;) {
      while (XPending(D) > 0) {
        XNextEvent(D, &Event);
        if (Event.type == ClientMessage && Event.xclient.window == Root && Event.xclient.message_type == Protocols &&
            static_cast<Atom>(Event.xclient.data.l[0]) == NetWmPing && Event.xclient.data.l[1] == 271828 &&
            static_cast<Window>(Event.xclient.data.l[2]) == Target)
          return 0;
      }
      struct pollfd Wait = {ConnectionNumber(D), POLLIN, 0};
      poll(&Wait, 1, 100);
      Waited += 100;
    }
    return 1;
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
