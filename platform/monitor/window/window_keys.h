// The window's keys: the keysym a key press gives under its modifiers, and what that gives
// the program's key wait.
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_KEYS_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_KEYS_H

#include <stdint.h>

#include "platform/monitor/window/x_libraries.h"

// Asks for the keyboard's mapping and its modifiers (no wait: the replies come with the
// window's other first questions), then takes them once they are needed.
void KeysAsk(xcb_connection_t* X);
void KeysTake();
// The keyboard's mapping changed (a MappingNotify event).
void KeysMappingChanged(xcb_mapping_notify_event_t* Event);
// The keymap changed as XKB tells it (a new keyboard, a new map): all of it asked again.
void KeysKeymapChanged();
void KeysFree();

// The keysym of a key under the event's modifiers and group, as the core protocol
// chooses it: Shift, Caps Lock, Num Lock on the keypad, the second group, the third level.
xcb_keysym_t KeySymOf(uint8_t Keycode, uint16_t State);

// What DOS function 07h would return for a key press: its character (Ctrl with a letter
// gives 1 to 26), 0 for a key without one, -1 for a key that gives nothing (Shift, Ctrl,
// Alt and the locks alone).
int DosKeyOf(xcb_keysym_t Symbol, uint16_t State);

#endif
