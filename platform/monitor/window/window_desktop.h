// What the desktop reads of the window: its title in an encoding its type says, the process
// and machine it belongs to (for a "not responding" dialog, force quit and task lists), the
// answer to the window manager's pings, and the icon for the task bar.
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_DESKTOP_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_DESKTOP_H

#include <stddef.h>

#include "platform/monitor/shown_picture.h"
#include "platform/monitor/window/x_libraries.h"

// The atoms these need, asked for with the window's others in one round trip.
enum DesktopAtom { DesktopNetWmName, DesktopUtf8String, DesktopNetWmPid, DesktopNetWmIcon, DesktopNetWmPing,
                   DesktopAtomCount };
extern const char* const DesktopAtomNames[DesktopAtomCount];

// Sets the process, the machine and the icon, once, before the window is mapped.
void DesktopProperties(xcb_connection_t* X, xcb_window_t W, const xcb_atom_t* Atoms);
// The title, UTF-8: WM_NAME as Latin-1 STRING where every character has one, else as
// UTF8_STRING; _NET_WM_NAME as UTF8_STRING.
void DesktopTitle(xcb_connection_t* X, xcb_window_t W, const xcb_atom_t* Atoms, const char* Utf8);
// True when Event was the window manager's ping, answered here.
bool DesktopPinged(xcb_connection_t* X, xcb_window_t Root, const xcb_atom_t* Atoms, xcb_atom_t WmProtocols,
                   const xcb_client_message_event_t& Event);

#endif
