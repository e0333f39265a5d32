/*
 * Answers keysym and modifier questions by searching two flat tables, one of keysyms per keycode
 * and one of keycodes per modifier row. Load replaces both together from the server, and the
 * lookups then work on that copy without further requests. Until tables are set, FPer is 0 and the
 * lookups find nothing, which they report as 0, false or an empty list.
 */
#include "platform/x11/X11KeyMap.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "platform/x11/Xcb.h"

TX11KeyLayout::TX11KeyLayout(uint8_t minKeyCode, int perKeyCode, std::vector<uint32_t> keySyms, int perModifier,
                             std::vector<uint8_t> modifierMap)
    : FMin(minKeyCode), FPer(perKeyCode), FSyms(std::move(keySyms)), FPerModifier(perModifier),
      FModMap(std::move(modifierMap)) {}

bool TX11KeyLayout::Load(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const uint8_t min = setup->min_keycode, max = setup->max_keycode;
  // Both requests go out before either reply is awaited, so the two cost one round trip. The count
  // includes both ends: 8 to 255 asks for 248 keycodes.
  auto kc = xcb_get_keyboard_mapping(c, min, static_cast<uint8_t>(max - min + 1));
  auto mc = xcb_get_modifier_mapping(c);
  xcb::TReply<xcb_get_keyboard_mapping_reply_t> km(xcb_get_keyboard_mapping_reply(c, kc, nullptr));
  xcb::TReply<xcb_get_modifier_mapping_reply_t> mm(xcb_get_modifier_mapping_reply(c, mc, nullptr));
  // Returning here leaves the previous tables in place, so a failed reload does not lose a working
  // layout.
  if (!km || !mm) return false;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(km.get());
  const int n = xcb_get_keyboard_mapping_keysyms_length(km.get());
  const xcb_keycode_t* mods = xcb_get_modifier_mapping_keycodes(mm.get());
  const int m = xcb_get_modifier_mapping_keycodes_length(mm.get());
  *this = TX11KeyLayout(min, km->keysyms_per_keycode, std::vector<uint32_t>(syms, syms + n),
                        mm->keycodes_per_modifier, std::vector<uint8_t>(mods, mods + m));
  return true;
}

uint8_t TX11KeyLayout::MaxKeyCode() const {
  if (FPer <= 0 || FSyms.empty()) return 0;
  // With FMin 8 and 1736 keysyms at 7 per key, there are 248 keys and the last is 255.
  return static_cast<uint8_t>(FMin + FSyms.size() / FPer - 1);
}

uint8_t TX11KeyLayout::KeyCodeOf(uint32_t keySym) const {
  if (!keySym || FPer <= 0) return 0;
  const size_t keys = FSyms.size() / FPer;
  // Columns form the outer loop, so a high keycode with the keysym unshifted beats a low one that
  // needs Shift.
  for (int col = 0; col < FPer; ++col)
    for (size_t k = 0; k < keys; ++k)
      if (FSyms[k * FPer + col] == keySym) return static_cast<uint8_t>(FMin + k);
  return 0;
}

bool TX11KeyLayout::Carries(uint8_t keyCode, uint32_t keySym) const {
  if (!keySym || FPer <= 0 || keyCode < FMin || keyCode > MaxKeyCode()) return false;
  for (int col = 0; col < FPer; ++col)
    if (FSyms[(keyCode - FMin) * FPer + col] == keySym) return true;
  return false;
}

std::vector<uint8_t> TX11KeyLayout::KeyCodesOf(const std::vector<uint32_t>& keySyms) const {
  std::vector<uint8_t> codes;
  if (FPer <= 0) return codes;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int kc = FMin; kc <= MaxKeyCode(); ++kc)
    for (uint32_t ks : keySyms)
      if (Carries(static_cast<uint8_t>(kc), ks)) {
        codes.push_back(static_cast<uint8_t>(kc));
        break;
      }
  return codes;
}

uint8_t TX11KeyLayout::SpareKeyCode() const {
  if (FPer <= 0) return 0;
  for (int kc = MaxKeyCode(); kc >= FMin; --kc) {
    bool empty = true;
    for (int col = 0; col < FPer && empty; ++col) empty = FSyms[(kc - FMin) * FPer + col] == 0;
    if (empty) return static_cast<uint8_t>(kc);
  }
  return 0;
}

uint16_t TX11KeyLayout::ModifierMaskOf(uint32_t keySym) const {
  for (int row = 0; row < 8; ++row)
    for (int i = 0; i < FPerModifier; ++i) {
      // Rows lie end to end: with 4 keycodes per modifier, row 2, slot 1 is index 9. A zero slot
      // holds no key.
      const size_t at = static_cast<size_t>(row * FPerModifier + i);
      if (at < FModMap.size() && FModMap[at] && Carries(FModMap[at], keySym)) return static_cast<uint16_t>(1u << row);
    }
  return 0;
}

uint16_t TX11KeyLayout::GrabMask(uint32_t modifiers) const {
  uint16_t mask = 0;
  if (modifiers & 4) mask |= 1;  // MOD_SHIFT: ShiftMask
  if (modifiers & 2) mask |= 4;  // MOD_CONTROL: ControlMask
  if (modifiers & 1) {           // MOD_ALT: wherever Alt is bound, Mod1 on most layouts
    uint16_t alt = ModifierMaskOf(0xffe9);
    if (!alt) alt = ModifierMaskOf(0xffe7);
    // Bit 8 (Mod1) stands in when neither keysym is bound to a modifier, so an Alt shortcut never
    // loses its modifier and grabs the bare key.
    mask |= alt ? alt : 8;
  }
  return mask;
}
