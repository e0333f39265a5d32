#include "platform/x11/X11SnapshotReader.h"

#include <unordered_set>

#include "platform/ClipboardReadCap.h"
#include "platform/ClipboardTargets.h"
#include "platform/MonotonicClock.h"
#include "platform/x11/Xcb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QHash>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {
constexpr uint32_t kReadLongs = 1u << 20;                  // property reads in pieces of 4 MiB
constexpr qsizetype kIncrReserve = qsizetype(64) << 20;   // address space, not memory, until written
constexpr size_t kAskedAtOnce = 16;                        // targets asked for before their answers came
constexpr size_t kEarlyAnswers = 64;                       // answers kept while another one is read

int64_t NowMs() { return MonotonicMs(); }

using xcb::TEvent;
using xcb::TReply;

enum class TFetch { Ok, Refused, Stalled, OverTime, OverSize, Cancelled };
}  // namespace

struct TX11SnapshotReader::TState {
  TReadLimits Limits;
  xcb_connection_t* Conn = nullptr;
  xcb_window_t Window = XCB_NONE;  // the one of Windows the reading asks with
  xcb_window_t Windows[2] = {XCB_NONE, XCB_NONE};
  struct {
    xcb_atom_t Clipboard, Targets, Incr, AtomPair;
    xcb_atom_t Property[4];
  } A{};
  int PropertyIndex = 0;
  // The properties of the targets asked for at once, in two sets: a reading
  // that failed hands over to the other set, so that a late answer cannot
  // pass for one of the next reading.
  std::vector<xcb_atom_t> Asked[2];
  int AskedSet = 0;
  // Answers (SelectionNotify) that came while another answer was read.
  std::deque<TEvent> Early;
  QHash<xcb_atom_t, QByteArray> Names;  // the reader thread's own
  int Wake[2] = {-1, -1};

  std::thread Thread;
  std::mutex Mutex;
  std::condition_variable Work;
  bool Stop = false;
  bool HasJob = false;
  uint64_t Job = 0;
  bool JobPrimary = false;
  xcb_atom_t Selection = XCB_NONE;  // of the reading under way
  std::function<void(TClipboardSnapshot)> Done;
  std::atomic<uint64_t> Wanted{0};  // the only job that may still deliver
  std::atomic<bool> Stopping{false};
  std::atomic<uint64_t> Changes{0};
  xcb_window_t StalledOwner = XCB_NONE;  // reader thread only
  uint64_t StalledAt = 0;

  void Poke() {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(Wake[1], &c, 1);
  }
  void DrainWake() {
    char buf[64];
    while (read(Wake[0], buf, sizeof buf) > 0) {
    }
  }
  bool Abandoned(uint64_t job) const { return Stopping.load() || Wanted.load() != job; }

  void Run();
  TClipboardSnapshot Read(uint64_t job);
  xcb_window_t Owner(bool& ok);
  TFetch Wait(const std::function<bool(const xcb_generic_event_t*)>& match, int64_t end, uint64_t job, TEvent& out);
  TFetch Fetch(xcb_atom_t target, TReadBudget& budget, uint64_t job, QByteArray& out, xcb_atom_t& type, uint8_t& unit);
  TFetch Collect(xcb_atom_t property, TReadBudget& budget, uint64_t job, QByteArray& out, xcb_atom_t& type, uint8_t& unit);
  TFetch FetchAll(std::vector<TClipboardItem>& items, const std::vector<size_t>& wanted, TReadBudget& budget, uint64_t job);
  bool AskedProperties(size_t count);
  bool ReadProperty(xcb_atom_t property, int64_t room, QByteArray& out, xcb_atom_t& type, uint8_t& unit, bool& tooLarge);
  void LearnNames(const std::vector<xcb_atom_t>& atoms);
};

TX11SnapshotReader::TX11SnapshotReader(const TReadLimits& limits) : F(std::make_unique<TState>()) { F->Limits = limits; }

TX11SnapshotReader::~TX11SnapshotReader() {
  if (F->Thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(F->Mutex);
      F->Stop = true;
      F->Stopping = true;
    }
    F->Work.notify_all();
    F->Poke();
    F->Thread.join();
  }
  if (F->Conn) xcb_disconnect(F->Conn);
  for (int fd : F->Wake)
    if (fd >= 0) close(fd);
}

bool TX11SnapshotReader::Init() {
  const xcb::TConnection link = xcb::OpenConnection();
  F->Conn = link.Connection;
  if (!F->Conn) return false;

  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  for (xcb_window_t& window : F->Windows) {
    window = xcb_generate_id(F->Conn);
    xcb_create_window(F->Conn, XCB_COPY_FROM_PARENT, window, link.Screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  }
  F->Window = F->Windows[0];

  const char* names[] = {"CLIPBOARD", "TARGETS", "INCR", "ATOM_PAIR",
                         "_PAVLON_READ_0", "_PAVLON_READ_1", "_PAVLON_READ_2", "_PAVLON_READ_3"};
  xcb_atom_t* into[] = {&F->A.Clipboard, &F->A.Targets, &F->A.Incr, &F->A.AtomPair,
                         &F->A.Property[0], &F->A.Property[1], &F->A.Property[2], &F->A.Property[3]};
  xcb_intern_atom_cookie_t cookies[8];
  for (int i = 0; i < 8; ++i) cookies[i] = xcb_intern_atom(F->Conn, 0, static_cast<uint16_t>(strlen(names[i])), names[i]);
  for (int i = 0; i < 8; ++i) {
    TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(F->Conn, cookies[i], nullptr));
    if (!reply) return false;
    *into[i] = reply->atom;
  }
  if (pipe2(F->Wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  xcb_flush(F->Conn);
  if (xcb_connection_has_error(F->Conn)) return false;
  F->Thread = std::thread([state = F.get()] { state->Run(); });
  return true;
}

void TX11SnapshotReader::Start(std::function<void(TClipboardSnapshot)> done, bool primary) {
  {
    std::lock_guard<std::mutex> lock(F->Mutex);
    ++F->Job;
    F->JobPrimary = primary;
    F->Done = std::move(done);
    F->HasJob = true;
    F->Wanted = F->Job;
  }
  F->Work.notify_all();
  F->Poke();  // a reading under way gives up at once
}

void TX11SnapshotReader::Cancel() {
  {
    std::lock_guard<std::mutex> lock(F->Mutex);
    ++F->Job;
    F->Done = nullptr;
    F->HasJob = false;
    F->Wanted = F->Job;
  }
  F->Poke();
}

void TX11SnapshotReader::OwnerChanged() { ++F->Changes; }

// --- the reader thread -----------------------------------------------------------

void TX11SnapshotReader::TState::Run() {
  for (;;) {
    std::function<void(TClipboardSnapshot)> done;
    uint64_t job = 0;
    {
      std::unique_lock<std::mutex> lock(Mutex);
      Work.wait(lock, [this] { return Stop || HasJob; });
      if (Stop) return;
      done = std::move(Done);
      Done = nullptr;
      job = Job;
      Selection = JobPrimary ? xcb_atom_t(XCB_ATOM_PRIMARY) : A.Clipboard;
      HasJob = false;
    }
    DrainWake();
    TClipboardSnapshot snapshot = Read(job);
    if (Abandoned(job) || !done) continue;
    done(std::move(snapshot));
  }
}

xcb_window_t TX11SnapshotReader::TState::Owner(bool& ok) {
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(Conn, xcb_get_selection_owner(Conn, Selection), nullptr));
  ok = owner != nullptr;
  return owner ? owner->owner : XCB_NONE;
}

TClipboardSnapshot TX11SnapshotReader::TState::Read(uint64_t job) {
  TClipboardSnapshot snapshot;
  snapshot.Complete = false;
  if (xcb_connection_has_error(Conn)) return snapshot;
  TReadLimits limits = Limits;
  limits.MaxBytes = std::min(limits.MaxBytes, ClipboardReadCap());
  TReadBudget budget(limits, NowMs());
  bool ok = false;
  const xcb_window_t owner = Owner(ok);
  if (!ok) return snapshot;
  if (owner == XCB_NONE) {
    snapshot.Complete = true;
    return snapshot;
  }
  // An owner that did not answer before is not waited for again until the
  // clipboard changes.
  const uint64_t changes = Changes.load();
  const bool clipboard = Selection == A.Clipboard;
  if (clipboard && owner == StalledOwner && changes == StalledAt) return snapshot;

  Early.clear();
  const auto failed = [&](TFetch result) {
    if (result == TFetch::Stalled && clipboard) {
      StalledOwner = owner;
      StalledAt = changes;
    }
    // A late answer must not pass for one of the next reading: not even a
    // refusal (which names no property), so the next one asks from the
    // other window.
    PropertyIndex = (PropertyIndex + 1) % 4;
    AskedSet ^= 1;
    Window = Window == Windows[0] ? Windows[1] : Windows[0];
    snapshot.Items.clear();
    snapshot.TooLarge = result == TFetch::OverSize;
    return snapshot;
  };

  QByteArray data;
  xcb_atom_t type = XCB_NONE;
  uint8_t unit = 0;
  std::vector<xcb_atom_t> targets;
  const TFetch offer = Fetch(A.Targets, budget, job, data, type, unit);
  if (offer == TFetch::Ok && unit == 32) {
    std::unordered_set<xcb_atom_t> seen;
    for (xcb_atom_t atom : xcb::Values<xcb_atom_t>(data))
      if (atom != XCB_NONE && seen.insert(atom).second) targets.push_back(atom);
  } else if (offer != TFetch::Ok && offer != TFetch::Refused) {
    return failed(offer);
  }
  LearnNames(targets);
  if (targets.size() > size_t(kMaxCapturedTargets)) {
    // The first ones in the owner's order, and those the clip is described by.
    std::vector<xcb_atom_t> kept(targets.begin(), targets.begin() + kMaxCapturedTargets);
    for (size_t i = size_t(kMaxCapturedTargets); i < targets.size(); ++i)
      if (const auto name = Names.constFind(targets[i]); name != Names.constEnd() && IsDescribingTarget(*name))
        kept.push_back(targets[i]);
    targets = std::move(kept);
  }

  std::vector<size_t> wanted;
  for (const xcb_atom_t target : targets) {
    TClipboardItem item;
    item.Format = target;
    const auto name = Names.constFind(target);
    if (target > kLastPredefinedAtom && name != Names.constEnd()) item.Name = *name;
    // Targets that are no data (or that the server does not name) are listed, not asked for.
    if (name != Names.constEnd() && !IsMetaTarget(*name) && !IsHandleAtom(target)) wanted.push_back(snapshot.Items.size());
    snapshot.Items.push_back(std::move(item));
  }
  if (const TFetch result = FetchAll(snapshot.Items, wanted, budget, job); result != TFetch::Ok) return failed(result);
  // All of it must come from one owner.
  if (Owner(ok) != owner || !ok) return snapshot;
  snapshot.Complete = true;
  return snapshot;
}

void TX11SnapshotReader::TState::LearnNames(const std::vector<xcb_atom_t>& atoms) {
  std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
  for (const xcb_atom_t atom : atoms)
    if (!Names.contains(atom)) asked.emplace_back(atom, xcb_get_atom_name(Conn, atom));
  for (const auto& [atom, cookie] : asked) {
    TReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(Conn, cookie, nullptr));
    if (reply) Names.insert(atom, QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get())));
  }
}

TFetch TX11SnapshotReader::TState::Wait(const std::function<bool(const xcb_generic_event_t*)>& match, int64_t end,
                                          uint64_t job, TEvent& out) {
  xcb_flush(Conn);
  for (;;) {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(Conn)) {
      TEvent event(raw);
      if (match(event.get())) {
        out = std::move(event);
        return TFetch::Ok;
      }
      // An answer to another target asked for meanwhile waits its turn.
      if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY && Early.size() < kEarlyAnswers)
        Early.push_back(std::move(event));
    }
    if (xcb_connection_has_error(Conn)) return TFetch::Stalled;
    if (Abandoned(job)) return TFetch::Cancelled;
    const int64_t now = NowMs();
    if (now >= end) return TFetch::Stalled;
    pollfd fds[2] = {{xcb_get_file_descriptor(Conn), POLLIN, 0}, {Wake[0], POLLIN, 0}};
    poll(fds, 2, static_cast<int>(std::min<int64_t>(end - now, std::numeric_limits<int>::max())));
    if (fds[1].revents & POLLIN) DrainWake();
  }
}

TFetch TX11SnapshotReader::TState::Fetch(xcb_atom_t target, TReadBudget& budget, uint64_t job, QByteArray& out,
                                           xcb_atom_t& type, uint8_t& unit) {
  out.clear();
  const xcb_atom_t property = A.Property[PropertyIndex];
  xcb_delete_property(Conn, Window, property);
  xcb_convert_selection(Conn, Window, Selection, target, property, XCB_CURRENT_TIME);
  const auto overTime = [&budget] { return NowMs() >= budget.Deadline(); };
  TEvent event;
  TFetch waited = Wait(
      [&](const xcb_generic_event_t* e) {
        if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
        const auto* note = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
        return note->requestor == Window && note->selection == Selection && note->target == target;
      },
      budget.WaitEnd(NowMs()), job, event);
  if (waited != TFetch::Ok) return waited == TFetch::Stalled && overTime() ? TFetch::OverTime : waited;
  if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property != property) return TFetch::Refused;
  return Collect(property, budget, job, out, type, unit);
}

bool TX11SnapshotReader::TState::AskedProperties(size_t count) {
  std::vector<xcb_atom_t>& set = Asked[AskedSet];
  if (set.size() >= count) return true;
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (size_t i = set.size(); i < count; ++i) {
    const QByteArray name = "_PAVLON_ASKED_" + QByteArray::number(AskedSet) + "_" + QByteArray::number(qulonglong(i));
    cookies.push_back(xcb_intern_atom(Conn, 0, static_cast<uint16_t>(name.size()), name.constData()));
  }
  bool ok = true;
  for (const auto& cookie : cookies) {
    TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(Conn, cookie, nullptr));
    if (reply && ok) set.push_back(reply->atom);
    else ok = false;
  }
  return ok;
}

// Every wanted item's target is asked for once, up to kAskedAtOnce of them
// before their answers came, each into a property of its own: the owner
// converts the next one while the last answer travels and is read, instead
// of waiting a round trip for each request. Answers are taken as they come
// (an owner may answer out of order); one is read whole, an INCR transfer
// included, before the next, and those that come meanwhile wait. Each
// answer gives the owner the reply limit again for the next.
TFetch TX11SnapshotReader::TState::FetchAll(std::vector<TClipboardItem>& items, const std::vector<size_t>& wanted,
                                              TReadBudget& budget, uint64_t job) {
  struct TAsk {
    size_t Item;
    xcb_atom_t Property;
  };
  const size_t window = std::min(wanted.size(), kAskedAtOnce);
  if (!AskedProperties(window)) return TFetch::Stalled;
  const std::vector<xcb_atom_t>& properties = Asked[AskedSet];
  std::vector<TAsk> open;
  size_t next = 0;
  int64_t progress = NowMs();
  const auto overTime = [&budget] { return NowMs() >= budget.Deadline(); };
  while (next < wanted.size() || !open.empty()) {
    for (; next < wanted.size() && open.size() < window; ++next) {
      xcb_atom_t property = XCB_NONE;
      for (const xcb_atom_t candidate : properties)
        if (std::none_of(open.begin(), open.end(), [&](const TAsk& a) { return a.Property == candidate; })) {
          property = candidate;
          break;
        }
      xcb_delete_property(Conn, Window, property);
      xcb_convert_selection(Conn, Window, Selection, items[wanted[next]].Format, property, XCB_CURRENT_TIME);
      open.push_back({wanted[next], property});
      if (open.size() == 1) progress = NowMs();
    }
    const auto isAnswer = [&](const xcb_generic_event_t* e) {
      if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
      const auto* note = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
      return note->requestor == Window && note->selection == Selection &&
             std::any_of(open.begin(), open.end(), [&](const TAsk& a) { return items[a.Item].Format == note->target; });
    };
    TEvent event;
    const auto early = std::find_if(Early.begin(), Early.end(), [&](const TEvent& e) { return isAnswer(e.get()); });
    if (early != Early.end()) {
      event = std::move(*early);
      Early.erase(early);
    } else if (const TFetch waited = Wait(isAnswer, budget.WaitEnd(progress), job, event); waited != TFetch::Ok) {
      return waited == TFetch::Stalled && overTime() ? TFetch::OverTime : waited;
    }
    const auto* note = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
    const auto ask = std::find_if(open.begin(), open.end(), [&](const TAsk& a) { return items[a.Item].Format == note->target; });
    TClipboardItem& item = items[ask->Item];
    const xcb_atom_t property = ask->Property;
    open.erase(ask);
    if (note->property == property) {
      QByteArray bytes;
      xcb_atom_t type = XCB_NONE;
      uint8_t unit = 0;
      const TFetch result = Collect(property, budget, job, bytes, type, unit);
      if (result != TFetch::Ok && result != TFetch::Refused) return result;
      if (result == TFetch::Ok && !IsHandleAtom(type) && type != A.AtomPair) {
        item.Data = std::move(bytes);
        item.Type = type;
        item.Unit = unit;
      }
    }
    progress = NowMs();
  }
  return TFetch::Ok;
}

// The owner's answer in our property: the value, or the whole INCR transfer.
TFetch TX11SnapshotReader::TState::Collect(xcb_atom_t property, TReadBudget& budget, uint64_t job, QByteArray& out,
                                             xcb_atom_t& type, uint8_t& unit) {
  out.clear();
  const auto overTime = [&budget] { return NowMs() >= budget.Deadline(); };
  TFetch waited = TFetch::Ok;
  const int64_t room = budget.MaxBytes() - budget.ReceivedBytes();
  bool tooLarge = false;
  if (!ReadProperty(property, room, out, type, unit, tooLarge)) return tooLarge ? TFetch::OverSize : TFetch::Refused;
  if (type != A.Incr) {
    budget.Received(out.size());
    return budget.OverSize() ? TFetch::OverSize : TFetch::Ok;
  }

  // INCR: the value is a lower bound of the size; deleting it (ReadProperty
  // did) asks for the first chunk, an empty chunk ends the transfer.
  const uint32_t hint = xcb::ValueAt<uint32_t>(out, 0);
  out = QByteArray();
  out.reserve(std::max<qsizetype>(std::min<qsizetype>(std::max<qsizetype>(hint, kIncrReserve), room), 0));
  for (;;) {
    TEvent chunkEvent;
    waited = Wait(
        [&](const xcb_generic_event_t* e) {
          if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
          const auto* note = reinterpret_cast<const xcb_property_notify_event_t*>(e);
          return note->window == Window && note->atom == property && note->state == XCB_PROPERTY_NEW_VALUE;
        },
        budget.WaitEnd(NowMs()), job, chunkEvent);
    if (waited != TFetch::Ok) {
      out = QByteArray();
      return waited == TFetch::Stalled && overTime() ? TFetch::OverTime : waited;
    }
    // Each chunk goes straight onto what came before: no copy of it, no
    // allocation per chunk.
    const qsizetype before = out.size();
    xcb_atom_t chunkType = XCB_NONE;
    if (!ReadProperty(property, budget.MaxBytes() - budget.ReceivedBytes(), out, chunkType, unit, tooLarge)) {
      out = QByteArray();
      return tooLarge ? TFetch::OverSize : TFetch::Refused;
    }
    const qsizetype chunk = out.size() - before;
    if (chunk == 0) break;
    budget.Received(chunk);
    if (budget.OverSize() || out.size() > std::numeric_limits<int32_t>::max()) {
      out = QByteArray();
      return TFetch::OverSize;
    }
    type = chunkType;
  }
  return TFetch::Ok;
}

// Reads the whole property from our window, appending it to out, and
// deletes it. The last read deletes it in the same request: an INCR owner
// learns at once that it may send the next chunk, and no later delete of
// ours can take that chunk away.
bool TX11SnapshotReader::TState::ReadProperty(xcb_atom_t property, int64_t room, QByteArray& out, xcb_atom_t& type,
                                               uint8_t& unit, bool& tooLarge) {
  tooLarge = false;
  uint32_t offset = 0;
  for (;;) {
    TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        Conn, xcb_get_property(Conn, 1, Window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, kReadLongs), nullptr));
    if (!reply) return false;
    type = reply->type;
    unit = reply->format;
    const int length = xcb_get_property_value_length(reply.get());
    if (offset == 0) {
      const uint64_t total = uint64_t(length) + reply->bytes_after;
      if (total > uint64_t(std::numeric_limits<int32_t>::max()) || int64_t(total) > room) {
        tooLarge = true;
        if (reply->bytes_after != 0) xcb_delete_property(Conn, Window, property);
        xcb_flush(Conn);
        return false;
      }
      if (out.capacity() - out.size() < qsizetype(total)) out.reserve(out.size() + qsizetype(total));
    }
    out.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    if (reply->bytes_after == 0) break;
    offset += uint32_t(length) / 4;
  }
  xcb_flush(Conn);
  return true;
}
