// The window's keys as DOS's function 07h gives them (window_keys.h). Owns the keyboard's
// mapping as the server last gave it and the modifiers that choose among its columns.
#include "platform/monitor/window/window_keys.h"

#include <X11/keysym.h>
#include <stdlib.h>

namespace {

xcb_connection_t* X;
xcb_key_symbols_t* Symbols;
xcb_get_modifier_mapping_cookie_t ModifiersAsked;
// The modifier bits that Num Lock, the third level's shift and the second group's switch
// are on in this server's mapping (0 where none is).
uint16_t NumLockMask, Level3Mask, ModeSwitchMask;

// The modifier bit whose keys include one of keysym Wanted; the keycodes are Per a modifier.
uint16_t MaskOf(const xcb_keycode_t* Codes, int Per, xcb_keysym_t Wanted) {
  for (int Modifier = 0; Modifier < 8; ++Modifier)
    for (int I = 0; I < Per; ++I) {
      const xcb_keycode_t Code = Codes[Modifier * Per + I];
      if (Code != 0 && Xl.xcb_key_symbols_get_keysym(Symbols, Code, 0) == Wanted)
        return static_cast<uint16_t>(1u << Modifier);
    }
  return 0;
}

// A Latin-1 letter's capital, as Caps Lock gives it.
xcb_keysym_t Capital(xcb_keysym_t Symbol) {
  if ((Symbol >= XK_a && Symbol <= XK_z) || (Symbol >= XK_agrave && Symbol <= XK_thorn && Symbol != XK_division))
    return Symbol - 0x20;
  return Symbol;
}

// The Latin-1 character a keysym types (the keypad's and the editing keys' ASCII among
// them), with Ctrl's control characters; -1 for one that types none.
int CharacterOf(xcb_keysym_t Symbol, uint16_t State) {
  int Character = -1;
  if ((Symbol >= 0x20 && Symbol <= 0x7E) || (Symbol >= 0xA0 && Symbol <= 0xFF))
    Character = static_cast<int>(Symbol);
  else if ((Symbol >= 0x1000020 && Symbol <= 0x100007E) || (Symbol >= 0x10000A0 && Symbol <= 0x10000FF))
    Character = static_cast<int>(Symbol & 0xFF);  // the same characters as Unicode keysyms
  else if ((Symbol >= XK_BackSpace && Symbol <= XK_Clear) || Symbol == XK_Return || Symbol == XK_Escape ||
           Symbol == XK_KP_Space || Symbol == XK_KP_Tab || Symbol == XK_KP_Enter ||
           (Symbol >= XK_KP_Multiply && Symbol <= XK_KP_9) || Symbol == XK_KP_Equal || Symbol == XK_Delete)
    Character = static_cast<int>(Symbol & 0x7F);
  if (Character < 0 || !(State & XCB_MOD_MASK_CONTROL)) return Character;
  if ((Character >= '@' && Character < 0x7F) || Character == ' ') return Character & 0x1F;
  if (Character == '2') return 0;
  if (Character >= '3' && Character <= '7') return Character - '3' + 0x1B;
  if (Character == '8') return 0x7F;
  if (Character == '/') return 0x1F;
  return Character;
}

bool IsModifier(xcb_keysym_t Symbol) {
  return (Symbol >= XK_Shift_L && Symbol <= XK_Hyper_R) || (Symbol >= XK_ISO_Lock && Symbol <= XK_ISO_Level5_Lock) ||
         Symbol == XK_Mode_switch || Symbol == XK_Num_Lock || Symbol == XK_Scroll_Lock || Symbol == XK_Menu;
}

}  // namespace

void KeysAsk(xcb_connection_t* Connection) {
  X = Connection;
  Symbols = Xl.xcb_key_symbols_alloc(X);  // sends its GetKeyboardMapping, read at first use
  ModifiersAsked = Xl.xcb_get_modifier_mapping(X);
}

void KeysTake() {
  xcb_get_modifier_mapping_reply_t* Modifiers = Xl.xcb_get_modifier_mapping_reply(X, ModifiersAsked, nullptr);
  if (Modifiers == nullptr || Symbols == nullptr) {
    free(Modifiers);
    return;
  }
  const xcb_keycode_t* Codes = Xl.xcb_get_modifier_mapping_keycodes(Modifiers);
  const int Per = Modifiers->keycodes_per_modifier;
  NumLockMask = MaskOf(Codes, Per, XK_Num_Lock);
  Level3Mask = MaskOf(Codes, Per, XK_ISO_Level3_Shift);
  ModeSwitchMask = MaskOf(Codes, Per, XK_Mode_switch);
  free(Modifiers);
}

void KeysMappingChanged(xcb_mapping_notify_event_t* Event) {
  if (Symbols == nullptr) return;
  Xl.xcb_refresh_keyboard_mapping(Symbols, Event);
  if (Event->request == XCB_MAPPING_MODIFIER) {
    ModifiersAsked = Xl.xcb_get_modifier_mapping(X);
    KeysTake();
  }
}

void KeysKeymapChanged() {
  xcb_mapping_notify_event_t Whole = {};
  Whole.response_type = XCB_MAPPING_NOTIFY;
  Whole.request = XCB_MAPPING_KEYBOARD;
  KeysMappingChanged(&Whole);  // the keysyms, asked again at the next key
  Whole.request = XCB_MAPPING_MODIFIER;
  KeysMappingChanged(&Whole);
}

void KeysFree() {
  if (Symbols != nullptr) Xl.xcb_key_symbols_free(Symbols);
  Symbols = nullptr;
}

// Columns of the core mapping: the first group's two levels, the second group's, then the
// third and fourth levels of each (as an XKB server lays its groups out for core clients).
xcb_keysym_t KeySymOf(uint8_t Keycode, uint16_t State) {
  if (Symbols == nullptr) return XCB_NO_SYMBOL;
  const bool SecondGroup = ((State >> 13) & 3) == 1 || (ModeSwitchMask != 0 && (State & ModeSwitchMask));
  int Column = (SecondGroup ? 2 : 0) + (Level3Mask != 0 && (State & Level3Mask) ? 4 : 0);
  xcb_keysym_t First = Xl.xcb_key_symbols_get_keysym(Symbols, Keycode, Column),
               Second = Xl.xcb_key_symbols_get_keysym(Symbols, Keycode, Column + 1);
  if (First == XCB_NO_SYMBOL && Second == XCB_NO_SYMBOL && Column != 0) {  // not in that group or level
    First = Xl.xcb_key_symbols_get_keysym(Symbols, Keycode, 0);
    Second = Xl.xcb_key_symbols_get_keysym(Symbols, Keycode, 1);
  }
  const bool Shift = (State & XCB_MOD_MASK_SHIFT) != 0, CapsLock = (State & XCB_MOD_MASK_LOCK) != 0;
  if (NumLockMask != 0 && (State & NumLockMask) && Xl.xcb_is_keypad_key(Second))
    return Shift ? First : Second;
  if (!Shift) return CapsLock ? Capital(First) : First;
  if (Second == XCB_NO_SYMBOL) Second = First;
  return CapsLock ? Capital(Second) : Second;
}

int DosKeyOf(xcb_keysym_t Symbol, uint16_t State) {
  if (IsModifier(Symbol)) return -1;
  const int Character = CharacterOf(Symbol, State);
  const bool Ctrl = (State & XCB_MOD_MASK_CONTROL) != 0, Alt = (State & XCB_MOD_MASK_1) != 0;
  if (Ctrl && !Alt && Character >= 1 && Character <= 26) return Character;
  if (Alt || Ctrl) return 0;  // DOS gives Alt and most Ctrl combinations as a scan code only
  switch (Symbol) {
    case XK_Return: case XK_KP_Enter: return '\r';
    case XK_Delete: case XK_KP_Delete: case XK_ISO_Left_Tab: return 0;
    default: break;
  }
  if (Character < 0) return 0;
  if (Character < 0x80) return Character;
  // Latin-1 letters as the code page 437 character where it has one.
  static const uint8_t Latin[][2] = {
      {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC6, 0x92}, {0xC7, 0x80}, {0xC9, 0x90}, {0xD1, 0xA5},
      {0xD6, 0x99}, {0xDC, 0x9A}, {0xDF, 0xE1}, {0xE0, 0x85}, {0xE1, 0xA0}, {0xE2, 0x83},
      {0xE4, 0x84}, {0xE5, 0x86}, {0xE6, 0x91}, {0xE7, 0x87}, {0xE8, 0x8A}, {0xE9, 0x82},
      {0xEA, 0x88}, {0xEB, 0x89}, {0xEC, 0x8D}, {0xED, 0xA1}, {0xEE, 0x8C}, {0xEF, 0x8B},
      {0xF1, 0xA4}, {0xF2, 0x95}, {0xF3, 0xA2}, {0xF4, 0x93}, {0xF6, 0x94}, {0xF9, 0x97},
      {0xFA, 0xA3}, {0xFB, 0x96}, {0xFC, 0x81}, {0xFF, 0x98}, {0xA3, 0x9C}, {0xA7, 0x15}};
  for (const auto& Row : Latin)
    if (Row[0] == Character) return Row[1];
  return 0;
}
