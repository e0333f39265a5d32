#include "platform/wayland/KWinKeyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <string>

#include "platform/toolkit/VirtualKeys.h"
#include "platform/wayland/KGlobalAccelHotKeys.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/XkbKeys.h"
#include "fake-input-client-protocol.h"

namespace {

constexpr uint8_t VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12;

class TKWinKeyboard final : public IKeyInjector {
public:
  explicit TKWinKeyboard(std::shared_ptr<TWaylandConnection> link) : FLink(std::move(link)) {}
  ~TKWinKeyboard() override {
    // The seat's state is shared: what we pressed must not outlive us.
    for (uint32_t code = 0; code < 256; ++code)
      if (FDown[code]) Send(code, false);
    if (FKeyboard) wl_keyboard_destroy(FKeyboard);
    FLink->Flush();
  }

  bool Init() {
    if (!FLink->FakeInput() || !FKeys.Valid()) return false;
    // KWin takes fake input only from a client that said who it is.
    org_kde_kwin_fake_input_authenticate(FLink->FakeInput(), "Pavlon", "Types the copy and paste keys of its shortcuts");
    // KWin reads our key codes with the session's keymap, which every
    // wl_keyboard is sent (asking without the capability is an error).
    if (FLink->Seat() && (FLink->SeatCapabilities() & WL_SEAT_CAPABILITY_KEYBOARD)) {
      static const wl_keyboard_listener listener = {
          [](void* d, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
            static_cast<TKWinKeyboard*>(d)->OnKeymap(format, fd, size);
          },
          [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
          [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
          [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
          [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
          [](void*, wl_keyboard*, int32_t, int32_t) {}};
      FKeyboard = wl_seat_get_keyboard(FLink->Seat());
      wl_keyboard_add_listener(FKeyboard, &listener, this);
      FLink->Roundtrip();
    }
    FLink->Flush();
    return true;
  }

  uint32_t MapVirtualKey(uint32_t virtualKey) override {
    const uint32_t keycode = KeyCodeOf(VirtualKeyToKeySym(virtualKey));
    return keycode >= 8 ? keycode - 8 : 0;
  }

  void KeyEvent(uint8_t virtualKey, uint8_t scanCode, uint32_t flags) override {
    const bool down = !(flags & KeyUp);
    if (IsGenericModifier(virtualKey) && !down) {
      // Either side may be the one the user holds: lift both.
      for (uint32_t keySym : KeySymsOfVirtualKey(virtualKey)) {
        const uint32_t keycode = KeyCodeOf(keySym);
        if (keycode >= 8) Send(keycode - 8, false, true);
      }
      FLink->Flush();
      return;
    }
    uint32_t code = scanCode;
    if (!code) {
      const uint32_t keycode = KeyCodeOf(VirtualKeyToKeySym(virtualKey));
      if (keycode < 8) return;
      code = keycode - 8;
    }
    // A press of a key already down would not be a new press for KWin.
    if (down && code < 256 && FDown[code]) Send(code, false);
    Send(code, down, true);
    FLink->Flush();
  }

  // The seat tells a client without the focus nothing of the keys held.
  // A modifier is pressed again unless KGlobalAccel already told the
  // shortcut was let go (the user's release then lifts our press too, the
  // seat keeping one state per key); lifting the hotkey's own key is
  // harmless either way.
  bool UserHolds(uint8_t virtualKey) override {
    if (IsGenericModifier(virtualKey)) return !KGlobalAccelShortcutReleased();
    return true;
  }

private:
  static bool IsGenericModifier(uint8_t vk) { return vk == VkShift || vk == VkControl || vk == VkMenu; }

  // The session's keymap first; a key it lacks (a letter on a layout without
  // Latin letters) is taken by its US place, as shortcuts are.
  uint32_t KeyCodeOf(uint32_t keySym) const {
    if (FSession.Valid())
      if (const uint32_t keycode = FSession.KeyCodeOf(keySym)) return keycode;
    return FKeys.KeyCodeOf(keySym);
  }

  void OnKeymap(uint32_t format, int32_t fd, uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size < (64u << 20)) {
      void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        const auto* text = static_cast<const char*>(map);
        FSession.Load(std::string(text, strnlen(text, size)));
        munmap(map, size);
      }
    }
    close(fd);
  }

  // force: also a release of a key we did not press (the user's).
  void Send(uint32_t code, bool down, bool force = false) {
    if (code >= 256) return;
    if (!down && !FDown[code] && !force) return;
    FDown[code] = down;
    org_kde_kwin_fake_input_keyboard_key(FLink->FakeInput(), code,
                                         down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  }

  std::shared_ptr<TWaylandConnection> FLink;
  TXkbKeys FKeys;     // US
  TXkbKeys FSession;  // the compositor's, once told
  wl_keyboard* FKeyboard = nullptr;
  bool FDown[256] = {};
};

}  // namespace

std::shared_ptr<IKeyInjector> CreateKWinKeyInjector(std::shared_ptr<TWaylandConnection> link) {
  if (!link) return nullptr;
  auto k = std::make_shared<TKWinKeyboard>(std::move(link));
  if (!k->Init()) return nullptr;
  return k;
}
