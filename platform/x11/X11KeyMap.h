#pragma once
// Windows virtual-key codes (kept in shortcut values) and X keysyms and
// keycodes. Free of xcb so that the rules run without a server.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/toolkit/VirtualKeys.h"

struct xcb_connection_t;

// The server's keycode -> keysym table and modifier map at one moment.
class TX11KeyLayout {
public:
  TX11KeyLayout() = default;
  // keySyms holds perKeyCode entries for each keycode from minKeyCode on;
  // modifierMap holds perModifier keycodes for each of the 8 modifiers.
  TX11KeyLayout(uint8_t minKeyCode, int perKeyCode, std::vector<uint32_t> keySyms, int perModifier,
                std::vector<uint8_t> modifierMap);
  // Reads both tables from the server; false when it did not answer.
  bool Load(xcb_connection_t* connection);

  uint8_t MinKeyCode() const { return FMin; }
  uint8_t MaxKeyCode() const;
  int PerKeyCode() const { return FPer; }
  // The first keycode carrying keySym, looking at the plain column of every
  // key before the shifted one and so on; 0 when the layout lacks it.
  uint8_t KeyCodeOf(uint32_t keySym) const;
  bool Carries(uint8_t keyCode, uint32_t keySym) const;
  // Every keycode that carries one of keySyms in any column.
  std::vector<uint8_t> KeyCodesOf(const std::vector<uint32_t>& keySyms) const;
  // A keycode without any keysym, from the top; 0 when there is none.
  uint8_t SpareKeyCode() const;
  // The modifier bit (1 << row) of the first row holding a key that carries
  // keySym; 0 when no modifier is bound to it.
  uint16_t ModifierMaskOf(uint32_t keySym) const;
  // Masks that key grabs must not depend on.
  uint16_t NumLockMask() const { return ModifierMaskOf(0xff7f); }
  // X modifier mask of MOD_ALT / MOD_CONTROL / MOD_SHIFT bits.
  uint16_t GrabMask(uint32_t modifiers) const;

private:
  uint8_t FMin = 8;
  int FPer = 0;
  std::vector<uint32_t> FSyms;
  int FPerModifier = 0;
  std::vector<uint8_t> FModMap;
};
