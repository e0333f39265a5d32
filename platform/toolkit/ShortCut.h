#pragma once
// The toolkit's shortcut value: virtual key in the low byte, Shift 0x2000,
// Ctrl 0x4000, Alt 0x8000; 0 is no shortcut.
#include <QString>
#include <cstdint>

using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// "Shift+", "Ctrl+", "Alt+" and the key's name; empty when the key has no name.
QString ShortCutToText(TShortCut shortCut);
