// Shortcut text and the mapping between Qt keys and virtual-key codes.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "platform/toolkit/ShortCut.h"

namespace {

// The low byte of Value is the virtual key and the modifier bits lie above it: 24643 is 0x6043,
// where 0x6000 is Shift with Ctrl and 0x43 is 'C'.
struct TTextCase {
  unsigned Value;
  const char* Text;
};

// A value whose key has no name gives an empty text, even when modifiers are set. Names are not
// unique: '0' and the pad's 0x60 are both written "0".
TEST(ShortCutText, NamesEveryKindOfKey) {
  const TTextCase cases[] = {
      {0, ""},
      {scShift | scCtrl | scAlt, ""},  // modifiers without a key
      {0x07, ""},                      // a virtual key with no name
      {0xFF, ""},
      {0x08, "BkSp"}, {0x09, "Tab"}, {0x0D, "Enter"}, {0x1B, "Esc"},
      {0x20, "Space"}, {0x21, "PgUp"}, {0x22, "PgDn"}, {0x23, "End"}, {0x24, "Home"},
      {0x25, "Left"}, {0x26, "Up"}, {0x27, "Right"}, {0x28, "Down"},
      {0x2D, "Ins"}, {0x2E, "Del"},
      {'0', "0"}, {'9', "9"}, {'A', "A"}, {'Z', "Z"},
      {0x60, "0"}, {0x69, "9"},  // the numeric pad's digits
      {0x70, "F1"}, {0x77, "F8"}, {0x87, "F24"},
      {0x6A, "Num *"}, {0x6B, "Num +"}, {0x6D, "Num -"}, {0x6E, "Num ."}, {0x6F, "Num /"},
      {0xBA, ";"}, {0xBB, "="}, {0xBC, ","}, {0xBD, "-"}, {0xBE, "."}, {0xBF, "/"},
      {0xC0, "`"}, {0xDB, "["}, {0xDC, "\\"}, {0xDD, "]"}, {0xDE, "'"}, {0xE2, "<"},
      {0x13, "Pause"}, {0x2C, "Print"}, {0x90, "NumLock"}, {0xAF, "Volume Up"},
      // Prefixes in the order Shift, Ctrl, Alt, whatever the bits' order.
      {24643, "Shift+Ctrl+C"}, {24664, "Shift+Ctrl+X"}, {24662, "Shift+Ctrl+V"},
      {scAlt | 0x77, "Alt+F8"}, {scCtrl | scAlt | 0x2E, "Ctrl+Alt+Del"},
      {scShift | scCtrl | scAlt | 'A', "Shift+Ctrl+Alt+A"}, {scShift | 0x6B, "Shift+Num +"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShortCutToText(TShortCut(c.Value)), QString::fromUtf8(c.Text)) << "value " << c.Value;
}

// Reading ignores case, the order of the modifiers and spaces around the parts. A plus sign can
// also be the key: "Ctrl++" gives the same value as "Ctrl+=", and "Num +" keeps its own. One
// unknown or surplus part makes the whole text 0, as does a text without a key.
TEST(ShortCutText, ReadsBackWhatItWrites) {
  const struct {
    const char* Text;
    unsigned Expected;
  } cases[] = {
      {"Shift+Ctrl+C", 24643}, {"Ctrl+Shift+C", 24643}, {"ctrl+shift+c", 24643}, {" Ctrl + Shift + C ", 24643},
      {"Shift+Ins", scShift | 0x2D}, {"Shift+Insert", scShift | 0x2D},  // Qt's own name too
      {"Alt+F8", scAlt | 0x77}, {"Ctrl+Alt+Del", scCtrl | scAlt | 0x2E}, {"Shift+Num +", scShift | 0x6B},
      {"Ctrl+=", scCtrl | 0xBB}, {"Ctrl++", scCtrl | 0xBB}, {"F24", 0x87}, {"A", 'A'}, {"Space", 0x20},
      {"", 0}, {"Ctrl+", 0}, {"Ctrl+Shift", 0}, {"Shift+Alt", 0}, {"Hyper+C", 0}, {"Ctrl+Nothing", 0},
      {"Ctrl+C+V", 0}, {"Meta+C", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToShortCut(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
  // Every text the program writes reads back as a value with that text.
  for (unsigned vk = 1; vk < 256; ++vk)
    for (TShortCut mods : {TShortCut(0), scShift, TShortCut(scCtrl | scAlt), scModifiers}) {
      const QString text = ShortCutToText(TShortCut(vk | mods));
      // Skips keys without a name and the codes of Shift, Ctrl and Alt themselves, whose names
      // read as modifiers and so give no key.
      if (text.isEmpty() || vk == 0x10 || vk == 0x11 || vk == 0x12) continue;
      // Compares texts, not values, because a shared name cannot lead back to both of its keys:
      // "0" may come from 0x30 or 0x60.
      EXPECT_EQ(ShortCutToText(TextToShortCut(text)), text) << text.toStdString();
    }
}

struct TKeyCase {
  int QtKey;
  Qt::KeyboardModifiers Modifiers;
  quint32 Keycode;  // X keycode, 0 unknown
  unsigned Expected;
  const char* What;
};

// Letters come from the Qt key even when a keycode is given. For other characters a known keycode
// decides: Key_Less is 0xE2 with keycode 94 but 0xBC with 59. Without a keycode, a shifted symbol
// goes back to its key, as '!' to '1', and a character with no known key gives 0. KeypadModifier
// selects the pad's codes, 0x61 instead of '1', but is not itself part of the value.
TEST(ShortCutFromKey, MapsQtKeysToVirtualKeys) {
  using M = Qt::KeyboardModifier;
  const Qt::KeyboardModifiers none;
  const TKeyCase cases[] = {
      {Qt::Key_A, none, 0, 'A', "letter"},
      {Qt::Key_A, M::ShiftModifier | M::ControlModifier, 0, scShift | scCtrl | 'A', "letter with modifiers"},
      {Qt::Key_A, M::AltModifier, 24, scAlt | 'A', "letters follow the layout, not the key's place"},
      {Qt::Key_F8, none, 0, 0x77, "function key"},
      {Qt::Key_F24, M::ControlModifier, 0, scCtrl | 0x87, "last function key"},
      {Qt::Key_Space, M::ControlModifier, 0, scCtrl | 0x20, "space"},
      {Qt::Key_Backtab, M::ShiftModifier, 0, scShift | 0x09, "Shift+Tab reports Backtab"},
      {Qt::Key_Exclam, M::ShiftModifier, 0, scShift | '1', "Shift+1 reports '!'"},
      {Qt::Key_Exclam, M::ShiftModifier, 10, scShift | '1', "Shift+1 by its keycode"},
      {Qt::Key_Asterisk, M::ShiftModifier, 0, scShift | '8', "Shift+8 reports '*'"},
      {Qt::Key_Plus, M::ShiftModifier, 0, scShift | 0xBB, "Shift+= reports '+'"},
      {Qt::Key_Question, M::ShiftModifier | M::ControlModifier, 61, scShift | scCtrl | 0xBF, "Shift+/ by keycode"},
      {Qt::Key_Less, none, 94, 0xE2, "the 102nd key, by its keycode"},
      {Qt::Key_Less, M::ShiftModifier, 59, scShift | 0xBC, "Shift+, by keycode"},
      {Qt::Key_Adiaeresis, none, 48, 0xDE, "a layout's own character, by its keycode"},
      {0x0441, M::ControlModifier, 54, scCtrl | 'C', "a Cyrillic letter, by its keycode"},
      {Qt::Key_1, M::KeypadModifier, 0, 0x61, "pad digit"},
      {Qt::Key_1, M::KeypadModifier, 87, 0x61, "pad digit with its keycode"},
      {Qt::Key_Asterisk, M::KeypadModifier, 63, 0x6A, "pad *"},
      {Qt::Key_Plus, M::KeypadModifier, 86, 0x6B, "pad +"},
      {Qt::Key_Period, M::KeypadModifier, 0, 0x6E, "pad ."},
      {Qt::Key_Enter, M::KeypadModifier, 0, 0x0D, "pad Enter is Enter"},
      {Qt::Key_Home, M::KeypadModifier, 0, 0x24, "pad with NumLock off"},
      {Qt::Key_Shift, M::ShiftModifier, 0, 0, "a modifier alone"},
      {Qt::Key_Control, M::ControlModifier | M::ShiftModifier, 0, 0, "modifiers alone"},
      {Qt::Key_Alt, M::AltModifier, 0, 0, "Alt alone"},
      {Qt::Key_Meta, M::MetaModifier, 0, 0, "Meta alone"},
      {Qt::Key_AltGr, none, 0, 0, "AltGr alone"},
      {Qt::Key_unknown, none, 0, 0, "no key"},
      {Qt::Key_Odiaeresis, none, 0, 0, "a character without a known place"},
      {Qt::Key_A, M::MetaModifier, 0, 'A', "Meta is not part of a value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortCutFromKey(c.QtKey, c.Modifiers, c.Keycode), c.Expected) << c.What;
    // The keycode travels as the event's native scan code; the native virtual key and native
    // modifiers stay 0, so the result cannot depend on them.
    const QKeyEvent event(QEvent::KeyPress, c.QtKey, c.Modifiers, c.Keycode, 0, 0);
    EXPECT_EQ(ShortCutFromKeyEvent(event), c.Expected) << c.What << " (event)";
  }
}

// Every virtual key that has a Qt key comes back from it, under every
// combination of modifiers; every named key except the modifiers and the
// 102nd key has one.
TEST(ShortCutFromKey, ReverseConversionRoundTrips) {
  const TShortCut modifierSets[] = {0, scShift, scCtrl, scAlt, scShift | scCtrl | scAlt};
  int reachable = 0;
  for (unsigned vk = 1; vk < 256; ++vk) {
    const QKeyCombination combination = ShortCutToKeyCombination(TShortCut(vk));
    if (combination.key() == Qt::Key_unknown) {
      // These four have a name but no Qt key to return. The table above reaches 0xE2 through
      // keycode 94, and the round trip below passes no keycode.
      const bool nameOnly = vk == 0x10 || vk == 0x11 || vk == 0x12 || vk == 0xE2;
      EXPECT_TRUE(VirtualKeyName(uint8_t(vk)).isEmpty() || nameOnly) << "named key without a Qt key: " << vk;
      continue;
    }
    ++reachable;
    EXPECT_FALSE(VirtualKeyName(uint8_t(vk)).isEmpty()) << vk;
    for (TShortCut mods : modifierSets) {
      // The whole combination has to be passed on, including its modifiers: the pad's 0x61 and the
      // digit '1' share Key_1, and KeypadModifier is what tells them apart on the way back.
      const QKeyCombination c = ShortCutToKeyCombination(TShortCut(vk | mods));
      EXPECT_EQ(ShortCutFromKey(c.key(), c.keyboardModifiers()), vk | mods) << "vk " << vk << " mods " << mods;
    }
  }
  // Keeps the loop from passing on nothing, since a key with neither a name nor a Qt key is simply
  // skipped. Digits, letters, pad digits and F1 to F24 make 70, so navigation and punctuation keys
  // are needed to get past 100.
  EXPECT_GT(reachable, 100);  // digits, letters, pad, F-keys, navigation, punctuation
}

}  // namespace
