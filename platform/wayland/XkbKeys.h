#pragma once
// A US keymap of xkbcommon's with its modifier state: which keycode types a
// keysym, and the modifier masks after each key event. No Wayland involved,
// so the rules run in unit tests.
#include <cstdint>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

struct TXkbModifiers {
  uint32_t Depressed = 0, Latched = 0, Locked = 0, Group = 0;
};

class TXkbKeys {
public:
  TXkbKeys();
  ~TXkbKeys();
  TXkbKeys(const TXkbKeys&) = delete;
  TXkbKeys& operator=(const TXkbKeys&) = delete;

  bool Valid() const { return FState != nullptr; }
  // Replaces the keymap with one in xkb's text form (a compositor's); false,
  // keeping the old one, when the text is no keymap.
  bool Load(const std::string& keymapText);
  std::string KeymapText() const;
  // The first keycode (xkb numbering, evdev + 8) whose plain or shifted
  // level of the first layout gives keySym; 0 when none does.
  uint32_t KeyCodeOf(uint32_t keySym) const;
  TXkbModifiers Update(uint32_t keycode, bool down);
  // Modifier masks of the keymap, for tests and callers that name them.
  uint32_t Mask(const char* name) const;

private:
  xkb_context* FContext = nullptr;
  xkb_keymap* FKeymap = nullptr;
  xkb_state* FState = nullptr;
};

// The name of a keysym as sway's bindsym and xkb spell it ("c", "F8",
// "Insert"); empty when it has none.
std::string KeySymName(uint32_t keySym);
