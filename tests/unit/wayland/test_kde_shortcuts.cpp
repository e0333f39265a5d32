#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/wayland/KdeShortcuts.h"

namespace {

constexpr uint32_t Alt = 1, Ctrl = 2, Shift = 4;
// Qt's modifier bits as KGlobalAccel stores them.
constexpr int QtShift = 0x02000000, QtCtrl = 0x04000000, QtAlt = 0x08000000;

TEST(KGlobalAccelKeys, HotKeysBecomeQtKeyCodes) {
  struct TCase {
    uint32_t Modifiers, VirtualKey;
    int Key;
  } cases[] = {
      {Ctrl | Shift, 'C', QtCtrl | QtShift | Qt::Key_C},
      {Ctrl | Alt, '1', QtCtrl | QtAlt | Qt::Key_1},
      {Shift, '1', QtShift | Qt::Key_1},  // by its place, not '!'
      {0, 0x77, Qt::Key_F8},
      {Alt, 0x87, QtAlt | Qt::Key_F24},
      {Shift, 0x2D, QtShift | Qt::Key_Insert},
      {Ctrl, 0xBC, QtCtrl | Qt::Key_Comma},
      {Ctrl, 0x25, QtCtrl | Qt::Key_Left},
      // KWin gives the numeric pad's keys without the keypad flag.
      {Ctrl, 0x65, QtCtrl | Qt::Key_5},
      {Ctrl, 0x6B, QtCtrl | Qt::Key_Plus},
      // Modifier bits above the three, and bits above the key's byte, are not ours.
      {Ctrl | 8, 'V' | 0x100, QtCtrl | Qt::Key_V},
      // Nothing to register: no key, a modifier alone, a key without a Qt key.
      {Ctrl, 0, 0},
      {Ctrl, 0x11, 0},
      {Alt, 0x10, 0},
      {Ctrl, 0x07, 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(KGlobalAccelKey(c.Modifiers, c.VirtualKey), c.Key)
        << std::hex << c.Modifiers << " " << c.VirtualKey;
}

TEST(KGlobalAccelActions, NamesRoundTripAndForeignNamesAreNotOurs) {
  EXPECT_EQ(KGlobalAccelAction(200012), "hotkey-200012");
  EXPECT_EQ(HotKeyOfKGlobalAccelAction("hotkey-200012"), 200012);
  for (const char* foreign : {"", "hotkey-", "hotkey-0", "hotkey--3", "hotkey-12x", "Show Desktop", "xhotkey-1"})
    EXPECT_EQ(HotKeyOfKGlobalAccelAction(foreign), 0) << foreign;
}

TEST(KWinFocusScript, NamesAreQuotedSoNoTextBecomesCode) {
  const QString script = KWinFocusScript(":1.42", "/org/example/Pavlon/KWinFocus", "org.example.Pavlon.KWinFocus",
                                         "Activated");
  EXPECT_TRUE(script.contains(
      "callDBus(\":1.42\", \"/org/example/Pavlon/KWinFocus\", \"org.example.Pavlon.KWinFocus\", \"Activated\","));
  EXPECT_TRUE(script.contains("clientActivated"));
  // A quote or line break in a name stays inside its string literal.
  const QString hostile = KWinFocusScript("a\"); evil(); (\"\n", "/p", "i", "m");
  EXPECT_TRUE(hostile.contains(R"(callDBus("a\"); evil(); (\"\n", "/p")")) << hostile.toStdString();
}

}  // namespace

#include <xkbcommon/xkbcommon.h>

#include "platform/wayland/XkbKeys.h"

namespace {

std::string KeymapText(const char* layout, const char* variant) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  xkb_rule_names names{};
  names.rules = "evdev";
  names.model = "pc105";
  names.layout = layout;
  names.variant = variant;
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string text;
  if (keymap) {
    char* s = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    text = s;
    std::free(s);
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return text;
}

TEST(XkbKeys, TheCompositorsKeymapReplacesTheUsOneAndGarbageDoesNot) {
  TXkbKeys keys;
  const uint32_t usC = keys.KeyCodeOf(XKB_KEY_c);
  EXPECT_EQ(usC, 54u);  // evdev KEY_C + 8
  const std::string dvorak = KeymapText("us", "dvorak");
  ASSERT_FALSE(dvorak.empty());
  ASSERT_TRUE(keys.Load(dvorak));
  EXPECT_EQ(keys.KeyCodeOf(XKB_KEY_c), 31u);  // Dvorak types c with the US i key
  EXPECT_EQ(keys.KeyCodeOf(XKB_KEY_Control_L), 37u);
  // Text that is no keymap leaves the keymap as it was.
  EXPECT_FALSE(keys.Load("xkb_keymap { garbage"));
  EXPECT_FALSE(keys.Load(""));
  EXPECT_EQ(keys.KeyCodeOf(XKB_KEY_c), 31u);
}

}  // namespace
