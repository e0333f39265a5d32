#include "platform/toolkit/VirtualKeys.h"

#include <utility>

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

namespace {
// Keycodes (xkb's evdev numbering, as X11 and Wayland give them) of the
// keys whose virtual key follows their place: the digit row, the punctuation
// keys and, for layouts without Latin letters, the letter keys.
constexpr std::pair<uint32_t, uint8_t> kKeycodeRows[] = {
    {10, '1'}, {11, '2'}, {12, '3'}, {13, '4'}, {14, '5'}, {15, '6'}, {16, '7'}, {17, '8'},
    {18, '9'}, {19, '0'}, {20, 0xBD}, {21, 0xBB}, {34, 0xDB}, {35, 0xDD}, {47, 0xBA},
    {48, 0xDE}, {49, 0xC0}, {51, 0xDC}, {59, 0xBC}, {60, 0xBE}, {61, 0xBF}, {94, 0xE2},
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'}, {31, 'I'},
    {32, 'O'}, {33, 'P'}, {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'}, {42, 'G'}, {43, 'H'},
    {44, 'J'}, {45, 'K'}, {46, 'L'}, {52, 'Z'}, {53, 'X'}, {54, 'C'}, {55, 'V'}, {56, 'B'},
    {57, 'N'}, {58, 'M'},
};
}  // namespace

uint8_t VirtualKeyAtKeyCode(uint32_t keyCode) {
  for (const auto& [code, vk] : kKeycodeRows)
    if (code == keyCode) return vk;
  return 0;
}
