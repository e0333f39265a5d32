#pragma once
#include <cstdint>

// Synthetic key events into the system input stream.
class IKeyInjector {
public:
  static constexpr uint32_t ExtendedKey = 1;  // KEYEVENTF_EXTENDEDKEY
  static constexpr uint32_t KeyUp = 2;        // KEYEVENTF_KEYUP
  virtual ~IKeyInjector() = default;
  // Virtual key to scan code (map type 0); 0 when the key has none.
  virtual uint32_t MapVirtualKey(uint32_t virtualKey) = 0;
  virtual void KeyEvent(uint8_t virtualKey, uint8_t scanCode, uint32_t flags) = 0;
  // Shift, Ctrl and Alt: whether the user still held the key when the last
  // stroke lifted it (or, before any stroke, holds it now); other keys:
  // whether it is down now. True where the system cannot tell, so that
  // modifiers are pressed again as before.
  virtual bool UserHolds(uint8_t /*virtualKey*/) { return true; }
  // Whether the user holds any key now (not counting keys this injector
  // pressed). A window manager's key binding still held keeps the keyboard
  // grabbed, so synthetic keys would go to it. False where the system
  // cannot tell.
  virtual bool AnyKeyHeld() { return false; }
  // While held, no other client's synthetic input is taken between this
  // injector's keys, so a stroke reaches the program as one piece. Held
  // only while keys are sent; never while waiting on another program.
  virtual void HoldOthersInput(bool /*hold*/) {}
  // False where no key can be typed (a session that withholds synthetic
  // input): nothing the focused program would do on a key is waited for.
  virtual bool CanType() const { return true; }
};

class TNullKeyInjector : public IKeyInjector {
public:
  uint32_t MapVirtualKey(uint32_t) override { return 0; }
  void KeyEvent(uint8_t, uint8_t, uint32_t) override {}
  bool CanType() const override { return false; }
};
