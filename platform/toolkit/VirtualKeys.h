#pragma once
// Windows virtual-key codes (kept in shortcut values), the keysyms of X11
// and xkb, which share one numbering, and xkb's keycodes of the keys that
// are named by their place.
#include <cstdint>
#include <vector>

// The keysym that a virtual key stands for on a US layout; 0 when none.
// Letters give their lower-case keysym, the generic modifiers their left key.
uint32_t VirtualKeyToKeySym(uint32_t virtualKey);
// The virtual key of a keysym (either case of a letter); 0 when none.
uint32_t KeySymToVirtualKey(uint32_t keySym);
// Every keysym that counts as the virtual key being down: both sides for
// the generic Shift, Ctrl and Alt, else just VirtualKeyToKeySym.
std::vector<uint32_t> KeySymsOfVirtualKey(uint32_t virtualKey);
// The virtual key of a key that is named by its place rather than by what
// it types (the digit row, punctuation, and letters on layouts without Latin
// letters), from its keycode; 0 for other keys.
uint8_t VirtualKeyAtKeyCode(uint32_t keyCode);
