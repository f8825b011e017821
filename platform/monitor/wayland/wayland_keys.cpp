// The Wayland view's keyboard (wayland_keys.h).
#include "platform/monitor/wayland/wayland_keys.h"

#include <sys/mman.h>
#include <unistd.h>

#include "platform/monitor/wayland/wayland_libraries.h"

namespace {

xkb_context* Context;
xkb_keymap* Keymap;
xkb_state* State;

void FreeKeymap() {
  if (State != nullptr) Wl.xkb_state_unref(State);
  if (Keymap != nullptr) Wl.xkb_keymap_unref(Keymap);
  State = nullptr;
  Keymap = nullptr;
}

}  // namespace

bool KeyboardPrepare() {
  // A keymap the compositor sends is whole: no include path is searched and no file read,
  // also once the monitor is confined.
  if (Context == nullptr)
    Context = Wl.xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                                XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  return Context != nullptr;
}

void KeyboardTakeKeymap(uint32_t Format, int Fd, uint32_t Size) {
  FreeKeymap();
  if (Format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && Size > 0) {
    // A private mapping: from version 7 of the seat the compositor may share one descriptor
    // read-only with every client.
    void* Text = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
    if (Text != MAP_FAILED) {
      // The text ends with its terminating zero within Size.
      if (Context != nullptr && static_cast<const char*>(Text)[Size - 1] == 0)
        Keymap = Wl.xkb_keymap_new_from_string(Context, static_cast<const char*>(Text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                               XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(Text, Size);
    }
    if (Keymap != nullptr) State = Wl.xkb_state_new(Keymap);
  }
  close(Fd);
}

void KeyboardTakeModifiers(uint32_t Depressed, uint32_t Latched, uint32_t Locked, uint32_t Group) {
  if (State != nullptr) Wl.xkb_state_update_mask(State, Depressed, Latched, Locked, 0, 0, Group);
}

bool KeyboardRead(uint32_t Key, PressedKey* Pressed) {
  if (State == nullptr) return false;
  // Wayland's key codes are the kernel's; XKB's are 8 more, as X's.
  Pressed->Symbol = Wl.xkb_state_key_get_one_sym(State, Key + 8);
  static const struct {
    const char* Name;
    uint16_t Bit;
  } Modifiers[] = {{XKB_MOD_NAME_SHIFT, 1}, {XKB_MOD_NAME_CAPS, 2}, {XKB_MOD_NAME_CTRL, 4}, {XKB_MOD_NAME_ALT, 8}};
  Pressed->State = 0;
  for (const auto& Modifier : Modifiers)
    if (Wl.xkb_state_mod_name_is_active(State, Modifier.Name, XKB_STATE_MODS_EFFECTIVE) > 0)
      Pressed->State = static_cast<uint16_t>(Pressed->State | Modifier.Bit);
  return true;
}

void KeyboardFree() {
  FreeKeymap();
  if (Context != nullptr) Wl.xkb_context_unref(Context);
  Context = nullptr;
}
