/*
 * Tells which program owned the X11 clipboard at each change, and can act as the session's
 * clipboard manager, taking over the contents of a program that is about to exit. Both jobs share
 * one X connection, a hidden window and the event path from Drain to Dispatch. Owner changes are
 * identified as they arrive and queued by server time, and OwnerOfChange later takes them out by
 * that time. A save request goes from Serve to the snapshot reader's thread, returns to the GUI
 * thread in Saved and ends in Answer. Init must succeed before anything else is called, and
 * SetWatching(true) must precede OwnerOfChange.
 */
#include "platform/x11/X11ClipboardOwners.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <deque>
#include <optional>

#include "platform/IClipboardService.h"
#include "platform/MonotonicClock.h"
#include "platform/x11/X11FocusedWindow.h"
#include "platform/x11/X11SnapshotReader.h"
#include "platform/x11/Xcb.h"

namespace {

using xcb::TEvent;
using xcb::TReply;

// Changes kept for OwnerOfChange; older ones nobody asked about go.
constexpr size_t kMaxChanges = 64;
// WM_CLASS is two short names, a window list a few hundred windows.
constexpr uint32_t kMaxClassLongs = 256;
// Property lengths are requested in 32-bit units, so this admits 4096 window ids (16 KiB), while
// the 256 for WM_CLASS admits 1024 bytes.
constexpr uint32_t kMaxClientList = 4096;
// Bounds the climb through parent windows in Identify, where each step costs blocking round trips
// to the server.
constexpr int kMaxDepth = 32;
constexpr int64_t kReplyTimeoutMs = 3000;

// The members are used on the GUI thread. The callback given to FReader starts on the reader's
// thread, where it touches no member and only queues the result to the notifier's thread.
class TX11ClipboardOwners final : public IClipboardOwners {
public:
  ~TX11ClipboardOwners() override;
  bool Init();

  void SetWatching(bool on) override;
  TClipboardChangeOwner OwnerOfChange(uint32_t changeTime) override;
  TProgramIdentity FocusedProgram() override;
  bool StartKeeping(std::function<bool(const TProgramIdentity&)> wanted,
                    std::function<void(TClipboardSnapshot)> handedOver) override;
  void StopKeeping() override;

private:
  // Time is the server's timestamp of the change, the key by which OwnerOfChange matches an entry.
  struct TChange {
    uint32_t Time;
    TClipboardChangeOwner Owner;
  };
  // What Answer needs to finish a request after the event itself is gone, since a save is answered
  // only once the reader has delivered.
  struct TSaveRequest {
    xcb_window_t Requestor;
    xcb_atom_t Target;
    xcb_atom_t Property;
    xcb_timestamp_t Time;
  };

  xcb_atom_t Intern(const char* name);
  void Drain();
  void Dispatch(const xcb_generic_event_t* event);
  void Sync();
  bool ServerTime(xcb_timestamp_t& time);
  TProgramIdentity Identify(xcb_window_t window);
  std::optional<TWindowClass> WindowClass(xcb_window_t window);
  xcb_window_t WindowProperty(xcb_window_t window, xcb_atom_t property);
  int64_t WindowPid(xcb_window_t window);
  int64_t ClientPid(xcb_window_t window);
  xcb_window_t NamedWindowOfClient(xcb_window_t window);
  void Serve(const xcb_selection_request_event_t& request);
  void Answer(const TSaveRequest& request, bool saved);
  void Saved(uint64_t ticket, TClipboardSnapshot snapshot);

  xcb_connection_t* FConn = nullptr;
  xcb_window_t FRoot = XCB_NONE;
  xcb_window_t FWindow = XCB_NONE;
  uint8_t FXFixesEvent = 0;
  // True from version 1.2 of the X-Resource extension on. Without it ClientPid gives 0 and
  // NamedWindowOfClient gives no window, so Identify relies on window properties alone.
  bool FHasRes = false;
  bool FWatching = false;
  QSocketNotifier* FNotifier = nullptr;
  std::deque<TChange> FChanges;
  struct {
    xcb_atom_t Clipboard, Manager, SaveTargets, Targets, Timestamp, Null, ManagerMessage, TimeProbe, WmPid,
        ClientLeader, ClientList;
  } A{};

  // The clipboard manager.
  bool FKeeping = false;
  // The server time at which the manager selection was taken. It answers TIMESTAMP requests and is
  // used again to give the selection up.
  xcb_timestamp_t FKeepingSince = 0;
  std::function<bool(const TProgramIdentity&)> FWanted;
  std::function<void(TClipboardSnapshot)> FHandedOver;
  // Created by the first StartKeeping that gets as far as needing it, and kept across StopKeeping
  // for the next start.
  std::unique_ptr<TX11SnapshotReader> FReader;
  // The one save under way. While it is set, Serve refuses further SAVE_TARGETS requests.
  std::optional<TSaveRequest> FSaving;
  // Raised by each new save and by StopKeeping, so a result still queued from an earlier reading
  // is recognised as stale in Saved.
  uint64_t FSaveTicket = 0;
};

TX11ClipboardOwners::~TX11ClipboardOwners() {
  FReader.reset();  // its thread ends before anything it posts to goes
  delete FNotifier;
  if (FConn) xcb_disconnect(FConn);
}

// Returns false at the first missing requirement and leaves the cleanup to the destructor, which
// copes with members that are still null. XFixes is required; X-Resource is optional.
bool TX11ClipboardOwners::Init() {
  const xcb::TConnection link = xcb::OpenConnection();
  FConn = link.Connection;
  if (!FConn) return false;
  FRoot = link.Screen->root;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(FConn, &xcb_xfixes_id);
  if (!ext || !ext->present) return false;
  FXFixesEvent = ext->first_event;
  TReply<xcb_xfixes_query_version_reply_t> version(
      xcb_xfixes_query_version_reply(FConn, xcb_xfixes_query_version(FConn, 5, 0), nullptr));
  if (!version) return false;
  const xcb_query_extension_reply_t* res = xcb_get_extension_data(FConn, &xcb_res_id);
  if (res && res->present) {
    TReply<xcb_res_query_version_reply_t> resVersion(
        xcb_res_query_version_reply(FConn, xcb_res_query_version(FConn, 1, 2), nullptr));
    // Version 1.2 or 2.0 passes, 1.1 does not: the query for client process ids came with 1.2.
    FHasRes = resVersion && (resVersion->server_major > 1 || (resVersion->server_major == 1 && resVersion->server_minor >= 2));
  }

  FWindow = xcb_generate_id(FConn);
  // ServerTime depends on this mask: without property events on our own window it would wait until
  // its deadline.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(FConn, XCB_COPY_FROM_PARENT, FWindow, FRoot, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  A.Clipboard = Intern("CLIPBOARD");
  A.Manager = Intern("CLIPBOARD_MANAGER");
  A.SaveTargets = Intern("SAVE_TARGETS");
  A.Targets = Intern("TARGETS");
  A.Timestamp = Intern("TIMESTAMP");
  A.Null = Intern("NULL");
  A.ManagerMessage = Intern("MANAGER");
  A.TimeProbe = Intern("_PAVLON_KEEPER_TIME");
  A.WmPid = Intern("_NET_WM_PID");
  A.ClientLeader = Intern("WM_CLIENT_LEADER");
  A.ClientList = Intern("_NET_CLIENT_LIST");
  // Only these atoms are essential. The lookups that use WmPid, ClientLeader and ClientList check
  // for a missing atom themselves.
  if (!A.Clipboard || !A.Manager || !A.SaveTargets) return false;
  FNotifier = new QSocketNotifier(xcb_get_file_descriptor(FConn), QSocketNotifier::Read);
  QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier, [this] { Drain(); });
  xcb_flush(FConn);
  return !xcb_connection_has_error(FConn);
}

// Switching either way forgets the recorded changes, so entries from an earlier watching period
// can't answer a later question. An empty mask stops the owner events; manager requests still
// arrive, as they don't depend on this selection.
void TX11ClipboardOwners::SetWatching(bool on) {
  if (on == FWatching) return;
  FWatching = on;
  FChanges.clear();
  xcb_xfixes_select_selection_input(FConn, FWindow, A.Clipboard,
                                    on ? XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                             XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                             XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE
                                       : 0);
  xcb_flush(FConn);
}

xcb_atom_t TX11ClipboardOwners::Intern(const char* name) {
  TReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(FConn, xcb_intern_atom(FConn, 0, static_cast<uint16_t>(strlen(name)), name), nullptr));
  return reply ? reply->atom : XCB_NONE;
}

// Also called by Sync, because a blocking reply can pull events into xcb's queue without leaving
// the socket readable. After a connection error the notifier is turned off, or a dead socket could
// keep waking the event loop.
void TX11ClipboardOwners::Drain() {
  while (xcb_generic_event_t* raw = xcb_poll_for_event(FConn)) {
    TEvent event(raw);
    Dispatch(event.get());
  }
  xcb_flush(FConn);
  if (xcb_connection_has_error(FConn)) FNotifier->setEnabled(false);
}

void TX11ClipboardOwners::Dispatch(const xcb_generic_event_t* event) {
  // The top bit only marks events sent by another client through SendEvent; it is masked off so
  // that the type compares equal either way.
  const uint8_t type = event->response_type & 0x7F;
  if (type == FXFixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
    const auto* note = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (note->selection != A.Clipboard) return;
    // The owner is named now, while its window still exists.
    TChange change{note->timestamp, {}};
    // An emptied clipboard is a known change as well: Known is set, Gone is set and no program is
    // looked up.
    change.Owner.Known = true;
    change.Owner.Gone = note->owner == XCB_NONE;
    if (!change.Owner.Gone) {
      change.Owner.Program = Identify(note->owner);
      // Compared by process rather than by window, because the clipboard service owns its
      // selection through another window on another connection.
      change.Owner.Own = change.Owner.Program.Pid == int64_t(getpid());
    }
    // When nobody collects the entries, the 65th pushes out the oldest.
    FChanges.push_back(std::move(change));
    while (FChanges.size() > kMaxChanges) FChanges.pop_front();
  } else if (type == XCB_SELECTION_REQUEST) {
    Serve(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
  } else if (type == XCB_SELECTION_CLEAR) {
    const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
    // Another clipboard manager took over.
    if (clear->selection == A.Manager && clear->owner == FWindow) FKeeping = false;
  }
}

// Every event the server sent before now is in: the same change that the
// clipboard service reports reached this connection too.
void TX11ClipboardOwners::Sync() {
  // The reply's content is unused. The server sends replies and events in order on a connection,
  // so once this reply is read the earlier events are in xcb's queue for Drain to handle.
  TReply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(FConn, xcb_get_input_focus(FConn), nullptr));
  Drain();
}

// Call it with the times in the order of the changes: entries older than changeTime are dropped,
// and the matching one is removed as it is returned. An empty result means that time 0 was given,
// watching is off or no entry matches.
TClipboardChangeOwner TX11ClipboardOwners::OwnerOfChange(uint32_t changeTime) {
  if (changeTime == 0 || !FWatching) return {};
  Sync();
  while (!FChanges.empty()) {
    const TChange& front = FChanges.front();
    // The signed difference keeps the order right when the 32-bit server clock wraps. With
    // front.Time 0xFFFFFFF0 and changeTime 0x10 the difference is -32, so the entry is older and
    // goes; with the two swapped it is +32 and the entry stays.
    if (int32_t(front.Time - changeTime) < 0) {
      FChanges.pop_front();
      continue;
    }
    if (front.Time != changeTime) break;
    TClipboardChangeOwner owner = front.Owner;
    FChanges.pop_front();
    return owner;
  }
  return {};
}

TProgramIdentity TX11ClipboardOwners::FocusedProgram() {
  TReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(FConn, xcb_get_input_focus(FConn), nullptr));
  // No focus, focus that follows the pointer and focus on the root name no particular program, so
  // the result is empty.
  if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == FRoot)
    return {};
  return Identify(focus->focus);
}

// --- naming a window's program ------------------------------------------------------

std::optional<TWindowClass> TX11ClipboardOwners::WindowClass(xcb_window_t window) {
  TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      FConn, xcb_get_property(FConn, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, kMaxClassLongs), nullptr));
  // A missing property or one of another type comes back as a reply too, with a type other than
  // STRING, hence the check beyond a null reply.
  if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8) return std::nullopt;
  const int length = xcb_get_property_value_length(reply.get());
  if (length <= 0) return std::nullopt;
  TWindowClass names = ParseWmClass(QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length));
  if (names.IsEmpty()) return std::nullopt;
  return names;
}

// Reads a single window id, and gives XCB_NONE when the property is absent, empty or not made of
// 32-bit items.
xcb_window_t TX11ClipboardOwners::WindowProperty(xcb_window_t window, xcb_atom_t property) {
  if (property == XCB_NONE) return XCB_NONE;
  TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      FConn, xcb_get_property(FConn, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
  if (!reply || reply->format != 32) return XCB_NONE;
  return xcb::ValueAt<xcb_window_t>(xcb_get_property_value(reply.get()),
                                    size_t(xcb_get_property_value_length(reply.get())), 0, XCB_NONE);
}

// The id a program wrote on its own window. Identify uses it only when the server can't name the
// process.
int64_t TX11ClipboardOwners::WindowPid(xcb_window_t window) {
  if (A.WmPid == XCB_NONE) return 0;
  TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      FConn, xcb_get_property(FConn, 0, window, A.WmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  if (!reply || reply->format != 32) return 0;
  return xcb::ValueAt<uint32_t>(xcb_get_property_value(reply.get()), size_t(xcb_get_property_value_length(reply.get())),
                                0, 0);
}

// The process of the client that made the window, as the server knows it
// (local clients only); 0 when it cannot tell.
int64_t TX11ClipboardOwners::ClientPid(xcb_window_t window) {
  if (!FHasRes) return 0;
  xcb_res_client_id_spec_t asked{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  TReply<xcb_res_query_client_ids_reply_t> reply(
      xcb_res_query_client_ids_reply(FConn, xcb_res_query_client_ids(FConn, 1, &asked), nullptr));
  if (!reply) return 0;
  for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
       xcb_res_client_id_value_next(&it)) {
    if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
    const int length = xcb_res_client_id_value_value_length(it.data);
    if (length >= 1) return xcb_res_client_id_value_value(it.data)[0];
  }
  return 0;
}

// A selection's owner is often a hidden window of its program: the program's
// name is then on another window of the same client, one the window manager
// lists (or a child of the root).
xcb_window_t TX11ClipboardOwners::NamedWindowOfClient(xcb_window_t window) {
  if (!FHasRes) return XCB_NONE;
  TReply<xcb_res_query_clients_reply_t> clients(
      xcb_res_query_clients_reply(FConn, xcb_res_query_clients(FConn), nullptr));
  if (!clients) return XCB_NONE;
  // The server gives each client a range of resource ids: the bits outside the mask equal the
  // client's base. With base 0x2400000 and mask 0x1FFFFF, window 0x2400007 reduces to 0x2400000
  // and so belongs to that client.
  uint32_t base = 0, mask = 0;
  bool found = false;
  for (xcb_res_client_iterator_t it = xcb_res_query_clients_clients_iterator(clients.get()); it.rem;
       xcb_res_client_next(&it))
    if ((window & ~it.data->resource_mask) == it.data->resource_base) {
      base = it.data->resource_base;
      mask = it.data->resource_mask;
      found = true;
      break;
    }
  if (!found) return XCB_NONE;
  std::vector<xcb_window_t> candidates;
  if (A.ClientList != XCB_NONE) {
    TReply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        FConn, xcb_get_property(FConn, 0, FRoot, A.ClientList, XCB_ATOM_WINDOW, 0, kMaxClientList), nullptr));
    if (list && list->format == 32)
      candidates = xcb::Values<xcb_window_t>(xcb_get_property_value(list.get()),
                                             size_t(xcb_get_property_value_length(list.get())));
  }
  TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(FConn, xcb_query_tree(FConn, FRoot), nullptr));
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    candidates.insert(candidates.end(), children, children + xcb_query_tree_children_length(tree.get()));
  }
  // Windows listed by the window manager come before the root's children, so a managed window
  // wins. The id test comes first because it is local, while WindowClass asks the server.
  for (const xcb_window_t candidate : candidates)
    if ((candidate & ~mask) == base && candidate != window && WindowClass(candidate)) return candidate;
  return XCB_NONE;
}

// Collects what can be learned and leaves the rest empty, so a window that has already vanished
// still yields a result. Each fallback for the name runs only when the ones before it found none.
TProgramIdentity TX11ClipboardOwners::Identify(xcb_window_t window) {
  TProgramIdentity program;
  program.Pid = ClientPid(window);
  // The window itself or an ancestor below the root, its client leader, or
  // another window of its client.
  xcb_window_t named = XCB_NONE;
  std::optional<TWindowClass> names;
  xcb_window_t w = window;
  for (int depth = 0; depth < kMaxDepth && w != XCB_NONE && w != FRoot; ++depth) {
    if ((names = WindowClass(w))) {
      named = w;
      break;
    }
    TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(FConn, xcb_query_tree(FConn, w), nullptr));
    if (!tree) break;
    // The parent of a top-level window is the root or a window manager's frame; the loop ends at
    // the root, whose properties don't belong to the program.
    w = tree->parent;
  }
  if (!names)
    if (const xcb_window_t leader = WindowProperty(window, A.ClientLeader); leader != XCB_NONE)
      if ((names = WindowClass(leader))) named = leader;
  if (!names)
    if (const xcb_window_t other = NamedWindowOfClient(window); other != XCB_NONE) {
      names = WindowClass(other);
      named = other;
    }
  if (names) {
    // Instance "editor" with class "Editor" gives two names; when both are "editor" the name is
    // added once.
    if (!names->Instance.isEmpty()) program.Names << names->Instance;
    if (!names->Class.isEmpty() && names->Class != names->Instance) program.Names << names->Class;
  }
  // The window that carried the name is preferred here, since a hidden owner window often has no
  // process id of its own.
  if (program.Pid == 0) program.Pid = WindowPid(named != XCB_NONE ? named : window);
  if (program.Pid > 0) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(program.Pid));
    if (comm.open(QIODevice::ReadOnly)) program.Process = QString::fromUtf8(comm.read(64)).trimmed();
  }
  return program;
}

// --- the clipboard manager ----------------------------------------------------------

bool TX11ClipboardOwners::ServerTime(xcb_timestamp_t& time) {
  // Appending zero bytes changes nothing in the property but still makes the server send a
  // PropertyNotify, which carries its current time.
  xcb_change_property(FConn, XCB_PROP_MODE_APPEND, FWindow, A.TimeProbe, XCB_ATOM_INTEGER, 8, 0, nullptr);
  xcb_flush(FConn);
  const int64_t end = MonotonicMs() + kReplyTimeoutMs;
  for (;;) {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(FConn)) {
      TEvent event(raw);
      if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        const auto* note = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if (note->window == FWindow && note->atom == A.TimeProbe) {
          time = note->time;
          return true;
        }
      }
      // Other events met while waiting are handled at once, not lost. Dispatch can therefore run
      // inside StartKeeping, before FKeeping is set.
      Dispatch(event.get());
    }
    if (xcb_connection_has_error(FConn)) return false;
    // Worked out anew after each wake-up, so unrelated events don't restart the wait: 1200 ms in,
    // poll gets the remaining 1800.
    const int64_t left = end - MonotonicMs();
    if (left <= 0) return false;
    pollfd pfd{xcb_get_file_descriptor(FConn), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(left));
  }
}

bool TX11ClipboardOwners::StartKeeping(std::function<bool(const TProgramIdentity&)> wanted,
                                       std::function<void(TClipboardSnapshot)> handedOver) {
  // Stored before the early return, so a call while already keeping just replaces both callbacks.
  FWanted = std::move(wanted);
  FHandedOver = std::move(handedOver);
  if (FKeeping) return true;
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Manager), nullptr));
  // Another clipboard manager keeps the session's clipboard already.
  if (!owner || (owner->owner != XCB_NONE && owner->owner != FWindow)) return false;
  if (!FReader) {
    FReader = std::make_unique<TX11SnapshotReader>();
    if (!FReader->Init()) {
      FReader.reset();
      return false;
    }
  }
  xcb_timestamp_t time = 0;
  if (!ServerTime(time)) return false;
  xcb_set_selection_owner(FConn, FWindow, A.Manager, time);
  TReply<xcb_get_selection_owner_reply_t> now(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Manager), nullptr));
  // Setting an owner has no reply of its own, and the server ignores a request with an outdated
  // time, so ownership counts only once the server confirms it.
  if (!now || now->owner != FWindow) return false;
  FKeeping = true;
  FKeepingSince = time;
  // Clients that wait for a manager hear of it.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = FRoot;
  message.type = A.ManagerMessage;
  // The announcement carries the time of acquisition, the selection taken and its new owner, in
  // that order, as ICCCM lays down for manager selections.
  message.data.data32[0] = time;
  message.data.data32[1] = A.Manager;
  message.data.data32[2] = FWindow;
  xcb_send_event(FConn, 0, FRoot, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
  xcb_flush(FConn);
  return true;
}

void TX11ClipboardOwners::StopKeeping() {
  FWanted = nullptr;
  FHandedOver = nullptr;
  // This comes before the FKeeping check because another manager may have taken over during a
  // save: FKeeping is then already false, yet the requestor still waits for its answer.
  if (FSaving) {
    Answer(*FSaving, false);
    FSaving.reset();
  }
  ++FSaveTicket;
  if (FReader) FReader->Cancel();
  if (!FKeeping) return;
  FKeeping = false;
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Manager), nullptr));
  // Giving up with the time of acquisition protects a successor: if another client took the
  // selection after our check, the server sees an older time and ignores this request.
  if (owner && owner->owner == FWindow) xcb_set_selection_owner(FConn, XCB_NONE, A.Manager, FKeepingSince);
  xcb_flush(FConn);
}

void TX11ClipboardOwners::Serve(const xcb_selection_request_event_t& request) {
  // Obsolete requestors leave the property empty, and the target's atom then serves as its name.
  const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
  TSaveRequest answer{request.requestor, request.target, property, request.time};
  if (!FKeeping || request.selection != A.Manager || request.owner != FWindow) {
    Answer(answer, false);
    return;
  }
  if (request.target == A.Targets) {
    const xcb_atom_t atoms[] = {A.Targets, A.SaveTargets, A.Timestamp};
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 3, atoms);
    Answer(answer, true);
    return;
  }
  if (request.target == A.Timestamp) {
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1,
                        &FKeepingSince);
    Answer(answer, true);
    return;
  }
  // One hand-over at a time: a program exits once, and a second request
  // while one is read is refused rather than kept waiting.
  if (request.target != A.SaveTargets || FSaving || !FReader) {
    Answer(answer, false);
    return;
  }
  // The clipboard of a program that is not to be kept is not even read.
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Clipboard), nullptr));
  // Without a filter each owner is accepted. An empty clipboard is refused, as there is nothing to
  // hand over.
  if (!owner || owner->owner == XCB_NONE || (FWanted && !FWanted(Identify(owner->owner)))) {
    Answer(answer, false);
    return;
  }
  FSaving = answer;
  const uint64_t ticket = ++FSaveTicket;
  QSocketNotifier* context = FNotifier;
  FReader->Start([this, context, ticket](TClipboardSnapshot snapshot) {
    // On the reader's thread: the answer goes from the GUI thread.
    QMetaObject::invokeMethod(
        context, [this, ticket, snapshot = std::move(snapshot)]() mutable { Saved(ticket, std::move(snapshot)); },
        Qt::QueuedConnection);
  });
}

void TX11ClipboardOwners::Saved(uint64_t ticket, TClipboardSnapshot snapshot) {
  // If a save ran under ticket 3 and StopKeeping raised the counter to 4, the late result stops
  // here; its requestor was already refused.
  if (ticket != FSaveTicket || !FSaving) return;
  const TSaveRequest request = *FSaving;
  // Cleared before the handler runs, so a StopKeeping called from inside it finds no pending save
  // and can't answer the request twice.
  FSaving.reset();
  bool any = false;
  for (const TClipboardItem& item : snapshot.Items)
    if (item.Data) any = true;
  // A partial reading counts as a failure, and so does one without data in any item: the program
  // must not be told that its clipboard was kept.
  const bool saved = snapshot.Complete && any && FHandedOver;
  // The clipboard is taken over before its program hears it may go.
  if (saved) {
    // A copy is called because StopKeeping, if the handler reaches it, clears FHandedOver while
    // the function is still running.
    const auto handedOver = FHandedOver;
    handedOver(std::move(snapshot));
  }
  Answer(request, saved);
}

// Each request ends here exactly once, whether granted or refused. A notify with no property is
// the refusal; a requestor left without any notify would wait until its own timeout.
void TX11ClipboardOwners::Answer(const TSaveRequest& request, bool saved) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.Time;
  notify.requestor = request.Requestor;
  notify.selection = A.Manager;
  notify.target = request.Target;
  notify.property = XCB_NONE;
  if (saved && request.Property != XCB_NONE) {
    // SAVE_TARGETS answers with an empty property of type NULL.
    if (request.Target == A.SaveTargets)
      xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, request.Requestor, request.Property, A.Null, 32, 0, nullptr);
    notify.property = request.Property;
  }
  xcb_send_event(FConn, 0, request.Requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  xcb_flush(FConn);
}

}  // namespace

// Gives null when Qt runs on another platform plugin or when Init fails, so callers must check the
// result.
std::shared_ptr<IClipboardOwners> CreateX11ClipboardOwners() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto owners = std::make_shared<TX11ClipboardOwners>();
  if (!owners->Init()) return nullptr;
  return owners;
}
