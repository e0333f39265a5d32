/*
 * Checks the rules of the Wayland support that need no compositor: numbers for clipboard format
 * names, the types offered for saved data, the text of Sway bindings and their events, and key
 * codes with the modifiers they leave. The Sway and offer functions are plain input to output.
 * TWaylandFormatTable remembers the names it has numbered and TXkbKeys the keys that are down, so
 * the checks in their tests depend on the order of the calls.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "platform/wayland/SwayBindings.h"
#include "platform/wayland/WaylandFormats.h"
#include "platform/wayland/XkbKeys.h"

namespace {

TEST(WaylandFormatTable, NamesGetStableNumbersAndPredefinedAtomsKeepTheirs) {
  TWaylandFormatTable t;
  const uint32_t html = t.Id("text/html");
  const uint32_t utf8 = t.Id("text/plain;charset=utf-8");
  EXPECT_GE(html, TWaylandFormatTable::FirstDynamic);
  EXPECT_NE(html, utf8);
  EXPECT_EQ(t.Id("text/html"), html);
  EXPECT_EQ(t.Name(html), "text/html");
  EXPECT_EQ(t.ReportedName(html), "text/html");
  // A content file made under X11 holds STRING as the bare number 31.
  EXPECT_EQ(t.Id("STRING"), 31u);
  EXPECT_EQ(t.Name(31), "STRING");
  // A predefined atom has a Name but reports none, unlike the dynamic text/html above.
  EXPECT_EQ(t.ReportedName(31), "");
  EXPECT_EQ(t.Name(68), "WM_TRANSIENT_FOR");
  // Numbers never given, and the empty name, have no format.
  EXPECT_EQ(t.Id(""), 0u);
  EXPECT_EQ(t.Name(0), "");
  // The predefined X11 atoms end at 68, so 69 is the first number past them.
  EXPECT_EQ(t.Name(69), "");
  EXPECT_EQ(t.Name(TWaylandFormatTable::FirstDynamic + 99), "");
}

TEST(WaylandOffers, EachNameOnceAndUtf8StringAlsoAsWaylandText) {
  struct TCase {
    QList<QByteArray> Names;
    // The number is the position in Names of the data to serve. In the list with two a's and an
    // empty name, both extras drop out, yet b keeps 3, its place in the original list.
    QList<QPair<QByteArray, int>> Offers;
  } cases[] = {
      {{"text/html", "text/plain;charset=utf-8"}, {{"text/html", 0}, {"text/plain;charset=utf-8", 1}}},
      // Text copied under X11 is pasteable by Wayland programs.
      {{"UTF8_STRING", "STRING"}, {{"UTF8_STRING", 0}, {"STRING", 1}, {"text/plain;charset=utf-8", 0}}},
      {{"UTF8_STRING", "TEXT/PLAIN;charset=UTF-8"}, {{"UTF8_STRING", 0}, {"TEXT/PLAIN;charset=UTF-8", 1}}},
      {{"a", "", "a", "b"}, {{"a", 0}, {"b", 3}}},
      {{}, {}},
  };
  // The added text/plain;charset=utf-8 serves the data of UTF8_STRING, here source 0. It is held
  // back when that type is already in the list, in whatever case it is spelt.
  for (const TCase& c : cases) {
    QList<QPair<QByteArray, int>> got;
    for (const TOffer& o : OffersOf(c.Names)) got.append({o.Mime, o.Source});
    EXPECT_EQ(got, c.Offers) << c.Names.join(',').constData();
  }
}

// Modifier bits are 1 for Alt, 2 for Ctrl and 4 for Shift. The names come out in the fixed order
// Ctrl, Shift, Mod1, and a letter in lower case, which is also the form NormalizeSwayCombo gives,
// so the two can be compared as strings.
TEST(SwayBindings, HotKeysBecomeBindsymCombinations) {
  struct TCase {
    uint32_t Modifiers, VirtualKey;
    const char* Combo;
  } cases[] = {
      {2 | 4, 'C', "Ctrl+Shift+c"},
      {2 | 1, '1', "Ctrl+Mod1+1"},
      {0, 0x77, "F8"},
      {4, 0x2D, "Shift+Insert"},
      {2 | 4 | 1, 0xBA, "Ctrl+Shift+Mod1+semicolon"},
      {2, 0x07, ""},  // a virtual key without a keysym
  };
  for (const TCase& c : cases) EXPECT_EQ(SwayCombo(c.Modifiers, c.VirtualKey), QString(c.Combo)) << c.Combo;
}

// Control becomes Ctrl, Alt becomes Mod1 and Super becomes Mod4, the modifiers are put in one
// order and a single letter is lowered. An empty result means the text cannot be compared.
TEST(SwayBindings, CombinationsCompareWhateverTheSpelling) {
  EXPECT_EQ(NormalizeSwayCombo("Shift+Control+C"), "Ctrl+Shift+c");
  EXPECT_EQ(NormalizeSwayCombo("Alt+Super+Return"), "Mod1+Mod4+Return");
  EXPECT_EQ(NormalizeSwayCombo("mod4+shift+q"), NormalizeSwayCombo("Shift+Mod4+Q"));
  EXPECT_EQ(NormalizeSwayCombo("$mod+c"), "");  // unexpanded variable: not comparable
  // A trailing plus leaves no key to bind.
  EXPECT_EQ(NormalizeSwayCombo("Ctrl+"), "");
}

TEST(SwayBindings, TheUserConfigurationsBindingsCountAsTaken) {
  const QString config = QStringLiteral(
      "# sway config\n"
      "set $mod Mod4\n"
      "set $modifier Ctrl\n"
      "bindsym $mod+Return exec foot\n"
      "bindsym --no-repeat --to-code $modifier+Shift+c exec copyq\n"
      "  bindsym Alt+F8 exec menu\n"
      "mode \"resize\" {\n"
      "    bindsym Ctrl+Shift+v resize grow\n"
      "}\n"
      "bindcode 38 exec nothing\n");
  // $modifier starts with $mod, so replacing the shorter name first would give Mod4ifier instead
  // of Ctrl. The options before the second combination are skipped and the bindcode line adds
  // nothing, which leaves three.
  const QSet<QString> bound = BoundCombos(config);
  EXPECT_TRUE(bound.contains("Mod4+Return"));
  EXPECT_TRUE(bound.contains("Ctrl+Shift+c"));
  EXPECT_TRUE(bound.contains("Mod1+F8"));
  EXPECT_FALSE(bound.contains("Ctrl+Shift+v"));  // only in another mode
  EXPECT_EQ(bound.size(), 3);
}

TEST(SwayBindings, OnlyOurBindingEventsNameAHotKey) {
  EXPECT_EQ(HotKeyCommand(200012), "nop pavlon-hotkey 200012");
  EXPECT_EQ(HotKeyOfBindingEvent(R"({"change":"run","binding":{"command":"nop pavlon-hotkey 200001"}})"), 200001);
  const char* foreign[] = {
      R"({"change":"run","binding":{"command":"exec foot"}})",
      R"({"change":"run","binding":{"command":"nop pavlon-hotkey x"}})",
      R"({"change":"run","binding":{"command":"nop pavlon-hotkey -5"}})",
      R"({"binding":"nop pavlon-hotkey 3"})",
      "not json",
      "",
  };
  // Zero means that the event is not ours, so a usable hot key number is above zero and -5 is
  // turned away like text.
  for (const char* e : foreign) EXPECT_EQ(HotKeyOfBindingEvent(e), 0) << e;
}

TEST(XkbKeys, KeysOfAUsKeymapAndTheModifiersTheyLeave) {
  TXkbKeys keys;
  ASSERT_TRUE(keys.Valid());
  EXPECT_NE(keys.KeymapText().find("xkb_keymap"), std::string::npos);
  // evdev codes + 8: KEY_C = 46, KEY_LEFTCTRL = 29, KEY_LEFTSHIFT = 42, KEY_INSERT = 110
  EXPECT_EQ(keys.KeyCodeOf(0x63), 46u + 8);
  EXPECT_EQ(keys.KeyCodeOf(0x43), 46u + 8);  // upper case: the same key's shifted level
  EXPECT_EQ(keys.KeyCodeOf(0xffe3), 29u + 8);
  EXPECT_EQ(keys.KeyCodeOf(0xff63), 110u + 8);
  EXPECT_EQ(keys.KeyCodeOf(0x6c1), 0u);  // an Arabic letter: not on a US keymap

  const uint32_t ctrl = keys.Mask("Control"), shift = keys.Mask("Shift");
  ASSERT_NE(ctrl, 0u);
  ASSERT_NE(shift, 0u);
  // Update takes a key code and whether it went down, and returns the modifiers held after that.
  // Ctrl then Shift adds up to both masks, the C key changes nothing, and releasing Shift first
  // leaves Ctrl alone.
  EXPECT_EQ(keys.Update(29 + 8, true).Depressed, ctrl);
  EXPECT_EQ(keys.Update(42 + 8, true).Depressed, ctrl | shift);
  EXPECT_EQ(keys.Update(46 + 8, true).Depressed, ctrl | shift);
  EXPECT_EQ(keys.Update(46 + 8, false).Depressed, ctrl | shift);
  EXPECT_EQ(keys.Update(42 + 8, false).Depressed, ctrl);
  EXPECT_EQ(keys.Update(29 + 8, false).Depressed, 0u);
  EXPECT_EQ(KeySymName(0xffc5), "F8");
  EXPECT_EQ(KeySymName(0), "");
}

}  // namespace
