#include "platform/x11/X11Keyboard.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/x11/Xcb.h"

// --- the link ---------------------------------------------------------------

std::shared_ptr<TX11KeyboardLink> TX11KeyboardLink::Get() {
  static std::weak_ptr<TX11KeyboardLink> current;
  if (auto link = current.lock()) return link;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  const xcb::TConnection x = xcb::OpenConnection();
  if (!x.Connection) return nullptr;
  std::shared_ptr<TX11KeyboardLink> link(new TX11KeyboardLink(x.Connection, x.Screen->root));
  current = link;
  return link;
}

TX11KeyboardLink::TX11KeyboardLink(xcb_connection_t* connection, uint32_t root)
    : FConnection(connection), FRoot(root), FContext(std::make_unique<QObject>()) {
  FLayout.Load(FConnection);
  WatchReleases();
  FNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(FConnection), QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FContext.get(), [this] { ReadEvents(); });
}

TX11KeyboardLink::~TX11KeyboardLink() {
  FNotifier.reset();
  FContext.reset();
  xcb_disconnect(FConnection);
}

void TX11KeyboardLink::Flush() { xcb_flush(FConnection); }

// A hotkey's release goes to the focused program, not to us. XInput 2's raw
// events report every release wherever it goes, in order with the presses,
// so a quick second press is never taken for the first one's auto-repeat.
// Slave devices too: the master's raw events stop while a grab is active.
void TX11KeyboardLink::WatchReleases() {
  const xcb_query_extension_reply_t* xi = xcb_get_extension_data(FConnection, &xcb_input_id);
  if (!xi || !xi->present) return;
  const xcb::TReply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(FConnection, xcb_input_xi_query_version(FConnection, 2, 1), nullptr));
  if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) return;
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
  const xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(FConnection, FRoot, 1, &mask.head);
  if (xcb_generic_error_t* error = xcb_request_check(FConnection, cookie)) {
    std::free(error);
    return;
  }
  FInputOpcode = xi->major_opcode;
}

std::vector<bool> TX11KeyboardLink::KeysDown() {
  std::vector<bool> down(256, false);
  const xcb::TReply<xcb_query_keymap_reply_t> r(xcb_query_keymap_reply(FConnection, xcb_query_keymap(FConnection), nullptr));
  if (r) {
    for (int k = 0; k < 256; ++k) down[k] = (r->keys[k / 8] >> (k % 8)) & 1;
  }
  DrainLater();  // waiting for the reply may have queued events unseen by the notifier
  return down;
}

void TX11KeyboardLink::DrainLater() {
  if (FDrainPosted) return;
  FDrainPosted = true;
  QMetaObject::invokeMethod(FContext.get(), [this] { ReadEvents(); }, Qt::QueuedConnection);
}

void TX11KeyboardLink::ReadEvents() {
  FDrainPosted = false;
  bool mappingChanged = false;
  while (const xcb::TEvent ev{xcb_poll_for_event(FConnection)}) {
    switch (ev->response_type & 0x7f) {
      case XCB_KEY_PRESS:
        if (OnKeyPress) OnKeyPress(*reinterpret_cast<const xcb_key_press_event_t*>(ev.get()));
        break;
      case XCB_GE_GENERIC: {
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev.get());
        if (FInputOpcode && ge->extension == FInputOpcode && ge->event_type == XCB_INPUT_RAW_KEY_RELEASE && OnKeyRelease)
          OnKeyRelease(static_cast<uint8_t>(reinterpret_cast<const xcb_input_raw_key_release_event_t*>(ge)->detail));
        break;
      }
      case XCB_MAPPING_NOTIFY:
        if (reinterpret_cast<const xcb_mapping_notify_event_t*>(ev.get())->request != XCB_MAPPING_POINTER) mappingChanged = true;
        break;
    }
  }
  if (mappingChanged) {
    // One reload for a burst of notices (a layout switch sends several).
    FLayout.Load(FConnection);
    if (OnMappingChanged) OnMappingChanged();
    DrainLater();
  }
  if (xcb_connection_has_error(FConnection)) FNotifier->setEnabled(false);
}

// --- the injector -----------------------------------------------------------

namespace {

constexpr uint8_t VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12;

bool IsGenericModifier(uint8_t vk) { return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU; }

class TX11KeyInjector : public IKeyInjector {
public:
  explicit TX11KeyInjector(std::shared_ptr<TX11KeyboardLink> link)
      : FLink(std::move(link)), FTimers(std::make_unique<QObject>()) {}
  ~TX11KeyInjector() override {
    HoldOthersInput(false);
    RestoreSpare();
  }

  uint32_t MapVirtualKey(uint32_t virtualKey) override {
    const uint8_t kc = PrimaryKeyCode(virtualKey);
    return kc ? kc - 8u : 0u;
  }

  // The extended flag needs no keycode of its own here: the virtual key
  // already names the key (Insert, not the numeric pad's).
  void KeyEvent(uint8_t vk, uint8_t scan, uint32_t flags) override {
    const bool up = flags & KeyUp;
    if (IsGenericModifier(vk)) {
      if (up)
        LiftModifier(vk);
      else
        PressModifier(vk);
      return;
    }
    uint8_t kc = KeyCodeFor(vk, scan, up);
    if (!kc) return;
    // A key still down (the user pressed it again after the stroke lifted
    // the hotkey's own key) would make our press a repeat, which programs
    // do not take as a new Ctrl+C. Lift it so the press is a fresh one.
    if (!up && FLink->KeysDown()[kc]) Fake(kc, false);
    Fake(kc, !up);
    if (up && kc == FSpare && FSpareSym) RestoreSpareLater();
  }

  bool UserHolds(uint8_t vk) override {
    if (auto it = FHeldAtLift.find(vk); it != FHeldAtLift.end()) return !it->second.empty();
    const std::vector<bool> down = FLink->KeysDown();
    for (uint8_t kc : FLink->Layout().KeyCodesOf(KeySymsOfVirtualKey(vk)))
      if (down[kc]) return true;
    return false;
  }

  bool AnyKeyHeld() override {
    const std::vector<bool> down = FLink->KeysDown();
    for (size_t kc = 0; kc < down.size(); ++kc)
      if (down[kc] && !FOwnDown.count(static_cast<uint8_t>(kc))) return true;
    return false;
  }

  // Other XTest clients (xdotool, key macro tools) type through the same
  // virtual device: a release of theirs landing inside our stroke lifts our
  // Ctrl before our C, and the program types a bare "c" over its selection.
  // The server takes no other client's requests while grabbed; the stroke
  // talks only to the server, so it cannot wait on a client held off.
  void HoldOthersInput(bool hold) override {
    if (hold == FHolding) return;
    FHolding = hold;
    if (hold)
      xcb_grab_server(FLink->Connection());
    else
      xcb_ungrab_server(FLink->Connection());
    FLink->Flush();
  }

private:
  void Fake(uint8_t kc, bool press) {
    xcb_test_fake_input(FLink->Connection(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, kc, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    FLink->Flush();
    if (press)
      FOwnDown.insert(kc);
    else
      FOwnDown.erase(kc);
  }

  // The generic Shift, Ctrl or Alt up lifts whichever side is down, and
  // notes whether the user (not this injector) was holding it.
  void LiftModifier(uint8_t vk) {
    const TX11KeyLayout& layout = FLink->Layout();
    const std::vector<bool> down = FLink->KeysDown();
    bool any = false;
    std::vector<uint8_t> user;
    for (uint8_t kc : layout.KeyCodesOf(KeySymsOfVirtualKey(vk))) {
      if (!down[kc]) {
        FOwnDown.erase(kc);  // released behind our back
        continue;
      }
      any = true;
      if (!FOwnDown.count(kc)) user.push_back(kc);
      Fake(kc, false);
    }
    if (!any) {
      if (uint8_t kc = PrimaryKeyCode(vk)) Fake(kc, false);
    }
    // Lifting our own press says nothing about the user's hand.
    if (!user.empty() || !any) FHeldAtLift[vk] = user;
  }

  // Presses the side the user was holding (their own release must lift it
  // again), else the layout's first key for the modifier.
  void PressModifier(uint8_t vk) {
    if (auto it = FHeldAtLift.find(vk); it != FHeldAtLift.end() && !it->second.empty()) {
      for (uint8_t kc : it->second) Fake(kc, true);
      return;
    }
    if (uint8_t kc = PrimaryKeyCode(vk)) Fake(kc, true);
  }

  // The key that types vk; for the generic modifiers either side will do,
  // since a spare keycode would not carry the modifier bit.
  uint8_t PrimaryKeyCode(uint32_t vk) const {
    for (uint32_t ks : KeySymsOfVirtualKey(vk))
      if (uint8_t kc = FLink->Layout().KeyCodeOf(ks)) return kc;
    return 0;
  }

  uint8_t KeyCodeFor(uint8_t vk, uint8_t scan, bool up) {
    const TX11KeyLayout& layout = FLink->Layout();
    const uint32_t ks = VirtualKeyToKeySym(vk);
    if (!ks) return scan && scan + 8 <= layout.MaxKeyCode() ? static_cast<uint8_t>(scan + 8) : 0;  // a raw key
    if (scan && layout.Carries(static_cast<uint8_t>(scan + 8), ks)) return static_cast<uint8_t>(scan + 8);
    if (uint8_t kc = PrimaryKeyCode(vk)) return kc;
    if (up) return FSpareSym == ks ? FSpare : 0;
    return BindSpare(ks);
  }

  // A keysym missing from the layout (no "c" on a Cyrillic one) is typed
  // through a keycode without keysyms, bound to it for the moment.
  uint8_t BindSpare(uint32_t ks) {
    RestoreSpare();
    const uint8_t kc = FLink->Layout().SpareKeyCode();
    if (!kc) return 0;
    const int per = FLink->Layout().PerKeyCode();
    if (per <= 0) return 0;
    std::vector<xcb_keysym_t> syms(per, 0);
    syms[0] = ks;
    if (per > 1) syms[1] = ks;
    xcb_change_keyboard_mapping(FLink->Connection(), 1, kc, static_cast<uint8_t>(per), syms.data());
    FSpare = kc;
    FSpareSym = ks;
    return kc;
  }

  void RestoreSpareLater() {
    // Other programs read the new mapping when its notice reaches them;
    // taking it back at once could beat them to it.
    const uint32_t ks = FSpareSym;
    QTimer::singleShot(500, FTimers.get(), [this, ks] {
      if (FSpareSym == ks && !FOwnDown.count(FSpare)) RestoreSpare();
    });
  }

  void RestoreSpare() {
    if (!FSpareSym) return;
    const int per = FLink->Layout().PerKeyCode();
    std::vector<xcb_keysym_t> syms(per > 0 ? per : 1, 0);
    xcb_change_keyboard_mapping(FLink->Connection(), 1, FSpare, static_cast<uint8_t>(syms.size()), syms.data());
    FLink->Flush();
    FSpare = 0;
    FSpareSym = 0;
  }

  std::shared_ptr<TX11KeyboardLink> FLink;
  std::unique_ptr<QObject> FTimers;  // dies with the injector, and its timers with it
  std::set<uint8_t> FOwnDown;
  std::map<uint8_t, std::vector<uint8_t>> FHeldAtLift;  // generic modifier -> the user's keys at the last lift
  uint8_t FSpare = 0;
  uint32_t FSpareSym = 0;
  bool FHolding = false;
};

}  // namespace

std::shared_ptr<IKeyInjector> CreateX11KeyInjector() {
  auto link = TX11KeyboardLink::Get();
  if (!link) return nullptr;
  const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(link->Connection(), &xcb_test_id);
  if (!xtest || !xtest->present) return nullptr;  // a server without XTEST cannot take synthetic keys
  return std::make_shared<TX11KeyInjector>(std::move(link));
}
