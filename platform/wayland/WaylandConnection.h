#pragma once
// Pavlon's own Wayland connection, like the X11 layer's own connection: read
// on the GUI thread through a socket notifier and flushed before the event
// loop blocks. It binds the globals the Wayland services use.
#include <QStringList>
#include <cstdint>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct org_kde_kwin_fake_input;
class QObject;
class QSocketNotifier;

class TWaylandConnection {
public:
  // The one connection of the process; null when WAYLAND_DISPLAY is unset or
  // the compositor cannot be reached.
  static std::shared_ptr<TWaylandConnection> Get();
  ~TWaylandConnection();

  wl_display* Display() const { return FDisplay; }
  wl_seat* Seat() const { return FSeat; }
  // The seat's wl_seat capability bits as last announced.
  uint32_t SeatCapabilities() const { return FSeatCapabilities; }
  zwlr_data_control_manager_v1* DataControl() const { return FDataControl; }
  zwp_virtual_keyboard_manager_v1* VirtualKeyboards() const { return FVirtualKeyboards; }
  zwlr_foreign_toplevel_manager_v1* Toplevels() const { return FToplevels; }
  // KWin's fake input; offered only to programs its desktop file lets use it.
  org_kde_kwin_fake_input* FakeInput() const { return FFakeInput; }
  QObject* Context() const { return FContext.get(); }

  // Names of the protocols Pavlon needs that the compositor does not offer;
  // kde: the session is KDE's, where KWin withholds fake input from
  // programs whose desktop file does not ask for it.
  QStringList Missing(bool kde = false) const;
  // Sends what is queued and handles what arrived, without blocking.
  void Flush();
  // Waits for the compositor to handle everything sent so far (bounded).
  bool Roundtrip();

  // Registry listener entry points (plain C callbacks call these).
  void OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);

private:
  explicit TWaylandConnection(wl_display* display);
  void ReadEvents();

  wl_display* FDisplay;
  wl_registry* FRegistry = nullptr;
  wl_seat* FSeat = nullptr;
  uint32_t FSeatCapabilities = 0;
  zwlr_data_control_manager_v1* FDataControl = nullptr;
  zwp_virtual_keyboard_manager_v1* FVirtualKeyboards = nullptr;
  zwlr_foreign_toplevel_manager_v1* FToplevels = nullptr;
  org_kde_kwin_fake_input* FFakeInput = nullptr;
  std::unique_ptr<QObject> FContext;
  std::unique_ptr<QSocketNotifier> FNotifier;
};
