// The Wayland view's keyboard: the compositor's keymap, compiled by libxkbcommon, and the
// modifiers it reports; a key press read through them, as the window reads its keys.
#ifndef PCXVIEW_PLATFORM_MONITOR_WAYLAND_KEYS_H
#define PCXVIEW_PLATFORM_MONITOR_WAYLAND_KEYS_H

#include <stdint.h>

// The keyboard's context, made before any keymap comes; false where libxkbcommon cannot.
bool KeyboardPrepare();
// The keymap the compositor sent (wl_keyboard.keymap: its descriptor and size); a later one
// takes its place. The descriptor is closed here.
void KeyboardTakeKeymap(uint32_t Format, int Fd, uint32_t Size);
void KeyboardTakeModifiers(uint32_t Depressed, uint32_t Latched, uint32_t Locked, uint32_t Group);
void KeyboardFree();

// What a key press (wl_keyboard's key code) is under the keymap and modifiers.
struct PressedKey {
  uint32_t Symbol;  // the keysym
  uint16_t State;   // X's modifier bits: Shift 1, Lock 2, Control 4, Alt (Mod1) 8
};
// False before any keymap came.
bool KeyboardRead(uint32_t Key, PressedKey* Pressed);

#endif
