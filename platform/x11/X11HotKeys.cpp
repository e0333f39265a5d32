#include "platform/x11/X11HotKeys.h"

#include <xcb/xcb.h>

#include <QObject>
#include <QTimer>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/x11/X11Keyboard.h"
#include "platform/x11/X11KeyMap.h"
#include "platform/x11/Xcb.h"

namespace {

class TX11HotKeyService : public IHotKeyService {
public:
  explicit TX11HotKeyService(std::shared_ptr<TX11KeyboardLink> link)
      : FLink(std::move(link)), FContext(std::make_unique<QObject>()), FReleasePoll(new QTimer(FContext.get())) {
    FLink->OnKeyPress = [this](const xcb_key_press_event_t& ev) { KeyPressed(ev); };
    FLink->OnMappingChanged = [this] { Regrab(); };
    FLink->OnKeyRelease = [this](uint8_t key) { KeyReleased(key); };
    FReleasePoll->setInterval(25);
    QObject::connect(FReleasePoll, &QTimer::timeout, FContext.get(), [this] { PollReleases(); });
  }

  ~TX11HotKeyService() override {
    for (auto& [id, e] : FEntries) Ungrab(e);
    FLink->Flush();
    FLink->OnKeyPress = nullptr;
    FLink->OnMappingChanged = nullptr;
    FLink->OnKeyRelease = nullptr;
  }

  void SetHandler(std::function<void(int)> handler) override { FHandler = std::move(handler); }
  uint32_t EventTime() const override { return FEventTime; }

  bool Register(int id, uint32_t modifiers, uint32_t virtualKey) override {
    Unregister(id);  // registering an identifier again replaces its grab
    TEntry e;
    e.Modifiers = modifiers;
    e.VirtualKey = virtualKey;
    // Like the system's own hotkeys, one combination serves one identifier;
    // the later one is refused and forgotten.
    for (const auto& [other, o] : FEntries)
      if (o.Modifiers == modifiers && o.VirtualKey == virtualKey) return false;
    // One that another program holds, or whose key the layout lacks, is
    // kept and tried again when the keyboard mapping changes. While
    // suspended it is grabbed, and judged, when the suspension ends.
    const bool ok = FSuspended || Grab(e);
    FEntries.emplace(id, e);
    FLink->Flush();
    return ok;
  }

  void SetSuspended(bool suspended) override {
    if (suspended == FSuspended) return;
    FSuspended = suspended;
    if (suspended) {
      for (auto& [id, e] : FEntries) Ungrab(e);
      FLink->Flush();
      return;
    }
    GrabAllAndReport();
  }

  void SetRefusedHandler(std::function<void(int)> handler) override { FRefusedHandler = std::move(handler); }

  bool Unregister(int id) override {
    auto it = FEntries.find(id);
    if (it == FEntries.end()) return false;
    Ungrab(it->second);
    FEntries.erase(it);
    FLink->Flush();
    return true;
  }

  void PassThrough(uint32_t modifiers, uint32_t virtualKey, const std::function<void()>& send) override {
    const TX11KeyLayout& layout = FLink->Layout();
    const uint8_t keyCode = layout.KeyCodeOf(VirtualKeyToKeySym(virtualKey));
    const uint16_t mask = layout.GrabMask(modifiers);
    std::vector<TEntry*> released;
    for (auto& [id, e] : FEntries)
      if (e.Grabbed && e.KeyCode == keyCode && e.Mask == mask) {
        Ungrab(e);
        released.push_back(&e);
      }
    // The injector shares this connection: the ungrab, its keys and the new
    // grab reach the server in this order.
    FLink->Flush();
    send();
    for (TEntry* e : released) Grab(*e);
    FLink->Flush();
  }

private:
  struct TEntry {
    uint32_t Modifiers = 0;
    uint32_t VirtualKey = 0;
    uint8_t KeyCode = 0;
    uint16_t Mask = 0;
    std::vector<uint16_t> Variants;  // the masks actually grabbed
    bool Grabbed = false;
  };

  // The lock modifiers must not stop a hotkey: grab every combination of them.
  std::vector<uint16_t> LockVariants() const {
    const uint16_t lockMasks[] = {XCB_MOD_MASK_LOCK, FLink->Layout().NumLockMask()};
    std::vector<uint16_t> variants{0};
    for (uint16_t m : lockMasks) {
      if (!m) continue;
      const size_t n = variants.size();
      for (size_t i = 0; i < n; ++i) variants.push_back(variants[i] | m);
    }
    return variants;
  }

  bool Grab(TEntry& e) {
    const TX11KeyLayout& layout = FLink->Layout();
    e.KeyCode = layout.KeyCodeOf(VirtualKeyToKeySym(e.VirtualKey));
    e.Mask = layout.GrabMask(e.Modifiers);
    e.Variants.clear();
    e.Grabbed = false;
    if (!e.KeyCode) return false;  // the layout has no such key
    xcb_connection_t* c = FLink->Connection();
    std::vector<std::pair<uint16_t, xcb_void_cookie_t>> cookies;
    for (uint16_t v : LockVariants())
      cookies.emplace_back(v, xcb_grab_key_checked(c, 0, FLink->Root(), e.Mask | v, e.KeyCode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (auto& [v, cookie] : cookies) {
      if (!xcb::Accepted(c, cookie)) {
        refused = true;  // BadAccess: another client holds the combination
      } else {
        e.Variants.push_back(v);
      }
    }
    if (refused) {
      Ungrab(e);  // half a hotkey would work only with some lock keys on
      return false;
    }
    e.Grabbed = true;
    return true;
  }

  void Ungrab(TEntry& e) {
    for (uint16_t v : e.Variants) xcb_ungrab_key(FLink->Connection(), e.KeyCode, FLink->Root(), e.Mask | v);
    e.Variants.clear();
    e.Grabbed = false;
  }

  // Keycodes and modifier bits move with the layout.
  void Regrab() {
    for (auto& [id, e] : FEntries) Ungrab(e);
    if (FSuspended) {
      FLink->Flush();
      return;
    }
    GrabAllAndReport();
  }

  void GrabAllAndReport() {
    std::vector<int> refused;
    for (auto& [id, e] : FEntries)
      if (!Grab(e)) refused.push_back(id);
    FLink->Flush();
    if (refused.empty() || !FRefusedHandler) return;
    // Told from the event loop: the handler may register or unregister.
    QMetaObject::invokeMethod(FContext.get(), [this, refused] {
      for (int id : refused)
        if (FRefusedHandler && FEntries.count(id) && !FEntries[id].Grabbed) FRefusedHandler(id);
    }, Qt::QueuedConnection);
  }

  void KeyPressed(const xcb_key_press_event_t& ev) {
    // The passive grab made the keyboard ours; give it back at once, or the
    // keys injected for this hotkey would come back here instead of going
    // to the focused program.
    xcb_ungrab_keyboard(FLink->Connection(), XCB_CURRENT_TIME);
    FLink->Flush();
    const uint16_t ignored = XCB_MOD_MASK_LOCK | FLink->Layout().NumLockMask();
    const uint16_t state = ev.state & 0xff & ~ignored;
    int id = 0;
    bool found = false;
    for (const auto& [i, e] : FEntries)
      if (e.Grabbed && e.KeyCode == ev.detail && e.Mask == state) {
        id = i;
        found = true;
        break;
      }
    if (!found) return;
    // X repeats a held key as press after press: one held press is one hotkey.
    if (FHeld.count(ev.detail)) return;
    FHeld.insert(ev.detail);
    FReleasePoll->start();
    const uint32_t time = ev.time;
    QMetaObject::invokeMethod(FContext.get(), [this, id, time] {
      FEventTime = time;
      if (FHandler) FHandler(id);
      FEventTime = 0;
    }, Qt::QueuedConnection);
  }

  void KeyReleased(uint8_t key) {
    FHeld.erase(key);
    if (FHeld.empty()) FReleasePoll->stop();
  }

  // Without the grab the key's release goes to the focused program: watch the
  // key state until the key is up, also where no release is reported.
  void PollReleases() {
    const std::vector<bool> down = FLink->KeysDown();
    for (auto it = FHeld.begin(); it != FHeld.end();) it = down[*it] ? std::next(it) : FHeld.erase(it);
    if (FHeld.empty()) FReleasePoll->stop();
  }

  std::shared_ptr<TX11KeyboardLink> FLink;
  std::unique_ptr<QObject> FContext;
  QTimer* FReleasePoll;
  std::function<void(int)> FHandler;
  uint32_t FEventTime = 0;
  std::function<void(int)> FRefusedHandler;
  bool FSuspended = false;
  std::map<int, TEntry> FEntries;
  std::set<uint8_t> FHeld;
};

}  // namespace

std::shared_ptr<IHotKeyService> CreateX11HotKeyService() {
  auto link = TX11KeyboardLink::Get();
  if (!link) return nullptr;
  return std::make_shared<TX11HotKeyService>(std::move(link));
}
