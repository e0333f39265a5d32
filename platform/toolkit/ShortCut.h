#pragma once
// The toolkit's shortcut value: virtual key in the low byte, Shift 0x2000,
// Ctrl 0x4000, Alt 0x8000; 0 is no shortcut.
#include <QKeyCombination>
#include <QString>
#include <cstdint>

class QKeyEvent;

using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut scModifiers = scShift | scCtrl | scAlt;

// "Shift+", "Ctrl+", "Alt+" and the key's name; empty when the key has no name.
QString ShortCutToText(TShortCut shortCut);

// The reverse of ShortCutToText: "Shift+", "Ctrl+" and "Alt+" in any order
// and case, then a key name as ShortCutToText writes it (or Qt's portable
// name, such as "Insert"). 0 for a text that names no key.
TShortCut TextToShortCut(const QString& text);

// Just the modifier prefixes of a value ("Shift+Ctrl+"), as the hot-key
// control shows them while only modifiers are held.
QString ShortCutModifiersText(TShortCut shortCut);

// The name of a virtual key alone; empty when it has none.
QString VirtualKeyName(uint8_t virtualKey);

// Shift/Ctrl/Alt bits of Qt's modifiers (Meta and the keypad flag are not part
// of a shortcut value).
TShortCut ShortCutModifiersFromQt(Qt::KeyboardModifiers modifiers);

// True for keys that only modify another key (Shift, Ctrl, Alt, AltGr, Meta,
// Super, Hyper): they never complete a combination.
bool IsModifierKey(int qtKey);

// The virtual-key code of a key as Qt reports it; 0 when it has none.
// Qt::KeypadModifier tells the numeric pad apart. nativeScanCode is the X
// keycode (0 when unknown): digits and punctuation are taken by their place
// on the keyboard, so Shift+1 is '1' with Shift, not '!'.
uint8_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode = 0);

// A pressed key as a shortcut value; 0 for a modifier key alone or a key
// with no virtual-key code.
TShortCut ShortCutFromKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode = 0);
TShortCut ShortCutFromKeyEvent(const QKeyEvent& event);

// The reverse: the Qt key (with Qt::KeypadModifier for the numeric pad) and
// modifiers of a value; Qt::Key_unknown when its key has no Qt key.
QKeyCombination ShortCutToKeyCombination(TShortCut shortCut);
