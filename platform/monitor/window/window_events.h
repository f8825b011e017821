// The window's events: exposure and new sizes (the picture drawn again), the window manager's
// messages (a ping, the close button), the keys. The window keeps two keys from the program,
// as a DOS emulator keeps them: Alt+Enter for full screen, Ctrl+F5 for a screenshot.
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_WINDOW_EVENTS_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_WINDOW_EVENTS_H

#include <stdint.h>

#include "platform/monitor/window/x_libraries.h"

enum EventOutcome { KeepWaiting, WaitOver };

// One event of the window; a key or the window's end gives WaitOver and the key.
EventOutcome HandleEvent(const xcb_generic_event_t* Event, uint8_t* Key);

// Set when the window is to be drawn again; the view clears it as it draws.
extern bool NeedsDrawing;

// The milliseconds until a message in the title gives way to the title again, -1 when there
// is none, 0 when it just has.
int TitleMessageLeft();

#endif
