// The window's connection to the X display and the window made on it: what the view, its
// events and its image all work on.
//
// After the connection's own round trip, the window's making takes three turns, each
// question sent before any answer is awaited (over a slow link each round trip is what the
// user waits for): the atoms, the extensions and the keyboard; the work area and RENDER's
// formats (they need the first answers); the window made, with the shared memory's probe,
// answered together.
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_WINDOW_CONNECTION_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_WINDOW_CONNECTION_H

#include "platform/monitor/window/window_desktop.h"
#include "platform/monitor/window/x_libraries.h"

// The atoms the window uses, asked for in its first turn.
enum WindowAtom { WmProtocols, WmDeleteWindow, NetWmState, NetWmStateFullscreen, NetWorkarea, NetSupportingWmCheck,
                  WindowAtomCount };

struct WindowConnection {
  xcb_connection_t* X;
  const xcb_screen_t* Screen;
  xcb_window_t Root, Window;
  xcb_gcontext_t Gc;
  xcb_atom_t Atoms[WindowAtomCount];
  xcb_atom_t DesktopAtoms[DesktopAtomCount];  // what the desktop reads (window_desktop.h)
  char Title[400];
  int Width, Height;  // the window's size, as the server last told it
  uint8_t XkbEvent;   // XKB's event number, where the window uses XKB; else 0
};
extern WindowConnection Win;

// The connection and the window, titled Win.Title; false (said in a line on stderr) with
// nothing left open. Run in the bounded opening's thread (bounded_open.h).
bool ConnectWindow();
// The window destroyed and the connection ended, where they were made.
void DisconnectWindow();

void ShowTitle(const char* Text);

#endif
