/*
 * Types keys through a virtual keyboard whose keymap and modifier state are kept locally. Init
 * must succeed before any key is sent: it uploads the keymap that the later key codes refer to.
 * Each event then goes through Send, which records the key, sends it, and follows it with the
 * modifier masks computed from the same keymap. Codes here are evdev numbers, 8 below the keycodes
 * of xkb.
 */
#include "platform/wayland/WaylandKeyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <ctime>

#include "platform/MonotonicClock.h"
#include "platform/toolkit/VirtualKeys.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/XkbKeys.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

uint32_t NowMs() { return static_cast<uint32_t>(MonotonicMs()); }

class TWaylandKeyboard final : public IKeyInjector {
public:
  explicit TWaylandKeyboard(std::shared_ptr<TWaylandConnection> link) : FLink(std::move(link)) {}
  // After a failed Init no key is marked down and FKeyboard is null, so neither step touches a
  // missing keyboard. The flush pushes out the buffered releases and the destroy request.
  ~TWaylandKeyboard() override {
    // Nothing stays down on our keyboard when we go.
    for (uint32_t code = 0; code < 256; ++code)
      if (FDown[code]) Send(code, false);
    if (FKeyboard) zwp_virtual_keyboard_v1_destroy(FKeyboard);
    FLink->Flush();
  }

  bool Init() {
    if (!FLink->VirtualKeyboards() || !FLink->Seat() || !FKeys.Valid()) return false;
    const std::string text = FKeys.KeymapText();
    const int fd = memfd_create("pavlon-keymap", MFD_CLOEXEC);
    if (fd < 0) return false;
    // The size counts the terminating NUL, which is written and announced along with the text.
    const size_t size = text.size() + 1;
    if (write(fd, text.c_str(), size) != static_cast<ssize_t>(size)) {
      close(fd);
      return false;
    }
    FKeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(FLink->VirtualKeyboards(), FLink->Seat());
    zwp_virtual_keyboard_v1_keymap(FKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    // libwayland duplicates a descriptor when it queues the request, so ours can be closed before
    // the flush.
    close(fd);
    FLink->Flush();
    return true;
  }

  uint32_t MapVirtualKey(uint32_t virtualKey) override {
    const uint32_t keycode = FKeys.KeyCodeOf(VirtualKeyToKeySym(virtualKey));
    // An xkb keycode of 38 becomes 30. A key symbol missing from the keymap gives keycode 0, and
    // the test keeps the subtraction from wrapping.
    return keycode >= 8 ? keycode - 8 : 0;
  }

  void KeyEvent(uint8_t virtualKey, uint8_t scanCode, uint32_t flags) override {
    uint32_t code = scanCode;
    // A nonzero scan code is used as it is, and virtualKey is then ignored; only zero leads to a
    // lookup, and a key the keymap lacks is dropped.
    if (!code) {
      const uint32_t keycode = FKeys.KeyCodeOf(VirtualKeyToKeySym(virtualKey));
      if (keycode < 8) return;
      code = keycode - 8;
    }
    Send(code, !(flags & KeyUp));
    FLink->Flush();
  }

  // The user's keys are on another keyboard; ours starts with none down.
  bool UserHolds(uint8_t) override { return false; }

private:
  void Send(uint32_t code, bool down) {
    // Keeps the index inside FDown, as a looked-up code may exceed a byte.
    if (code >= 256) return;
    if (FDown[code] == down && !down) return;  // a release of what is not down
    FDown[code] = down;
    zwp_virtual_keyboard_v1_key(FKeyboard, NowMs(), code,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // The local state needs xkb numbering again, hence + 8. Left Shift, code 42, updates keycode
    // 50, and the masks sent next have Shift depressed, so the following key is read as shifted.
    const TXkbModifiers m = FKeys.Update(code + 8, down);
    zwp_virtual_keyboard_v1_modifiers(FKeyboard, m.Depressed, m.Latched, m.Locked, m.Group);
  }

  std::shared_ptr<TWaylandConnection> FLink;
  TXkbKeys FKeys;
  zwp_virtual_keyboard_v1* FKeyboard = nullptr;
  bool FDown[256] = {};
};

}  // namespace

std::shared_ptr<IKeyInjector> CreateWaylandKeyInjector(std::shared_ptr<TWaylandConnection> link) {
  if (!link) return nullptr;
  auto k = std::make_shared<TWaylandKeyboard>(std::move(link));
  // On failure the half-built object is destroyed here, and its destructor copes with a null
  // keyboard.
  if (!k->Init()) return nullptr;
  return k;
}
