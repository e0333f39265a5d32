#include "platform/x11/X11KeyMap.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct TPair {
  uint32_t VirtualKey;
  uint32_t KeySym;
};

// Keysym values from X11/keysymdef.h.
constexpr TPair Table[] = {
    {0x08, 0xff08},  // BackSpace
    {0x09, 0xff09},  // Tab
    {0x0C, 0xff0b},  // Clear
    {0x0D, 0xff0d},  // Return
    {0x10, 0xffe1},  // Shift_L
    {0x11, 0xffe3},  // Control_L
    {0x12, 0xffe9},  // Alt_L
    {0x13, 0xff13},  // Pause
    {0x14, 0xffe5},  // Caps_Lock
    {0x1B, 0xff1b},  // Escape
    {0x20, 0x0020},  // space
    {0x21, 0xff55},  // Prior
    {0x22, 0xff56},  // Next
    {0x23, 0xff57},  // End
    {0x24, 0xff50},  // Home
    {0x25, 0xff51},  // Left
    {0x26, 0xff52},  // Up
    {0x27, 0xff53},  // Right
    {0x28, 0xff54},  // Down
    {0x29, 0xff60},  // Select
    {0x2B, 0xff62},  // Execute
    {0x2C, 0xff61},  // Print (VK_SNAPSHOT)
    {0x2A, 0xff61},  // VK_PRINT: the same key
    {0x2D, 0xff63},  // Insert
    {0x2E, 0xffff},  // Delete
    {0x2F, 0xff6a},  // Help
    {0x5B, 0xffeb},  // Super_L
    {0x5C, 0xffec},  // Super_R
    {0x5D, 0xff67},  // Menu
    {0x6A, 0xffaa},  // KP_Multiply
    {0x6B, 0xffab},  // KP_Add
    {0x6C, 0xffac},  // KP_Separator
    {0x6D, 0xffad},  // KP_Subtract
    {0x6E, 0xffae},  // KP_Decimal
    {0x6F, 0xffaf},  // KP_Divide
    {0x90, 0xff7f},  // Num_Lock
    {0x91, 0xff14},  // Scroll_Lock
    {0xA0, 0xffe1},  // Shift_L
    {0xA1, 0xffe2},  // Shift_R
    {0xA2, 0xffe3},  // Control_L
    {0xA3, 0xffe4},  // Control_R
    {0xA4, 0xffe9},  // Alt_L
    {0xA5, 0xffea},  // Alt_R
    // The punctuation keys of a US layout.
    {0xBA, 0x003b},  // ;
    {0xBB, 0x003d},  // =
    {0xBC, 0x002c},  // ,
    {0xBD, 0x002d},  // -
    {0xBE, 0x002e},  // .
    {0xBF, 0x002f},  // /
    {0xC0, 0x0060},  // `
    {0xDB, 0x005b},  // [
    {0xDC, 0x005c},  // backslash
    {0xDD, 0x005d},  // ]
    {0xDE, 0x0027},  // '
    {0xE2, 0x003c},  // < of the extra key of European keyboards
};

}  // namespace

uint32_t VirtualKeyToKeySym(uint32_t vk) {
  if ((vk >= 0x30 && vk <= 0x39)) return vk;                 // digits
  if (vk >= 0x41 && vk <= 0x5A) return vk + 0x20;            // letters, lower case
  if (vk >= 0x60 && vk <= 0x69) return 0xffb0 + (vk - 0x60); // KP_0 .. KP_9
  if (vk >= 0x70 && vk <= 0x87) return 0xffbe + (vk - 0x70); // F1 .. F24
  for (const TPair& p : Table)
    if (p.VirtualKey == vk) return p.KeySym;
  return 0;
}

uint32_t KeySymToVirtualKey(uint32_t ks) {
  if (ks >= 0x30 && ks <= 0x39) return ks;
  if (ks >= 0x61 && ks <= 0x7a) return ks - 0x20;
  if (ks >= 0x41 && ks <= 0x5a) return ks;
  if (ks >= 0xffb0 && ks <= 0xffb9) return 0x60 + (ks - 0xffb0);
  if (ks >= 0xffbe && ks <= 0xffd5) return 0x70 + (ks - 0xffbe);
  // The generic modifiers come first in the table, which is the answer wanted.
  for (const TPair& p : Table)
    if (p.KeySym == ks) return p.VirtualKey;
  return 0;
}

std::vector<uint32_t> KeySymsOfVirtualKey(uint32_t vk) {
  switch (vk) {
    case 0x10: return {0xffe1, 0xffe2};                  // Shift_L, Shift_R
    case 0x11: return {0xffe3, 0xffe4};                  // Control_L, Control_R
    case 0x12: return {0xffe9, 0xffea, 0xffe7, 0xffe8};  // Alt_L, Alt_R, Meta_L, Meta_R
  }
  const uint32_t ks = VirtualKeyToKeySym(vk);
  if (!ks) return {};
  return {ks};
}

TX11KeyLayout::TX11KeyLayout(uint8_t minKeyCode, int perKeyCode, std::vector<uint32_t> keySyms, int perModifier,
                             std::vector<uint8_t> modifierMap)
    : FMin(minKeyCode), FPer(perKeyCode), FSyms(std::move(keySyms)), FPerModifier(perModifier),
      FModMap(std::move(modifierMap)) {}

bool TX11KeyLayout::Load(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const uint8_t min = setup->min_keycode, max = setup->max_keycode;
  auto kc = xcb_get_keyboard_mapping(c, min, static_cast<uint8_t>(max - min + 1));
  auto mc = xcb_get_modifier_mapping(c);
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> km(xcb_get_keyboard_mapping_reply(c, kc, nullptr), &std::free);
  std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mm(xcb_get_modifier_mapping_reply(c, mc, nullptr), &std::free);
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
  return static_cast<uint8_t>(FMin + FSyms.size() / FPer - 1);
}

uint8_t TX11KeyLayout::KeyCodeOf(uint32_t keySym) const {
  if (!keySym || FPer <= 0) return 0;
  const size_t keys = FSyms.size() / FPer;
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
    mask |= alt ? alt : 8;
  }
  return mask;
}
