/*
 * Opens the process's shared connection to the Wayland compositor, binds the globals it recognises
 * and moves events and requests over the socket. Get connects and makes two round trips, during
 * which OnGlobal fills the pointers that the accessors hand out. From then on a socket notifier
 * drives ReadEvents, and the event dispatcher calls Flush before it sleeps. Roundtrip does its own
 * polling, so it also works before the event loop runs. All of them dispatch the same default
 * queue, so listeners can run inside any of these calls.
 */
#include "platform/wayland/WaylandConnection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "fake-input-client-protocol.h"

namespace {

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  static_cast<TWaylandConnection*>(data)->OnGlobal(registry, name, interface, version);
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// Weak, so the cache does not keep the connection open: once the last holder lets go, the next Get
// connects anew.
std::weak_ptr<TWaylandConnection> TheConnection;

}  // namespace

std::shared_ptr<TWaylandConnection> TWaylandConnection::Get() {
  if (auto c = TheConnection.lock()) return c;
  const QByteArray name = qgetenv("WAYLAND_DISPLAY");
  if (name.isEmpty()) return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  // Owned from here on, so a failed round trip below also disconnects the display.
  std::shared_ptr<TWaylandConnection> c(new TWaylandConnection(display));
  // Two round trips: the globals, then the events of what was bound.
  if (!c->Roundtrip() || !c->Roundtrip()) return nullptr;
  TheConnection = c;
  return c;
}

TWaylandConnection::TWaylandConnection(wl_display* display) : FDisplay(display), FContext(new QObject) {
  FRegistry = wl_display_get_registry(FDisplay);
  wl_registry_add_listener(FRegistry, &RegistryListener, this);
  // Without an application object there is no notifier, and the socket is read only during
  // Roundtrip.
  if (QCoreApplication::instance()) {
    FNotifier.reset(new QSocketNotifier(wl_display_get_fd(FDisplay), QSocketNotifier::Read));
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FContext.get(), [this] { ReadEvents(); });
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
      QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, FContext.get(), [this] { Flush(); });
  }
}

TWaylandConnection::~TWaylandConnection() {
  // The notifier goes first because it watches the descriptor that wl_display_disconnect closes.
  FNotifier.reset();
  if (FToplevels) zwlr_foreign_toplevel_manager_v1_stop(FToplevels);
  if (FDataControl) zwlr_data_control_manager_v1_destroy(FDataControl);
  if (FVirtualKeyboards) zwp_virtual_keyboard_manager_v1_destroy(FVirtualKeyboards);
  if (FFakeInput) org_kde_kwin_fake_input_destroy(FFakeInput);
  if (FSeat) wl_seat_destroy(FSeat);
  if (FRegistry) wl_registry_destroy(FRegistry);
  wl_display_flush(FDisplay);
  wl_display_disconnect(FDisplay);
}

void TWaylandConnection::OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  // Binds the lower of the advertised and the supported version, as asking for more than
  // advertised is a protocol error. With highest 2, an advertised 1 binds 1 and an advertised 5
  // binds 2.
  auto bind = [&](const wl_interface* iface, uint32_t highest) {
    return wl_registry_bind(registry, name, iface, version < highest ? version : highest);
  };
  // The first seat announced is kept; a later one matches no branch and is ignored.
  if (!std::strcmp(interface, wl_seat_interface.name) && !FSeat) {
    FSeat = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
    static const wl_seat_listener listener = {
        [](void* data, wl_seat*, uint32_t capabilities) {
          static_cast<TWaylandConnection*>(data)->FSeatCapabilities = capabilities;
        },
        [](void*, wl_seat*, const char*) {}};
    wl_seat_add_listener(FSeat, &listener, this);
  }
  else if (!std::strcmp(interface, zwlr_data_control_manager_v1_interface.name))
    FDataControl = static_cast<zwlr_data_control_manager_v1*>(bind(&zwlr_data_control_manager_v1_interface, 2));
  else if (!std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name))
    FVirtualKeyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
  else if (!std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name))
    FToplevels = static_cast<zwlr_foreign_toplevel_manager_v1*>(bind(&zwlr_foreign_toplevel_manager_v1_interface, 3));
  else if (!std::strcmp(interface, org_kde_kwin_fake_input_interface.name) && version >= 4)  // keys came in 4
    FFakeInput = static_cast<org_kde_kwin_fake_input*>(bind(&org_kde_kwin_fake_input_interface, 4));
}

// Either keyboard protocol is enough; kde only changes the wording when both are absent. A missing
// toplevel manager is not listed.
QStringList TWaylandConnection::Missing(bool kde) const {
  QStringList missing;
  if (!FSeat) missing << QStringLiteral("wl_seat");
  if (!FDataControl) missing << QStringLiteral("zwlr_data_control_manager_v1");
  if (!FVirtualKeyboards && !FFakeInput && kde)
    missing << QStringLiteral(
        "org_kde_kwin_fake_input (KWin grants it to the installed pavlon, whose desktop file lists it in "
        "X-KDE-Wayland-Interfaces)");
  else if (!FVirtualKeyboards && !FFakeInput)
    missing << QStringLiteral("zwp_virtual_keyboard_manager_v1 / org_kde_kwin_fake_input");
  return missing;
}

void TWaylandConnection::Flush() {
  // Dispatching comes first so that requests queued by the listeners leave in the same flush. This
  // handles events already read into the queue; it does not read the socket.
  wl_display_dispatch_pending(FDisplay);
  wl_display_flush(FDisplay);
}

void TWaylandConnection::ReadEvents() {
  while (wl_display_prepare_read(FDisplay) != 0) wl_display_dispatch_pending(FDisplay);
  wl_display_flush(FDisplay);
  pollfd p{wl_display_get_fd(FDisplay), POLLIN, 0};
  // A Roundtrip may have taken the data since the notifier was triggered, hence the poll with no
  // wait. Each successful prepare_read must be paired with a read or a cancel.
  if (poll(&p, 1, 0) > 0)
    wl_display_read_events(FDisplay);
  else
    wl_display_cancel_read(FDisplay);
  wl_display_dispatch_pending(FDisplay);
  // A broken socket stays readable, so the notifier would otherwise fire without end.
  if (wl_display_get_error(FDisplay) && FNotifier) FNotifier->setEnabled(false);
}

bool TWaylandConnection::Roundtrip() {
  // wl_display_roundtrip could wait for ever on a stuck compositor.
  struct TDone { bool Done = false; } done;
  // Static because a reply may be dispatched after this call has timed out; data is then null and
  // the callback is just destroyed.
  static const wl_callback_listener listener = {
      [](void* data, wl_callback* cb, uint32_t) {
        if (data) static_cast<TDone*>(data)->Done = true;
        wl_callback_destroy(cb);
      }};
  wl_callback* cb = wl_display_sync(FDisplay);
  wl_callback_add_listener(cb, &listener, &done);
  // Only polls that bring no data count towards the limit: 40 of them at 50 ms make 2000. Steady
  // traffic can therefore stretch the wait.
  for (int waited = 0; !done.Done && waited < 2000;) {
    while (wl_display_prepare_read(FDisplay) != 0) wl_display_dispatch_pending(FDisplay);
    // The dispatch above may have delivered the reply, so the read just prepared is cancelled
    // instead of waiting for more data.
    if (done.Done) { wl_display_cancel_read(FDisplay); break; }
    // EAGAIN means the socket buffer is full; the rest stays queued and the next pass tries again.
    if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN) { wl_display_cancel_read(FDisplay); return false; }
    pollfd p{wl_display_get_fd(FDisplay), POLLIN, 0};
    const int r = poll(&p, 1, 50);
    if (r > 0) {
      if (wl_display_read_events(FDisplay) < 0) return false;
    } else {
      wl_display_cancel_read(FDisplay);
      waited += 50;
    }
    if (wl_display_dispatch_pending(FDisplay) < 0) return false;
  }
  // A callback that never came keeps its listener pointing at this frame.
  if (!done.Done) wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(cb), nullptr);
  return done.Done && !wl_display_get_error(FDisplay);
}
