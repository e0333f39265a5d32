#include "platform/x11/X11Clipboard.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QGuiApplication>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/MonotonicClock.h"
#include "platform/x11/X11Selection.h"
#include "platform/x11/Xcb.h"

namespace {
// How long the owner may take for one reply (the data, or one INCR chunk).
constexpr int64_t kReplyTimeoutMs = 3000;
// An INCR transfer to a requestor that stops taking chunks is dropped.
constexpr int64_t kSendStallMs = 10000;
// Property reads in pieces of this many 32-bit units.
constexpr uint32_t kReadLongs = 1u << 20;
constexpr qsizetype kIncrReserve = qsizetype(64) << 20;

int64_t NowMs() { return MonotonicMs(); }

using xcb::TEvent;
using xcb::TReply;

class TX11Clipboard final : public IClipboardService {
public:
  ~TX11Clipboard() override;
  bool Init();

  void SetChangeHandler(std::function<void()> handler) override { FHandler = std::move(handler); }
  bool StartMonitoring() override;
  void StopMonitoring() override;
  bool Open() override;
  bool Close() override;
  int CountFormats() override { return static_cast<int>(Targets().size()); }
  uint32_t EnumFormat(int index) override;
  bool IsFormatAvailable(uint32_t format) override;
  std::optional<QByteArray> GetData(uint32_t format) override;
  TDataType GetDataType(uint32_t format) override { return FDataTypes.value(format); }
  bool Stalled() override { return FStalled; }
  QByteArray GetFormatName(uint32_t format) override;
  uint32_t RegisterFormat(const QByteArray& name) override;
  bool Empty() override;
  bool SetData(uint32_t format, const QByteArray& data) override { return SetTypedData(format, data, {}); }
  bool SetTypedData(uint32_t format, const QByteArray& data, TDataType type) override;
  bool CopyPrimaryToClipboard() override;
  bool ServeAlsoAsPrimary() override;

private:
  enum class TFetch { Ok, Refused, Stalled };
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
  };

  xcb_atom_t Intern(const char* name);
  std::optional<QByteArray> AtomName(xcb_atom_t atom);
  void Drain();
  void ScheduleDrain();
  void Dispatch(const xcb_generic_event_t* event);
  TEvent WaitEvent(const std::function<bool(const xcb_generic_event_t*)>& match, int64_t deadline);
  bool ServerTime(xcb_timestamp_t& time);
  void Serve(const xcb_selection_request_event_t& request);
  bool ConvertOne(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
  void SendNextChunk(size_t index);
  void DeliverChanges();
  const std::vector<xcb_atom_t>& Targets();
  TFetch Fetch(xcb_atom_t target, QByteArray& out, xcb_atom_t& type, uint8_t& format);
  bool ReadProperty(xcb_atom_t property, QByteArray& out, xcb_atom_t& type, uint8_t& format);
  void Stall();
  void DisownPrimary();
  bool Publish();

  xcb_connection_t* FConn = nullptr;
  xcb_window_t FWindow = XCB_NONE;
  uint8_t FXFixesEvent = 0;
  uint32_t FChunk = 65536;
  QSocketNotifier* FNotifier = nullptr;
  std::function<void()> FHandler;
  bool FMonitoring = false;
  int FPendingChanges = 0;
  bool FDeliverQueued = false;
  bool FDrainQueued = false;

  struct {
    xcb_atom_t Clipboard, Primary, Targets, Multiple, Timestamp, Incr, AtomPair, Utf8String, CompoundText, TimeProbe;
    xcb_atom_t Property[4];
  } A{};
  int FPropertyIndex = 0;
  QHash<xcb_atom_t, QByteArray> FNames;

  // Reading
  bool FOpen = false;
  bool FStalled = false;
  std::optional<std::vector<xcb_atom_t>> FTargets;
  QHash<xcb_atom_t, TDataType> FDataTypes;  // of each GetData since Open
  xcb_window_t FStalledOwner = XCB_NONE;  // cleared by the next change
  xcb_atom_t FSource = XCB_NONE;          // the selection that reads ask: CLIPBOARD but while PRIMARY is copied

  // Writing and serving
  bool FBuilding = false;
  std::vector<TOwnedFormat> FNewSet;
  bool FOwning = false;
  xcb_timestamp_t FOwnedSince = 0;
  std::vector<TOwnedFormat> FOwned;
  bool FOwningPrimary = false;  // FOwned is served on PRIMARY too
  std::vector<TOutgoing> FOutgoing;
};

TX11Clipboard::~TX11Clipboard() {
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
  FSource = A.Clipboard;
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

  FNotifier = new QSocketNotifier(xcb_get_file_descriptor(FConn), QSocketNotifier::Read);
  QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier, [this] { Drain(); });
  xcb_flush(FConn);
  return !xcb_connection_has_error(FConn);
}

xcb_atom_t TX11Clipboard::Intern(const char* name) {
  TReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(FConn, xcb_intern_atom(FConn, 0, static_cast<uint16_t>(strlen(name)), name), nullptr));
  if (!reply) return XCB_NONE;
  FNames.insert(reply->atom, QByteArray(name));
  return reply->atom;
}

std::optional<QByteArray> TX11Clipboard::AtomName(xcb_atom_t atom) {
  if (atom == XCB_NONE) return std::nullopt;
  if (auto it = FNames.constFind(atom); it != FNames.constEnd()) return *it;
  TReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(FConn, xcb_get_atom_name(FConn, atom), nullptr));
  if (!reply) return std::nullopt;
  QByteArray name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
  FNames.insert(atom, name);
  return name;
}

// --- events ------------------------------------------------------------------

void TX11Clipboard::Drain() {
  while (xcb_generic_event_t* raw = xcb_poll_for_event(FConn)) {
    TEvent event(raw);
    Dispatch(event.get());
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
      FStalledOwner = XCB_NONE;
      if (FMonitoring) {
        ++FPendingChanges;
        if (!FDeliverQueued) {
          FDeliverQueued = true;
          QTimer::singleShot(0, FNotifier, [this] { DeliverChanges(); });
        }
      }
    }
  }
  const int64_t now = NowMs();
  std::erase_if(FOutgoing, [now](const TOutgoing& t) { return now - t.Last > kSendStallMs; });
}

void TX11Clipboard::DeliverChanges() {
  FDeliverQueued = false;
  while (FPendingChanges > 0) {
    --FPendingChanges;
    if (FHandler) {
      const auto handler = FHandler;
      handler();
    }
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
            FConn, xcb_get_property(FConn, 0, request.requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kReadLongs),
            nullptr));
        if (reply && reply->format == 32) {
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
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    return true;
  }
  if (target == A.Timestamp) {
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &FOwnedSince);
    return true;
  }
  const auto it = std::find_if(FOwned.begin(), FOwned.end(), [target](const auto& f) { return f.Format == target; });
  if (it == FOwned.end()) return false;
  const QByteArray& data = it->Data;
  // The reply goes out as its owner labelled it; without a kept type, under
  // the target's own name (TEXT under the type its bytes are in), 8 bits.
  xcb_atom_t type = it->Type.Type;
  uint8_t unit = it->Type.Unit;
  if (type == XCB_NONE) {
    type = target;
    unit = 8;
    switch (ServeTypeFor(AtomName(target).value_or(QByteArray()), data)) {
      case TServeType::Utf8String: type = A.Utf8String; break;
      case TServeType::CompoundText: type = A.CompoundText; break;
      case TServeType::Target: break;
    }
  }
  const uint32_t itemBytes = unit / 8u;
  if (data.size() <= qsizetype(FChunk)) {
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, requestor, property, type, unit,
                        static_cast<uint32_t>(data.size() / itemBytes), data.constData());
    return true;
  }
  // Large data go in chunks, each once the requestor deleted the last one.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(FConn, requestor, XCB_CW_EVENT_MASK, &mask);
  const uint32_t hint = static_cast<uint32_t>(std::min<qsizetype>(data.size(), std::numeric_limits<uint32_t>::max()));
  xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, requestor, property, A.Incr, 32, 1, &hint);
  std::erase_if(FOutgoing, [&](const TOutgoing& t) { return t.Requestor == requestor && t.Property == property; });
  FOutgoing.push_back({requestor, property, type, unit, data, 0, NowMs()});
  return true;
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
  if (n == 0) FOutgoing.erase(FOutgoing.begin() + static_cast<ptrdiff_t>(index));  // the closing empty chunk
}

// --- monitoring ------------------------------------------------------------------

// Owner changes are always selected (they also end the memory of a stalled
// owner); monitoring decides whether they reach the handler.
bool TX11Clipboard::StartMonitoring() {
  FPendingChanges = 0;
  FMonitoring = !xcb_connection_has_error(FConn);
  return FMonitoring;
}

void TX11Clipboard::StopMonitoring() {
  FMonitoring = false;
  FPendingChanges = 0;
}

// --- reading ---------------------------------------------------------------------

bool TX11Clipboard::Open() {
  FOpen = true;
  FStalled = false;
  FTargets.reset();
  FDataTypes.clear();
  FBuilding = false;
  FNewSet.clear();
  return !xcb_connection_has_error(FConn);
}

bool TX11Clipboard::Close() {
  const bool published = !FBuilding || Publish();
  FBuilding = false;
  FNewSet.clear();
  FOpen = false;
  FTargets.reset();
  ScheduleDrain();
  return published;
}

void TX11Clipboard::Stall() {
  FStalled = true;
  FPropertyIndex = (FPropertyIndex + 1) % 4;  // a late answer must not pass for the next one
  if (FSource != A.Clipboard) return;
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Clipboard), nullptr));
  FStalledOwner = owner ? owner->owner : XCB_NONE;
}

const std::vector<xcb_atom_t>& TX11Clipboard::Targets() {
  if (FTargets) return *FTargets;
  FTargets.emplace();
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Clipboard), nullptr));
  // The server knows best: a SelectionClear may still be on its way.
  if (FOwning && (!owner || owner->owner != FWindow)) {
    FOwning = false;
    FOwned.clear();
    DisownPrimary();
  }
  if (FOwning) {
    *FTargets = {A.Targets, A.Timestamp, A.Multiple};
    for (const TOwnedFormat& f : FOwned) FTargets->push_back(f.Format);
    return *FTargets;
  }
  if (!owner || owner->owner == XCB_NONE) return *FTargets;
  // An owner that did not answer before gets no second wait until it changes.
  if (FStalledOwner != XCB_NONE && owner->owner == FStalledOwner) {
    FStalled = true;
    return *FTargets;
  }
  QByteArray data;
  xcb_atom_t type = XCB_NONE;
  uint8_t format = 0;
  if (Fetch(A.Targets, data, type, format) == TFetch::Ok && format == 32) {
    for (xcb_atom_t atom : xcb::Values<xcb_atom_t>(data))
      if (atom != XCB_NONE && std::find(FTargets->begin(), FTargets->end(), atom) == FTargets->end())
        FTargets->push_back(atom);
  }
  ScheduleDrain();
  return *FTargets;
}

uint32_t TX11Clipboard::EnumFormat(int index) {
  const auto& targets = Targets();
  return index >= 0 && size_t(index) < targets.size() ? targets[size_t(index)] : 0;
}

bool TX11Clipboard::IsFormatAvailable(uint32_t format) {
  const auto& targets = Targets();
  return format != 0 && std::find(targets.begin(), targets.end(), format) != targets.end();
}

std::optional<QByteArray> TX11Clipboard::GetData(uint32_t format) {
  const std::optional<QByteArray> name = AtomName(format);
  if (!name || IsMetaTarget(*name) || IsHandleAtom(format)) return std::nullopt;
  Targets();  // settles who owns the clipboard
  if (FOwning) {
    for (const TOwnedFormat& f : FOwned)
      if (f.Format == format) {
        FDataTypes.insert(format, f.Type);
        return f.Data;
      }
    return std::nullopt;
  }
  if (FStalled) return std::nullopt;
  QByteArray data;
  xcb_atom_t type = XCB_NONE;
  uint8_t unit = 0;
  const TFetch result = Fetch(format, data, type, unit);
  ScheduleDrain();
  if (result != TFetch::Ok || IsHandleAtom(type) || type == A.AtomPair) return std::nullopt;
  FDataTypes.insert(format, {type, unit == 16 || unit == 32 ? unit : uint8_t(8)});
  return data;
}

TX11Clipboard::TFetch TX11Clipboard::Fetch(xcb_atom_t target, QByteArray& out, xcb_atom_t& type, uint8_t& format) {
  out.clear();
  if (FStalled) return TFetch::Stalled;
  const xcb_atom_t property = A.Property[FPropertyIndex];
  xcb_delete_property(FConn, FWindow, property);
  xcb_convert_selection(FConn, FWindow, FSource, target, property, XCB_CURRENT_TIME);
  TEvent event = WaitEvent(
      [&](const xcb_generic_event_t* e) {
        if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
        const auto* note = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
        return note->requestor == FWindow && note->selection == FSource && note->target == target;
      },
      NowMs() + kReplyTimeoutMs);
  if (!event) {
    Stall();
    return TFetch::Stalled;
  }
  if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property != property) return TFetch::Refused;
  if (!ReadProperty(property, out, type, format)) return TFetch::Refused;
  if (type != A.Incr) return TFetch::Ok;

  // INCR: the value is a lower bound of the size; deleting it asked for the
  // first chunk, an empty chunk ends the transfer.
  const uint32_t hint = xcb::ValueAt<uint32_t>(out, 0);
  // Address space well above malloc's mmap threshold: growing it remaps
  // pages instead of copying them, and untouched pages cost nothing.
  out = QByteArray();
  out.reserve(std::clamp<qsizetype>(hint, kIncrReserve, qsizetype(1) << 30));
  for (;;) {
    TEvent chunkEvent = WaitEvent(
        [&](const xcb_generic_event_t* e) {
          if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
          const auto* note = reinterpret_cast<const xcb_property_notify_event_t*>(e);
          return note->window == FWindow && note->atom == property && note->state == XCB_PROPERTY_NEW_VALUE;
        },
        NowMs() + kReplyTimeoutMs);
    if (!chunkEvent) {
      Stall();
      out.clear();
      return TFetch::Stalled;
    }
    QByteArray chunk;
    xcb_atom_t chunkType = XCB_NONE;
    if (!ReadProperty(property, chunk, chunkType, format)) return TFetch::Refused;
    if (chunk.isEmpty()) break;
    if (out.size() + chunk.size() > std::numeric_limits<int32_t>::max()) {
      out.clear();
      return TFetch::Refused;
    }
    out.append(chunk);
    type = chunkType;
  }
  out.squeeze();
  return TFetch::Ok;
}

// Reads the whole property from our window and deletes it.
bool TX11Clipboard::ReadProperty(xcb_atom_t property, QByteArray& out, xcb_atom_t& type, uint8_t& format) {
  uint32_t offset = 0;
  for (;;) {
    TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        FConn, xcb_get_property(FConn, 0, FWindow, property, XCB_GET_PROPERTY_TYPE_ANY, offset, kReadLongs), nullptr));
    if (!reply) return false;
    type = reply->type;
    format = reply->format;
    const int length = xcb_get_property_value_length(reply.get());
    if (offset == 0) {
      const uint64_t total = uint64_t(length) + reply->bytes_after;
      if (total > uint64_t(std::numeric_limits<int32_t>::max())) return false;
      out.reserve(qsizetype(total));
    }
    out.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    if (reply->bytes_after == 0) break;
    offset += uint32_t(length) / 4;
  }
  xcb_delete_property(FConn, FWindow, property);
  xcb_flush(FConn);
  return true;
}

QByteArray TX11Clipboard::GetFormatName(uint32_t format) {
  if (format <= kLastPredefinedAtom) return {};
  return AtomName(format).value_or(QByteArray());
}

uint32_t TX11Clipboard::RegisterFormat(const QByteArray& name) {
  if (name.isEmpty() || name.size() > 0xFFFF) return 0;
  for (auto it = FNames.constBegin(); it != FNames.constEnd(); ++it)
    if (it.value() == name) return it.key();
  TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      FConn, xcb_intern_atom(FConn, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
  if (!reply) return 0;
  FNames.insert(reply->atom, name);
  return reply->atom;
}

// --- writing ---------------------------------------------------------------------

bool TX11Clipboard::Empty() {
  // Like emptying the clipboard: the old set goes now, not when the new one
  // is complete (transfers under way keep their own reference).
  FOwned.clear();
  FBuilding = true;
  FNewSet.clear();
  FTargets.reset();
  return true;
}

bool TX11Clipboard::SetTypedData(uint32_t format, const QByteArray& data, TDataType type) {
  if (!FBuilding || format == XCB_NONE || IsHandleAtom(format)) return false;
  // An atom the server does not know (a number from a foreign file) is no target.
  const std::optional<QByteArray> name = AtomName(format);
  if (!name || IsMetaTarget(*name)) return false;
  // A type that would make requestors misread the reply, or items the bytes
  // do not fill, fall back to the plain labelling.
  const bool unitFits = (type.Unit == 8 || type.Unit == 16 || type.Unit == 32) && data.size() % (type.Unit / 8) == 0;
  if (type.Type == A.Incr || type.Type == A.AtomPair || IsHandleAtom(type.Type) || !unitFits || !AtomName(type.Type))
    type = {};
  for (TOwnedFormat& f : FNewSet)
    if (f.Format == format) {
      f.Data = data;
      f.Type = type;
      return true;
    }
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
  FOwning = true;
  FOwnedSince = time;
  return true;
}

// --- PRIMARY -----------------------------------------------------------------------

bool TX11Clipboard::CopyPrimaryToClipboard() {
  if (FOpen || FBuilding) return false;
  std::vector<TOwnedFormat> set;
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, A.Primary), nullptr));
  if (!owner || owner->owner == XCB_NONE) return false;
  if (owner->owner == FWindow) {
    if (!FOwningPrimary) return false;
    set = FOwned;
  } else {
    FSource = A.Primary;
    FStalled = false;
    QByteArray data;
    xcb_atom_t type = XCB_NONE;
    uint8_t format = 0;
    std::vector<xcb_atom_t> targets;
    if (Fetch(A.Targets, data, type, format) == TFetch::Ok && format == 32) {
      for (xcb_atom_t atom : xcb::Values<xcb_atom_t>(data))
        if (atom != XCB_NONE && std::find(targets.begin(), targets.end(), atom) == targets.end())
          targets.push_back(atom);
    }
    for (xcb_atom_t target : targets) {
      const std::optional<QByteArray> name = AtomName(target);
      if (!name || IsMetaTarget(*name) || IsHandleAtom(target)) continue;
      if (Fetch(target, data, type, format) != TFetch::Ok) {
        if (FStalled) break;  // an owner that stopped answering gets no second wait
        continue;
      }
      if (IsHandleAtom(type) || type == A.AtomPair) continue;
      set.push_back({target, data, {type, format == 16 || format == 32 ? format : uint8_t(8)}});
    }
    FSource = A.Clipboard;
    FStalled = false;
    ScheduleDrain();
  }
  if (set.empty()) return false;
  Open();
  Empty();
  for (const TOwnedFormat& f : set) SetTypedData(f.Format, f.Data, f.Type);
  return Close();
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
