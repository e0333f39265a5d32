/*
 * Wraps an xkbcommon keymap and the key state that belongs to it. The constructor builds context,
 * keymap and state in that order, each needing the one before, and stops at the first failure; the
 * other methods check the pointer they need. Symbol lookups read only the keymap, while Update
 * changes the state, so key events must be fed in the order they are sent.
 */
#include "platform/wayland/XkbKeys.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

TXkbKeys::TXkbKeys() {
  // Variant and options stay unset below; without this flag xkbcommon could fill them from the
  // user's XKB_DEFAULT_ environment variables and change the layout.
  FContext = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (!FContext) return;
  xkb_rule_names names{};
  names.rules = "evdev";
  names.model = "pc105";
  names.layout = "us";
  FKeymap = xkb_keymap_new_from_names(FContext, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (FKeymap) FState = xkb_state_new(FKeymap);
}

TXkbKeys::~TXkbKeys() {
  if (FState) xkb_state_unref(FState);
  if (FKeymap) xkb_keymap_unref(FKeymap);
  if (FContext) xkb_context_unref(FContext);
}

bool TXkbKeys::Load(const std::string& keymapText) {
  if (!FContext) return false;
  xkb_keymap* keymap =
      xkb_keymap_new_from_string(FContext, keymapText.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) return false;
  // Both new objects exist before the old ones are released, so a failure leaves the old pair
  // working. The new state starts with no key or modifier down.
  xkb_state* state = xkb_state_new(keymap);
  if (!state) {
    xkb_keymap_unref(keymap);
    return false;
  }
  if (FState) xkb_state_unref(FState);
  if (FKeymap) xkb_keymap_unref(FKeymap);
  FKeymap = keymap;
  FState = state;
  return true;
}

std::string TXkbKeys::KeymapText() const {
  if (!FKeymap) return {};
  char* text = xkb_keymap_get_as_string(FKeymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (!text) return {};
  std::string s(text);
  // xkbcommon hands over a malloc'd string that the caller must free.
  std::free(text);
  return s;
}

uint32_t TXkbKeys::KeyCodeOf(uint32_t keySym) const {
  if (!FKeymap || !keySym) return 0;
  const xkb_keycode_t min = xkb_keymap_min_keycode(FKeymap), max = xkb_keymap_max_keycode(FKeymap);
  // Levels form the outer loop, so a key giving the symbol unshifted wins over a lower keycode
  // that needs Shift. "a" and "A" both return keycode 38; the result does not tell the caller that
  // Shift is needed.
  for (xkb_level_index_t level = 0; level < 2; ++level) {
    for (xkb_keycode_t code = min; code <= max; ++code) {
      const xkb_keysym_t* syms = nullptr;
      const int n = xkb_keymap_key_get_syms_by_level(FKeymap, code, 0, level, &syms);
      for (int i = 0; i < n; ++i)
        if (syms[i] == keySym) return code;
    }
  }
  return 0;
}

TXkbModifiers TXkbKeys::Update(uint32_t keycode, bool down) {
  TXkbModifiers m;
  if (!FState) return m;
  // The key is applied first, so the masks returned already include its effect.
  xkb_state_update_key(FState, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
  m.Depressed = xkb_state_serialize_mods(FState, XKB_STATE_MODS_DEPRESSED);
  m.Latched = xkb_state_serialize_mods(FState, XKB_STATE_MODS_LATCHED);
  m.Locked = xkb_state_serialize_mods(FState, XKB_STATE_MODS_LOCKED);
  m.Group = xkb_state_serialize_layout(FState, XKB_STATE_LAYOUT_EFFECTIVE);
  return m;
}

uint32_t TXkbKeys::Mask(const char* name) const {
  if (!FKeymap) return 0;
  const xkb_mod_index_t i = xkb_keymap_mod_get_index(FKeymap, name);
  // An index becomes a bit: index 2 gives mask 4. An unknown name gives 0, which matches no
  // modifier.
  return i == XKB_MOD_INVALID ? 0 : (1u << i);
}

std::string KeySymName(uint32_t keySym) {
  if (!keySym) return {};
  char name[64];
  const int n = xkb_keysym_get_name(keySym, name, sizeof name);
  // The call returns the full length even when the buffer was too small, so 64 or more means a cut
  // name, which is rejected; a negative value means an invalid keysym.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof name) return {};
  return std::string(name, static_cast<size_t>(n));
}
