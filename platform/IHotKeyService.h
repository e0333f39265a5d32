#pragma once
#include <cstdint>
#include <functional>

// System-wide hotkeys under an identifier. Modifiers are MOD_ALT 1,
// MOD_CONTROL 2, MOD_SHIFT 4; the key is a Windows virtual-key code.
class IHotKeyService {
public:
  virtual ~IHotKeyService() = default;
  // Runs on the GUI thread with the identifier of each pressed hotkey.
  virtual void SetHandler(std::function<void(int id)> handler) = 0;
  // The display server's time (ms) of the key press that the handler is told
  // of now; 0 when the platform has none.
  virtual uint32_t EventTime() const { return 0; }
  // False when the system refused: another client holds the combination,
  // another identifier of ours has it, or the layout lacks the key.
  // Registering an identifier again replaces its old combination.
  virtual bool Register(int id, uint32_t modifiers, uint32_t virtualKey) = 0;
  // False when nothing was registered under the identifier (harmless).
  virtual bool Unregister(int id) = 0;
  // While suspended nothing is grabbed, so every key reaches the focused
  // window (a shortcut field recording a combination). Registrations are
  // kept, and made meanwhile, and grabbed again when the suspension ends.
  // Register answers true while suspended unless the combination is ours
  // already; a refusal found later goes to the refused handler.
  virtual void SetSuspended(bool suspended) = 0;
  // Runs on the GUI thread with the identifier of a kept registration the
  // system refused when it was grabbed again (end of a suspension, a
  // keyboard mapping change).
  virtual void SetRefusedHandler(std::function<void(int id)> handler) = 0;
  // Runs send with our own grab of the combination released, so that the
  // keys it sends reach the focused program instead of coming back as the
  // hotkey; the grab is taken again after them, in order with them.
  virtual void PassThrough(uint32_t modifiers, uint32_t virtualKey, const std::function<void()>& send) {
    (void)modifiers;
    (void)virtualKey;
    send();
  }
};

class TNullHotKeyService : public IHotKeyService {
public:
  void SetHandler(std::function<void(int)>) override {}
  bool Register(int, uint32_t, uint32_t) override { return false; }
  bool Unregister(int) override { return false; }
  void SetSuspended(bool) override {}
  void SetRefusedHandler(std::function<void(int)>) override {}
};
