#include "platform/x11/X11Clipboard.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QGuiApplication>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/ClipboardTargets.h"
#include "platform/MonotonicClock.h"
#include "platform/x11/X11Selection.h"
#include "platform/x11/X11SnapshotReader.h"
#include "platform/x11/Xcb.h"

namespace {
// How long the server may take to report a property change of our own.
constexpr int64_t kReplyTimeoutMs = 3000;
// An INCR transfer to a requestor that stops taking chunks is dropped.
constexpr int64_t kSendStallMs = 10000;
// A MULTIPLE request names at most this many pairs; a longer one is refused
// whole (real requestors ask for a handful), so that one request cannot keep
// the GUI thread busy.
constexpr uint32_t kMaxMultiplePairs = 64;
// Events handled in one go before the event loop gets its turn again: a burst
// of requests is answered in slices between hotkeys, timers and painting.
constexpr int kEventsPerDrain = 64;

int64_t NowMs() { return MonotonicMs(); }

using xcb::TEvent;
using xcb::TReply;

class TX11Clipboard final : public IClipboardService {
public:
  ~TX11Clipboard() override;
  bool Init();

  void SetChangeHandler(std::function<void()> handler) override { FHandler = std::move(handler); }
  uint32_t ChangeTime() const override { return FChangeTime; }
  bool StartMonitoring() override;
  void StopMonitoring() override;
  QByteArray GetFormatName(uint32_t format) override;
  uint32_t RegisterFormat(const QByteArray& name) override;
  std::vector<uint32_t> RegisterFormats(const std::vector<QByteArray>& names) override;
  bool Offer(const TClipboardSnapshot& snapshot) override;
  void ReadAsync(std::function<void(TClipboardSnapshot)> done) override;
  void CancelRead() override;
  bool CopyPrimaryToClipboard() override;
  bool ServeAlsoAsPrimary() override;

private:
  struct TOutgoing {
    xcb_window_t Requestor;
    xcb_atom_t Property;
    xcb_atom_t Type;
    uint8_t Unit;
    QByteArray Data;
    qsizetype Offset;
    int64_t Last;
  };
  // A block we serve, with the type and item size it goes out with (Type
  // none: its own name, TEXT by its encoding, 8 bits).
  struct TOwnedFormat {
    xcb_atom_t Format;
    QByteArray Data;
    TDataType Type;
    std::function<QByteArray()> Make = {};  // makes Data when first asked for
  };
  // The block's data, made now when it is made on request.
  static const QByteArray& Made(TOwnedFormat& format) {
    if (format.Make) {
      format.Data = format.Make();
      format.Make = nullptr;
    }
    return format.Data;
  }

  xcb_atom_t Intern(const char* name);
  std::optional<QByteArray> AtomName(xcb_atom_t atom);
  void Drain();
  void ScheduleDrain();
  void Dispatch(const xcb_generic_event_t* event);
  TEvent WaitEvent(const std::function<bool(const xcb_generic_event_t*)>& match, int64_t deadline);
  bool ServerTime(xcb_timestamp_t& time);
  void Serve(const xcb_selection_request_event_t& request);
  bool ConvertOne(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
  // The X11 text targets a set of Wayland text lacks, and one of them made.
  QList<TRestoreTarget> AddedTextTargets();
  std::optional<TOwnedFormat> AddedTextTarget(xcb_atom_t target);
  void SendNextChunk(size_t index);
  void DropOutgoing(size_t index);
  void DeliverChanges();
  // True (and the snapshot made) when the clipboard is our own set.
  bool OwnSnapshot(TClipboardSnapshot& snapshot);
  void DisownPrimary();
  // Adds a block to the set being built (false: not a target we can serve).
  bool AddToSet(uint32_t format, const QByteArray& data, TDataType type);
  bool Publish();

  xcb_connection_t* FConn = nullptr;
  xcb_window_t FWindow = XCB_NONE;
  uint8_t FXFixesEvent = 0;
  uint32_t FChunk = 65536;
  QSocketNotifier* FNotifier = nullptr;
  std::function<void()> FHandler;
  bool FMonitoring = false;
  std::deque<uint32_t> FPendingChanges;  // the server time of each change not yet reported
  uint32_t FChangeTime = 0;               // of the change being reported
  bool FDeliverQueued = false;
  bool FDrainQueued = false;

  struct {
    xcb_atom_t Clipboard, Primary, Targets, Multiple, Timestamp, Incr, AtomPair, Utf8String, CompoundText, TimeProbe;
    xcb_atom_t Property[4];
  } A{};
  QHash<xcb_atom_t, QByteArray> FNames;
  QHash<QByteArray, xcb_atom_t> FAtoms;  // the same, by name
  void Remember(xcb_atom_t atom, const QByteArray& name) {
    FNames.insert(atom, name);
    FAtoms.insert(name, atom);
  }

  // Reading: on the reader's own thread and connection.
  std::unique_ptr<TX11SnapshotReader> FReader;
  uint64_t FReadTicket = 0;  // the asynchronous reading whose result is wanted

  // Writing and serving
  std::vector<TOwnedFormat> FNewSet;
  QHash<uint32_t, size_t> FNewIndex;  // format -> its place in FNewSet
  bool FOwning = false;
  xcb_timestamp_t FOwnedSince = 0;
  std::vector<TOwnedFormat> FOwned;
  bool FOwningPrimary = false;  // FOwned is served on PRIMARY too
  std::vector<TOutgoing> FOutgoing;
};

TX11Clipboard::~TX11Clipboard() {
  FReader.reset();  // ends its thread before anything it could post to goes
  delete FNotifier;
  if (FConn) xcb_disconnect(FConn);
}

bool TX11Clipboard::Init() {
  const xcb::TConnection link = xcb::OpenConnection();
  FConn = link.Connection;
  if (!FConn) return false;
  const xcb_window_t root = link.Screen->root;

  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(FConn, &xcb_xfixes_id);
  if (!ext || !ext->present) return false;
  FXFixesEvent = ext->first_event;
  TReply<xcb_xfixes_query_version_reply_t> version(
      xcb_xfixes_query_version_reply(FConn, xcb_xfixes_query_version(FConn, 5, 0), nullptr));
  if (!version) return false;

  FWindow = xcb_generate_id(FConn);
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(FConn, XCB_COPY_FROM_PARENT, FWindow, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);

  A.Clipboard = Intern("CLIPBOARD");
  A.Primary = XCB_ATOM_PRIMARY;
  A.Targets = Intern("TARGETS");
  A.Multiple = Intern("MULTIPLE");
  A.Timestamp = Intern("TIMESTAMP");
  A.Incr = Intern("INCR");
  A.AtomPair = Intern("ATOM_PAIR");
  A.Utf8String = Intern("UTF8_STRING");
  A.CompoundText = Intern("COMPOUND_TEXT");
  A.TimeProbe = Intern("_PAVLON_TIME");
  for (int i = 0; i < 4; ++i) A.Property[i] = Intern(QByteArray("_PAVLON_SELECTION_" + QByteArray::number(i)).constData());
  if (!A.Clipboard || !A.Incr || !A.Property[3]) return false;
  xcb_xfixes_select_selection_input(FConn, FWindow, A.Clipboard,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);

  const uint32_t maxRequestBytes = xcb_get_maximum_request_length(FConn) * 4;
  FChunk = std::clamp<uint32_t>(maxRequestBytes > 4096 ? maxRequestBytes - 1024 : 4096, 4096, 1u << 20);

  FReader = std::make_unique<TX11SnapshotReader>();
  if (!FReader->Init()) return false;

  FNotifier = new QSocketNotifier(xcb_get_file_descriptor(FConn), QSocketNotifier::Read);
  QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier, [this] { Drain(); });
  xcb_flush(FConn);
  return !xcb_connection_has_error(FConn);
}

xcb_atom_t TX11Clipboard::Intern(const char* name) {
  TReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(FConn, xcb_intern_atom(FConn, 0, static_cast<uint16_t>(strlen(name)), name), nullptr));
  if (!reply) return XCB_NONE;
  Remember(reply->atom, QByteArray(name));
  return reply->atom;
}

std::optional<QByteArray> TX11Clipboard::AtomName(xcb_atom_t atom) {
  if (atom == XCB_NONE) return std::nullopt;
  if (auto it = FNames.constFind(atom); it != FNames.constEnd()) return *it;
  TReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(FConn, xcb_get_atom_name(FConn, atom), nullptr));
  if (!reply) return std::nullopt;
  QByteArray name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
  Remember(atom, name);
  return name;
}

// --- events ------------------------------------------------------------------

void TX11Clipboard::Drain() {
  int handled = 0;
  while (xcb_generic_event_t* raw = xcb_poll_for_event(FConn)) {
    TEvent event(raw);
    Dispatch(event.get());
    if (++handled == kEventsPerDrain) {
      ScheduleDrain();  // the rest after the event loop's other work
      break;
    }
  }
  xcb_flush(FConn);
  if (xcb_connection_has_error(FConn)) FNotifier->setEnabled(false);
}

// Replies read by a blocking call can pull events into xcb's queue without
// the socket staying readable: handle them from the event loop.
void TX11Clipboard::ScheduleDrain() {
  if (FDrainQueued) return;
  FDrainQueued = true;
  QTimer::singleShot(0, FNotifier, [this] {
    FDrainQueued = false;
    Drain();
  });
}

void TX11Clipboard::Dispatch(const xcb_generic_event_t* event) {
  const uint8_t type = event->response_type & 0x7F;
  if (type == XCB_SELECTION_REQUEST) {
    Serve(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
  } else if (type == XCB_SELECTION_CLEAR) {
    const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
    if (clear->selection == A.Clipboard && clear->owner == FWindow && clear->time >= FOwnedSince) {
      FOwning = false;
      FOwned.clear();
      DisownPrimary();
    } else if (clear->selection == A.Primary && clear->owner == FWindow) {
      FOwningPrimary = false;
    }
  } else if (type == XCB_PROPERTY_NOTIFY) {
    const auto* note = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (note->state == XCB_PROPERTY_DELETE) {
      for (size_t i = 0; i < FOutgoing.size(); ++i)
        if (FOutgoing[i].Requestor == note->window && FOutgoing[i].Property == note->atom) {
          SendNextChunk(i);
          break;
        }
    }
  } else if (type == FXFixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
    const auto* note = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (note->selection == A.Clipboard) {
      FReader->OwnerChanged();
      if (FMonitoring) {
        FPendingChanges.push_back(note->timestamp);
        if (!FDeliverQueued) {
          FDeliverQueued = true;
          QTimer::singleShot(0, FNotifier, [this] { DeliverChanges(); });
        }
      }
    }
  }
  const int64_t now = NowMs();
  for (size_t i = FOutgoing.size(); i-- > 0;)
    if (now - FOutgoing[i].Last > kSendStallMs) DropOutgoing(i);
}

void TX11Clipboard::DeliverChanges() {
  FDeliverQueued = false;
  while (!FPendingChanges.empty()) {
    FChangeTime = FPendingChanges.front();
    FPendingChanges.pop_front();
    if (FHandler) {
      const auto handler = FHandler;
      handler();
    }
    FChangeTime = 0;
  }
}

TEvent TX11Clipboard::WaitEvent(const std::function<bool(const xcb_generic_event_t*)>& match, int64_t deadline) {
  xcb_flush(FConn);
  for (;;) {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(FConn)) {
      TEvent event(raw);
      if (match(event.get())) return event;
      Dispatch(event.get());
      xcb_flush(FConn);
    }
    if (xcb_connection_has_error(FConn)) return nullptr;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return nullptr;
    pollfd pfd{xcb_get_file_descriptor(FConn), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(left));
  }
}

// A server timestamp, as ownership wants one.
bool TX11Clipboard::ServerTime(xcb_timestamp_t& time) {
  xcb_change_property(FConn, XCB_PROP_MODE_APPEND, FWindow, A.TimeProbe, XCB_ATOM_INTEGER, 8, 0, nullptr);
  TEvent event = WaitEvent(
      [this](const xcb_generic_event_t* e) {
        if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        const auto* note = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        return note->window == FWindow && note->atom == A.TimeProbe;
      },
      NowMs() + kReplyTimeoutMs);
  if (!event) return false;
  time = reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
  return true;
}

// --- serving what we own -------------------------------------------------------

void TX11Clipboard::Serve(const xcb_selection_request_event_t& request) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = XCB_NONE;
  // Obsolete requestors name no property: the target stands for it.
  const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
  bool ok = false;
  const bool ours = request.selection == A.Clipboard || (request.selection == A.Primary && FOwningPrimary);
  if (FOwning && request.owner == FWindow && ours) {
    if (request.target == A.Multiple) {
      if (request.property != XCB_NONE) {
        TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            FConn,
            xcb_get_property(FConn, 0, request.requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 2 * kMaxMultiplePairs),
            nullptr));
        // More pairs than the cap: refused whole, having read no more than the cap.
        if (reply && reply->format == 32 && reply->bytes_after == 0) {
          std::vector<xcb_atom_t> pairs = xcb::Values<xcb_atom_t>(
              xcb_get_property_value(reply.get()), size_t(xcb_get_property_value_length(reply.get())));
          const int count = int(pairs.size());
          for (int i = 0; i + 1 < count; i += 2)
            if (pairs[size_t(i)] == A.Multiple || !ConvertOne(request.requestor, pairs[size_t(i)], pairs[size_t(i) + 1]))
              pairs[size_t(i) + 1] = XCB_NONE;
          xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, request.requestor, property, A.AtomPair, 32,
                              static_cast<uint32_t>(pairs.size()), pairs.data());
          ok = true;
        }
      }
    } else {
      ok = ConvertOne(request.requestor, request.target, property);
    }
  }
  if (ok) notify.property = property;
  xcb_send_event(FConn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  xcb_flush(FConn);
}

bool TX11Clipboard::ConvertOne(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
  if (target == A.Targets) {
    std::vector<xcb_atom_t> atoms{A.Targets, A.Timestamp, A.Multiple};
    for (const TOwnedFormat& f : FOwned) atoms.push_back(f.Format);
    for (const TRestoreTarget& t : AddedTextTargets()) atoms.push_back(RegisterFormat(t.Name));
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    return true;
  }
  if (target == A.Timestamp) {
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &FOwnedSince);
    return true;
  }
  const auto it = std::find_if(FOwned.begin(), FOwned.end(), [target](const auto& f) { return f.Format == target; });
  std::optional<TOwnedFormat> added;
  if (it == FOwned.end() && !(added = AddedTextTarget(target))) return false;
  // A block made on request that could not be made is refused.
  if (it != FOwned.end() && it->Make && Made(*it).isEmpty()) return false;
  const TOwnedFormat& owned = it != FOwned.end() ? *it : *added;
  const QByteArray& data = owned.Data;
  // The reply goes out as its owner labelled it; without a kept type, under
  // the target's own name (TEXT under the type its bytes are in), 8 bits.
  xcb_atom_t type = owned.Type.Type;
  uint8_t unit = owned.Type.Unit;
  if (type == XCB_NONE) {
    type = target;
    unit = 8;
    switch (ServeTypeFor(AtomName(target).value_or(QByteArray()), data)) {
      case TServeType::Utf8String: type = A.Utf8String; break;
      case TServeType::CompoundText: type = A.CompoundText; break;
      case TServeType::Target: break;
    }
  }
  if (data.size() <= qsizetype(FChunk)) {
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, requestor, property, type, unit,
                        static_cast<uint32_t>(data.size() / (unit / 8)), data.constData());
    return true;
  }
  // Large data go in chunks, each once the requestor deleted the last one.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(FConn, requestor, XCB_CW_EVENT_MASK, &mask);
  const uint32_t hint = static_cast<uint32_t>(std::min<qsizetype>(data.size(), std::numeric_limits<uint32_t>::max()));
  xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, requestor, property, A.Incr, 32, 1, &hint);
  for (size_t i = 0; i < FOutgoing.size(); ++i)
    if (FOutgoing[i].Requestor == requestor && FOutgoing[i].Property == property) {
      FOutgoing.erase(FOutgoing.begin() + static_cast<ptrdiff_t>(i));  // the same window's mask stays selected
      break;
    }
  FOutgoing.push_back({requestor, property, type, unit, data, 0, NowMs()});
  return true;
}

QList<TRestoreTarget> TX11Clipboard::AddedTextTargets() {
  QList<QByteArray> names;
  for (const TOwnedFormat& f : FOwned) names.append(AtomName(f.Format).value_or(QByteArray()));
  QList<TRestoreTarget> added;
  for (const TRestoreTarget& t : RestoreTargets(TSessionType::X11, names))
    if (t.Name != names[t.Source]) added.append(t);
  return added;
}

std::optional<TX11Clipboard::TOwnedFormat> TX11Clipboard::AddedTextTarget(xcb_atom_t target) {
  const std::optional<QByteArray> name = AtomName(target);
  if (!name) return std::nullopt;
  for (const TRestoreTarget& t : AddedTextTargets())
    if (t.Name == *name) {
      const TOwnedFormat& source = FOwned[size_t(t.Source)];
      return TOwnedFormat{target, RestoreTargetBytes(t, AtomName(source.Format).value_or(QByteArray()), source.Data), {}};
    }
  return std::nullopt;
}

void TX11Clipboard::SendNextChunk(size_t index) {
  TOutgoing& t = FOutgoing[index];
  const qsizetype n = std::min<qsizetype>(FChunk, t.Data.size() - t.Offset);
  // FChunk is a multiple of 4: chunks never split an item.
  xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, t.Requestor, t.Property, t.Type, t.Unit,
                      static_cast<uint32_t>(n / (t.Unit / 8)), t.Data.constData() + t.Offset);
  xcb_flush(FConn);
  t.Offset += n;
  t.Last = NowMs();
  if (n == 0) DropOutgoing(index);  // the closing empty chunk went
}

// Ends a send; the last one to a window takes back our event selection on it,
// which would otherwise stay for the window's life.
void TX11Clipboard::DropOutgoing(size_t index) {
  const xcb_window_t requestor = FOutgoing[index].Requestor;
  FOutgoing.erase(FOutgoing.begin() + static_cast<ptrdiff_t>(index));
  for (const TOutgoing& t : FOutgoing)
    if (t.Requestor == requestor) return;
  const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
  xcb_change_window_attributes(FConn, requestor, XCB_CW_EVENT_MASK, &none);
  xcb_flush(FConn);
}

// --- monitoring ------------------------------------------------------------------

// Owner changes are always selected (they also end the memory of a stalled
// owner); monitoring decides whether they reach the handler.
bool TX11Clipboard::StartMonitoring() {
  FPendingChanges.clear();
  FMonitoring = !xcb_connection_has_error(FConn);
  return FMonitoring;
}

void TX11Clipboard::StopMonitoring() {
  FMonitoring = false;
  FPendingChanges.clear();
}

// --- reading ---------------------------------------------------------------------

bool TX11Clipboard::OwnSnapshot(TClipboardSnapshot& snapshot) {
  if (!FOwning) return false;
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Clipboard), nullptr));
  // The server knows best: a SelectionClear may still be on its way.
  if (!owner || owner->owner != FWindow) {
    FOwning = false;
    FOwned.clear();
    DisownPrimary();
    return false;
  }
  snapshot = TClipboardSnapshot();
  for (const xcb_atom_t meta : {A.Targets, A.Timestamp, A.Multiple}) {
    TClipboardItem item;
    item.Format = meta;
    item.Name = GetFormatName(meta);
    snapshot.Items.push_back(std::move(item));
  }
  for (TOwnedFormat& f : FOwned) {
    TClipboardItem item;
    item.Format = f.Format;
    item.Name = GetFormatName(f.Format);
    const bool deferred = bool(f.Make);
    if (!Made(f).isEmpty() || !deferred) item.Data = f.Data;
    item.Type = f.Type.Type;
    item.Unit = f.Type.Unit;
    snapshot.Items.push_back(std::move(item));
  }
  return true;
}

// Our own set is answered at once (asking the server for it would make the
// GUI thread serve its own reader); any other owner is read on the reader's
// thread, and the result comes back through the event loop.
void TX11Clipboard::ReadAsync(std::function<void(TClipboardSnapshot)> done) {
  const uint64_t ticket = ++FReadTicket;
  TClipboardSnapshot own;
  if (OwnSnapshot(own)) {
    FReader->Cancel();
    QTimer::singleShot(0, FNotifier, [this, ticket, done = std::move(done), own = std::move(own)]() mutable {
      if (ticket == FReadTicket && done) done(std::move(own));
    });
    return;
  }
  // The reader's thread ends before the notifier goes (see the destructor).
  QSocketNotifier* context = FNotifier;
  FReader->Start([this, context, ticket, done = std::move(done)](TClipboardSnapshot snapshot) mutable {
    // On the reader's thread: hand it over to the GUI thread.
    QMetaObject::invokeMethod(
        context,
        [this, ticket, done = std::move(done), snapshot = std::move(snapshot)]() mutable {
          if (ticket == FReadTicket && done) done(std::move(snapshot));
        },
        Qt::QueuedConnection);
  });
}

void TX11Clipboard::CancelRead() {
  ++FReadTicket;
  FReader->Cancel();
}

QByteArray TX11Clipboard::GetFormatName(uint32_t format) {
  if (format <= kLastPredefinedAtom) return {};
  return AtomName(format).value_or(QByteArray());
}

uint32_t TX11Clipboard::RegisterFormat(const QByteArray& name) { return RegisterFormats({name}).front(); }

std::vector<uint32_t> TX11Clipboard::RegisterFormats(const std::vector<QByteArray>& names) {
  // The names the server is asked for go out together and their answers are
  // read afterwards: one round trip for the lot, not one per name.
  std::vector<uint32_t> atoms(names.size(), 0);
  std::vector<std::pair<size_t, xcb_intern_atom_cookie_t>> asked;
  QHash<QByteArray, size_t> pending;  // a name asked twice is asked once
  pending.reserve(qsizetype(names.size()));
  std::vector<std::pair<size_t, size_t>> repeats;
  for (size_t i = 0; i < names.size(); ++i) {
    const QByteArray& name = names[i];
    if (name.isEmpty() || name.size() > 0xFFFF) continue;
    if (auto known = FAtoms.constFind(name); known != FAtoms.constEnd()) {
      atoms[i] = *known;
    } else if (auto first = pending.constFind(name); first != pending.constEnd()) {
      repeats.emplace_back(i, *first);
    } else {
      pending.insert(name, i);
      asked.emplace_back(i, xcb_intern_atom(FConn, 0, static_cast<uint16_t>(name.size()), name.constData()));
    }
  }
  FNames.reserve(FNames.size() + qsizetype(asked.size()));
  FAtoms.reserve(FAtoms.size() + qsizetype(asked.size()));
  for (const auto& [i, cookie] : asked) {
    TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(FConn, cookie, nullptr));
    if (!reply) continue;
    Remember(reply->atom, names[i]);
    atoms[i] = reply->atom;
  }
  for (const auto& [i, first] : repeats) atoms[i] = atoms[first];
  return atoms;
}

// --- writing ---------------------------------------------------------------------

bool TX11Clipboard::Offer(const TClipboardSnapshot& snapshot) {
  // Like emptying the clipboard: the old set goes now, not when the new one
  // is complete (transfers under way keep their own reference).
  FOwned.clear();
  FNewSet.clear();
  FNewIndex.clear();
  for (const TClipboardItem& item : snapshot.Items)
    if (item.Data)
      AddToSet(item.Format, *item.Data, {item.Type, item.Unit});
    else if (item.Make && AddToSet(item.Format, QByteArray(), {item.Type, item.Unit}))
      FNewSet[FNewIndex.value(item.Format)].Make = item.Make;
  const bool published = Publish();
  FNewSet.clear();
  FNewIndex.clear();
  ScheduleDrain();
  return published;
}

bool TX11Clipboard::AddToSet(uint32_t format, const QByteArray& data, TDataType type) {
  if (format == XCB_NONE || IsHandleAtom(format)) return false;
  // An atom the server does not know (a number from a foreign file) is no target.
  const std::optional<QByteArray> name = AtomName(format);
  if (!name || IsMetaTarget(*name)) return false;
  // A type that would make requestors misread the reply, or items the bytes
  // do not fill, fall back to the plain labelling.
  const bool unitFits = (type.Unit == 8 || type.Unit == 16 || type.Unit == 32) && data.size() % (type.Unit / 8) == 0;
  if (type.Type == A.Incr || type.Type == A.AtomPair || IsHandleAtom(type.Type) || !unitFits || !AtomName(type.Type))
    type = {};
  if (auto at = FNewIndex.constFind(format); at != FNewIndex.constEnd()) {
    FNewSet[*at].Data = data;
    FNewSet[*at].Type = type;
    FNewSet[*at].Make = nullptr;
    return true;
  }
  FNewIndex.insert(format, FNewSet.size());
  FNewSet.push_back({format, data, type});
  return true;
}

bool TX11Clipboard::Publish() {
  xcb_timestamp_t time = 0;
  if (!ServerTime(time)) return false;
  xcb_set_selection_owner(FConn, FWindow, A.Clipboard, time);
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Clipboard), nullptr));
  if (!owner || owner->owner != FWindow) return false;
  DisownPrimary();  // it served the set before this one
  FOwned = std::move(FNewSet);
  FNewSet.clear();
  FNewIndex.clear();
  FOwning = true;
  FOwnedSince = time;
  return true;
}

// --- PRIMARY -----------------------------------------------------------------------

// PRIMARY is read like any clipboard, on the reader's thread; its formats are
// then published as the CLIPBOARD set, whose change the armed capture takes.
bool TX11Clipboard::CopyPrimaryToClipboard() {
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Primary), nullptr));
  if (!owner || owner->owner == XCB_NONE) return false;
  const auto publish = [this](const std::vector<TOwnedFormat>& set) {
    if (set.empty()) return false;
    TClipboardSnapshot copy;
    copy.Items.reserve(set.size());
    for (const TOwnedFormat& f : set) {
      TClipboardItem item;
      item.Format = f.Format;
      item.Data = f.Data;
      item.Type = f.Type.Type;
      item.Unit = f.Type.Unit;
      copy.Items.push_back(std::move(item));
    }
    return Offer(copy);
  };
  if (owner->owner == FWindow) {
    for (TOwnedFormat& f : FOwned) Made(f);
    return FOwningPrimary && publish(FOwned);
  }
  const uint64_t ticket = ++FReadTicket;
  QSocketNotifier* context = FNotifier;
  FReader->Start(
      [this, context, ticket, publish](TClipboardSnapshot snapshot) {
        QMetaObject::invokeMethod(
            context,
            [this, ticket, publish, snapshot = std::move(snapshot)] {
              if (ticket != FReadTicket) return;
              std::vector<TOwnedFormat> set;
              for (const TClipboardItem& item : snapshot.Items)
                if (item.Data) set.push_back({item.Format, *item.Data, {item.Type, item.Unit}});
              // What an owner that stopped answering did hand over is still its selection.
              publish(set);
            },
            Qt::QueuedConnection);
      },
      true);
  return true;
}

bool TX11Clipboard::ServeAlsoAsPrimary() {
  // Asking the server settles whether the CLIPBOARD set is still ours.
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Clipboard), nullptr));
  if (!FOwning || !owner || owner->owner != FWindow) return false;
  xcb_timestamp_t time = 0;
  if (!ServerTime(time)) return false;
  xcb_set_selection_owner(FConn, FWindow, A.Primary, time);
  TReply<xcb_get_selection_owner_reply_t> primary(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Primary), nullptr));
  FOwningPrimary = primary && primary->owner == FWindow;
  ScheduleDrain();
  return FOwningPrimary;
}

// PRIMARY serves the CLIPBOARD set: without it, PRIMARY is given up rather
// than left claiming a selection it cannot deliver.
void TX11Clipboard::DisownPrimary() {
  if (!FOwningPrimary) return;
  FOwningPrimary = false;
  TReply<xcb_get_selection_owner_reply_t> primary(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Primary), nullptr));
  if (primary && primary->owner == FWindow) xcb_set_selection_owner(FConn, XCB_NONE, A.Primary, XCB_CURRENT_TIME);
}
}  // namespace

std::shared_ptr<IClipboardService> CreateX11ClipboardService() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto clipboard = std::make_shared<TX11Clipboard>();
  if (!clipboard->Init()) return nullptr;
  return clipboard;
}
