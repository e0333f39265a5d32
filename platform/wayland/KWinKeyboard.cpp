#include "platform/wayland/KWinKeyboard.h"

#include <wayland-client.h>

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
    FLink->Flush();
  }

  bool Init() {
    if (!FLink->FakeInput() || !FKeys.Valid()) return false;
    // KWin takes fake input only from a client that said who it is.
    org_kde_kwin_fake_input_authenticate(FLink->FakeInput(), "Pavlon", "Types the copy and paste keys of its shortcuts");
    FLink->Flush();
    return true;
  }

  uint32_t MapVirtualKey(uint32_t virtualKey) override {
    const uint32_t keycode = FKeys.KeyCodeOf(VirtualKeyToKeySym(virtualKey));
    return keycode >= 8 ? keycode - 8 : 0;
  }

  void KeyEvent(uint8_t virtualKey, uint8_t scanCode, uint32_t flags) override {
    const bool down = !(flags & KeyUp);
    if (IsGenericModifier(virtualKey) && !down) {
      // Either side may be the one the user holds: lift both.
      for (uint32_t keySym : KeySymsOfVirtualKey(virtualKey)) {
        const uint32_t keycode = FKeys.KeyCodeOf(keySym);
        if (keycode >= 8) Send(keycode - 8, false, true);
      }
      FLink->Flush();
      return;
    }
    uint32_t code = scanCode;
    if (!code) {
      const uint32_t keycode = FKeys.KeyCodeOf(VirtualKeyToKeySym(virtualKey));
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

  // force: also a release of a key we did not press (the user's).
  void Send(uint32_t code, bool down, bool force = false) {
    if (code >= 256) return;
    if (!down && !FDown[code] && !force) return;
    FDown[code] = down;
    org_kde_kwin_fake_input_keyboard_key(FLink->FakeInput(), code,
                                         down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  }

  std::shared_ptr<TWaylandConnection> FLink;
  TXkbKeys FKeys;
  bool FDown[256] = {};
};

}  // namespace

std::shared_ptr<IKeyInjector> CreateKWinKeyInjector(std::shared_ptr<TWaylandConnection> link) {
  if (!link) return nullptr;
  auto k = std::make_shared<TKWinKeyboard>(std::move(link));
  if (!k->Init()) return nullptr;
  return k;
}
