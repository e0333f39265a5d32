#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/IKeyInjector.h"
#include "platform/x11/X11KeyMap.h"

struct xcb_connection_t;
struct xcb_key_press_event_t;
class QObject;
class QSocketNotifier;

// Null when the program has no X display.
std::shared_ptr<IKeyInjector> CreateX11KeyInjector();

// The keyboard side of the X server on a connection of its own, shared by
// the hotkeys and the injector so that an ungrab and the keys injected
// after it reach the server in that order. Events are read on the GUI
// thread through a socket notifier.
class TX11KeyboardLink {
public:
  // The one link of the process; null without a usable X display (none
  // set, Qt running offscreen, or the server refusing the connection).
  static std::shared_ptr<TX11KeyboardLink> Get();
  ~TX11KeyboardLink();

  xcb_connection_t* Connection() const { return FConnection; }
  uint32_t Root() const { return FRoot; }
  const TX11KeyLayout& Layout() const { return FLayout; }
  QObject* Context() const { return FContext.get(); }
  // Keycodes down on the server now (one round trip).
  std::vector<bool> KeysDown();
  void Flush();
  // Reads queued events from the event loop: a wait for a reply may have
  // pulled them in without the socket staying readable.
  void DrainLater();

  // Listeners, called on the GUI thread.
  std::function<void(const xcb_key_press_event_t&)> OnKeyPress;
  std::function<void()> OnMappingChanged;
  // Any key's release, wherever it went (XInput 2 servers).
  std::function<void(uint8_t keycode)> OnKeyRelease;

private:
  TX11KeyboardLink(xcb_connection_t* connection, uint32_t root);
  void ReadEvents();
  void WatchReleases();

  xcb_connection_t* FConnection;
  uint32_t FRoot;
  TX11KeyLayout FLayout;
  std::unique_ptr<QObject> FContext;
  std::unique_ptr<QSocketNotifier> FNotifier;
  bool FDrainPosted = false;
  uint8_t FInputOpcode = 0;
};
