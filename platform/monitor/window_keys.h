// What the window's keys give the program's key wait.
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_KEYS_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_KEYS_H

#include <X11/Xlib.h>

// What DOS function 07h would return for a key press: its character (Ctrl with a letter
// gives 1 to 26), 0 for a key without one, -1 for a key that gives nothing (Shift, Ctrl,
// Alt and the locks alone).
int DosKeyOf(XKeyEvent* Key);

#endif
