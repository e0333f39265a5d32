#include <gtest/gtest.h>

#include <QByteArray>
#include <vector>

#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11KeyMap.h"
#include "platform/x11/X11Keyboard.h"

namespace {

struct TKeyCase {
  uint32_t VirtualKey;
  uint32_t KeySym;
  bool RoundTrip;  // KeySymToVirtualKey gives the virtual key back
};

TEST(VirtualKeys, MapToTheKeySymsOfAUsLayout) {
  const TKeyCase cases[] = {
      // letters (plain column) and digits
      {0x41, 0x61, true}, {0x43, 0x63, true}, {0x5A, 0x7a, true}, {0x30, 0x30, true}, {0x39, 0x39, true},
      // function keys
      {0x70, 0xffbe, true}, {0x7B, 0xffc9, true}, {0x7C, 0xffca, true}, {0x87, 0xffd5, true},
      // editing and navigation
      {0x08, 0xff08, true}, {0x09, 0xff09, true}, {0x0D, 0xff0d, true}, {0x1B, 0xff1b, true},
      {0x20, 0x20, true}, {0x21, 0xff55, true}, {0x22, 0xff56, true}, {0x23, 0xff57, true},
      {0x24, 0xff50, true}, {0x25, 0xff51, true}, {0x26, 0xff52, true}, {0x27, 0xff53, true},
      {0x28, 0xff54, true}, {0x2D, 0xff63, true}, {0x2E, 0xffff, true}, {0x2C, 0xff61, true},
      {0x2A, 0xff61, false}, {0x13, 0xff13, true}, {0x5D, 0xff67, true},
      // numeric pad
      {0x60, 0xffb0, true}, {0x69, 0xffb9, true}, {0x6A, 0xffaa, true}, {0x6B, 0xffab, true},
      {0x6D, 0xffad, true}, {0x6E, 0xffae, true}, {0x6F, 0xffaf, true}, {0x90, 0xff7f, true},
      // punctuation of a US keyboard
      {0xBA, ';', true}, {0xBB, '=', true}, {0xBC, ',', true}, {0xBD, '-', true}, {0xBE, '.', true},
      {0xBF, '/', true}, {0xC0, '`', true}, {0xDB, '[', true}, {0xDC, '\\', true}, {0xDD, ']', true},
      {0xDE, '\'', true},
      // modifiers: the generic ones stand for the left key, which maps back to them
      {0x10, 0xffe1, true}, {0x11, 0xffe3, true}, {0x12, 0xffe9, true}, {0x14, 0xffe5, true},
      {0xA1, 0xffe2, true}, {0xA3, 0xffe4, true}, {0xA5, 0xffea, true}, {0xA2, 0xffe3, false},
      {0x5B, 0xffeb, true},
      // no key
      {0x00, 0, false}, {0x07, 0, false}, {0x88, 0, false}, {0xFF, 0, false}, {0x1031, 0, false},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "vk 0x" << c.VirtualKey);
    EXPECT_EQ(VirtualKeyToKeySym(c.VirtualKey), c.KeySym);
    if (c.RoundTrip) {
      EXPECT_EQ(KeySymToVirtualKey(c.KeySym), c.VirtualKey);
    }
  }
  EXPECT_EQ(KeySymToVirtualKey('C'), 0x43u);  // either case of a letter
  EXPECT_EQ(KeySymToVirtualKey(0x06c3), 0u);  // Cyrillic_tse has no virtual key
}

TEST(VirtualKeys, GenericModifiersCoverBothSides) {
  EXPECT_EQ(KeySymsOfVirtualKey(0x10), (std::vector<uint32_t>{0xffe1, 0xffe2}));
  EXPECT_EQ(KeySymsOfVirtualKey(0x11), (std::vector<uint32_t>{0xffe3, 0xffe4}));
  EXPECT_EQ(KeySymsOfVirtualKey(0x12), (std::vector<uint32_t>{0xffe9, 0xffea, 0xffe7, 0xffe8}));
  EXPECT_EQ(KeySymsOfVirtualKey(0xA0), (std::vector<uint32_t>{0xffe1}));
  EXPECT_TRUE(KeySymsOfVirtualKey(0x07).empty());
}

// A small layout: keycodes 8 to 15, two columns each.
class KeyLayout : public testing::Test {
protected:
  static constexpr uint32_t KP_Insert = 0xff9e, KP_0 = 0xffb0, Num_Lock = 0xff7f, Alt_L = 0xffe9, Meta_L = 0xffe7;
  static constexpr uint32_t Super_L = 0xffeb;

  TX11KeyLayout Make(uint8_t altRow) const {
    const std::vector<uint32_t> syms = {
        '1', '!',             // 8
        KP_Insert, KP_0,      // 9: numeric pad 0 with NumLock on
        '0', ')',             // 10: the plain column wins over the shifted column of key 9
        Num_Lock, 0,          // 11
        Alt_L, Meta_L,        // 12
        0, 0,                 // 13: spare
        Super_L, 0,           // 14
        0, 0,                 // 15: spare, highest
    };
    std::vector<uint8_t> modMap(8 * 2, 0);
    modMap[0 * 2] = 0;             // Shift row empty here
    modMap[1 * 2] = 0;             // Lock
    modMap[altRow * 2 + 1] = 12;   // Alt's row
    modMap[4 * 2] = 11;            // Mod2: Num_Lock
    modMap[6 * 2] = 14;            // Mod4: Super
    return TX11KeyLayout(8, 2, syms, 2, modMap);
  }
};

TEST_F(KeyLayout, FindsKeyCodesSparesAndModifierBits) {
  const TX11KeyLayout layout = Make(3);
  EXPECT_EQ(layout.MaxKeyCode(), 15);
  struct TCase {
    uint32_t KeySym;
    uint8_t KeyCode;
  };
  const TCase cases[] = {{'1', 8}, {'!', 8}, {KP_0, 9}, {'0', 10}, {')', 10}, {Alt_L, 12}, {'c', 0}, {0, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.KeySym);
    EXPECT_EQ(layout.KeyCodeOf(c.KeySym), c.KeyCode);
  }
  EXPECT_TRUE(layout.Carries(9, KP_0));
  EXPECT_FALSE(layout.Carries(10, KP_0));
  EXPECT_FALSE(layout.Carries(200, '1'));
  EXPECT_EQ(layout.KeyCodesOf({Meta_L, '!', Super_L}), (std::vector<uint8_t>{8, 12, 14}));
  EXPECT_EQ(layout.SpareKeyCode(), 15);
  EXPECT_EQ(layout.NumLockMask(), 0x10);  // Mod2
  EXPECT_EQ(layout.ModifierMaskOf(Super_L), 0x40);
  EXPECT_EQ(layout.ModifierMaskOf('1'), 0);
}

TEST_F(KeyLayout, GrabMaskPlacesAltWhereTheLayoutBindsIt) {
  struct TCase {
    uint8_t AltRow;
    uint32_t Modifiers;
    uint16_t Mask;
  };
  const TCase cases[] = {
      {3, 0, 0},  {3, 4, 0x01},  {3, 2, 0x04},  {3, 1, 0x08}, {3, 7, 0x0d},
      {5, 1, 0x20},  // Alt on Mod3
      {5, 3, 0x24},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.AltRow) << "/" << c.Modifiers);
    EXPECT_EQ(Make(c.AltRow).GrabMask(c.Modifiers), c.Mask);
  }
  // Without Alt in the modifier map, Mod1 is the convention.
  EXPECT_EQ(TX11KeyLayout(8, 1, {'a'}, 1, std::vector<uint8_t>(8, 0)).GrabMask(1), 0x08);
}

TEST(EmptyKeyLayout, AnswersNothing) {
  const TX11KeyLayout layout;
  EXPECT_EQ(layout.KeyCodeOf('a'), 0);
  EXPECT_EQ(layout.SpareKeyCode(), 0);
  EXPECT_EQ(layout.NumLockMask(), 0);
  EXPECT_TRUE(layout.KeyCodesOf({'a'}).empty());
  // A layout with no free key has no spare.
  EXPECT_EQ(TX11KeyLayout(8, 1, {'a', 'b'}, 1, std::vector<uint8_t>(8, 0)).SpareKeyCode(), 0);
}

}  // namespace

namespace {

// Under Qt's offscreen platform there is no X connection to share: the
// do-nothing services must stand in, whatever DISPLAY says.
TEST(X11KeyboardServices, AreAbsentWithoutAnXcbDisplay) {
  const QByteArray saved = qgetenv("DISPLAY");
  for (const char* display : {"", ":0", ":9999"}) {
    SCOPED_TRACE(display);
    qputenv("DISPLAY", display);
    EXPECT_EQ(CreateX11HotKeyService(), nullptr);
    EXPECT_EQ(CreateX11KeyInjector(), nullptr);
    EXPECT_EQ(TX11KeyboardLink::Get(), nullptr);
  }
  qputenv("DISPLAY", saved);
}

}  // namespace
