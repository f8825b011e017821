// The window's keys as DOS's function 07h gives them (window_keys.h).
// Holds no state.
#include "platform/monitor/window_keys.h"

#include <X11/keysym.h>
#include <stdint.h>

#include "platform/monitor/x_libraries.h"

int DosKeyOf(XKeyEvent* Key) {
  char Text[8];
  KeySym Symbol = NoSymbol;
  const int Length = Xl.XLookupString(Key, Text, sizeof Text, &Symbol, nullptr);
  if (IsModifierKey(Symbol) || Symbol == XK_Scroll_Lock || Symbol == XK_Menu ||
      (Symbol >= XK_ISO_Lock && Symbol <= XK_ISO_Last_Group_Lock))
    return -1;
  const bool Ctrl = (Key->state & ControlMask) != 0, Alt = (Key->state & Mod1Mask) != 0;
  if (Ctrl && !Alt && Length == 1 && static_cast<uint8_t>(Text[0]) >= 1 && Text[0] <= 26) return Text[0];
  if (Alt || Ctrl) return 0;  // DOS gives Alt and most Ctrl combinations as a scan code only
  switch (Symbol) {
    case XK_Return: case XK_KP_Enter: return '\r';
    case XK_Delete: case XK_KP_Delete: case XK_ISO_Left_Tab: return 0;
    default: break;
  }
  if (Length != 1) return 0;
  const uint8_t Byte = static_cast<uint8_t>(Text[0]);
  if (Byte < 0x80) return Byte;
  // Latin-1 letters as the code page 437 character where it has one.
  static const uint8_t Latin[][2] = {
      {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC6, 0x92}, {0xC7, 0x80}, {0xC9, 0x90}, {0xD1, 0xA5},
      {0xD6, 0x99}, {0xDC, 0x9A}, {0xDF, 0xE1}, {0xE0, 0x85}, {0xE1, 0xA0}, {0xE2, 0x83},
      {0xE4, 0x84}, {0xE5, 0x86}, {0xE6, 0x91}, {0xE7, 0x87}, {0xE8, 0x8A}, {0xE9, 0x82},
      {0xEA, 0x88}, {0xEB, 0x89}, {0xEC, 0x8D}, {0xED, 0xA1}, {0xEE, 0x8C}, {0xEF, 0x8B},
      {0xF1, 0xA4}, {0xF2, 0x95}, {0xF3, 0xA2}, {0xF4, 0x93}, {0xF6, 0x94}, {0xF9, 0x97},
      {0xFA, 0xA3}, {0xFB, 0x96}, {0xFC, 0x81}, {0xFF, 0x98}, {0xA3, 0x9C}, {0xA7, 0x15}};
  for (const auto& Row : Latin)
    if (Row[0] == Byte) return Row[1];
  return 0;
}
