#include "platform/wayland/WaylandClipboard.h"

#include "platform/ClipboardReadCap.h"
#include "platform/ClipboardTargets.h"
#include "platform/IClipboardOwners.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <thread>

#include "platform/wayland/PipeReader.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandFormats.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

// A paster that takes nothing for this long is given up.
constexpr int kServeIdleMs = 10000;

class TWaylandClipboard;

// One reading under way off the GUI thread.
struct TReadJob {
  std::atomic<bool> Cancel{false};
  std::atomic<bool> Finished{false};
};

struct TServe {
  int Fd;
  QByteArray Data;
  qsizetype Done = 0;
  std::unique_ptr<QSocketNotifier> Notifier;
  QElapsedTimer Idle;
};

class TWaylandClipboard final : public IClipboardService, public IClipboardOwners {
public:
  explicit TWaylandClipboard(std::shared_ptr<TWaylandConnection> link);
  ~TWaylandClipboard() override;
  bool Init();

  // Data-control names no owner: only whether the selection is our own set
  // or was cleared (its client ended) is known.
  TClipboardChangeOwner OwnerOfChange(uint32_t) override {
    TClipboardChangeOwner owner;
    owner.Own = FCurrentIsOwn;
    owner.Gone = !FCurrent;
    return owner;
  }
  TProgramIdentity FocusedProgram() override { return {}; }
  bool StartKeeping(std::function<bool(const TProgramIdentity&)>, std::function<void(TClipboardSnapshot)>) override {
    return false;
  }
  void StopKeeping() override {}

  void SetChangeHandler(std::function<void()> handler) override { FHandler = std::move(handler); }
  bool StartMonitoring() override;
  void StopMonitoring() override { FMonitoring = false; }
  QByteArray GetFormatName(uint32_t format) override { return FTable.ReportedName(format); }
  uint32_t RegisterFormat(const QByteArray& name) override { return FTable.Id(name); }
  bool Offer(const TClipboardSnapshot& snapshot) override;
  void ReadAsync(std::function<void(TClipboardSnapshot)> done) override;
  void CancelRead() override;
  bool CopyPrimaryToClipboard() override;
  bool ServeAlsoAsPrimary() override;

  // Protocol callbacks.
  void OnDataOffer(zwlr_data_control_offer_v1* offer);
  void OnOfferMime(zwlr_data_control_offer_v1* offer, const char* mime);
  void OnSelection(zwlr_data_control_offer_v1* offer);
  void OnPrimary(zwlr_data_control_offer_v1* offer);
  void OnFinished();
  void OnSend(zwlr_data_control_source_v1* source, const char* mime, int fd);
  void OnCancelled(zwlr_data_control_source_v1* source);

private:
  bool Publish();
  // The primary selection needs data-control version 2.
  bool HasPrimary() const;
  void DropPrimarySource();
  // Asks offer for each type it offers and reads them all on a thread of
  // its own; done gets the result on the GUI thread unless job was
  // cancelled. keepEnded: an incomplete reading still keeps the types that
  // arrived whole.
  void ReadOffer(zwlr_data_control_offer_v1* offer, std::shared_ptr<TReadJob> job,
                 std::function<void(TClipboardSnapshot)> done, bool keepEnded);
  void WriteMore(TServe* serve);
  void EndServe(TServe* serve);

  std::shared_ptr<TWaylandConnection> FLink;
  zwlr_data_control_device_v1* FDevice = nullptr;
  TWaylandFormatTable FTable;
  std::function<void()> FHandler;
  bool FMonitoring = false;
  bool FJoined = false;

  std::map<zwlr_data_control_offer_v1*, QList<QByteArray>> FOffers;
  zwlr_data_control_offer_v1* FCurrent = nullptr;
  // Set while the selection is the set we serve ourselves: reading it then
  // must not wait on the pipe that only this thread would fill.
  bool FCurrentIsOwn = false;
  int FExpectOwn = 0;

  QList<QPair<QByteArray, QByteArray>> FNew;
  zwlr_data_control_source_v1* FSource = nullptr;
  QList<QPair<QByteArray, QByteArray>> FServed;  // MIME name, bytes
  std::map<TServe*, std::unique_ptr<TServe>> FServes;
  // The primary selection as the compositor last told it, and our source
  // serving FServed there too (none: PRIMARY is not ours).
  zwlr_data_control_offer_v1* FPrimary = nullptr;
  zwlr_data_control_source_v1* FPrimarySource = nullptr;

  QObject FContext;
  std::shared_ptr<TReadJob> FJob;
  std::vector<std::pair<std::shared_ptr<TReadJob>, std::thread>> FReaders;
};

// Plain C listeners forwarding to the object.
void DeviceDataOffer(void* d, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* o) {
  static_cast<TWaylandClipboard*>(d)->OnDataOffer(o);
}
void DeviceSelection(void* d, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* o) {
  static_cast<TWaylandClipboard*>(d)->OnSelection(o);
}
void DeviceFinished(void* d, zwlr_data_control_device_v1*) { static_cast<TWaylandClipboard*>(d)->OnFinished(); }
void DevicePrimary(void* d, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* o) {
  static_cast<TWaylandClipboard*>(d)->OnPrimary(o);
}
const zwlr_data_control_device_v1_listener DeviceListener = {DeviceDataOffer, DeviceSelection, DeviceFinished,
                                                             DevicePrimary};

void OfferMime(void* d, zwlr_data_control_offer_v1* o, const char* mime) {
  static_cast<TWaylandClipboard*>(d)->OnOfferMime(o, mime);
}
const zwlr_data_control_offer_v1_listener OfferListener = {OfferMime};

void SourceSend(void* d, zwlr_data_control_source_v1* s, const char* mime, int32_t fd) {
  static_cast<TWaylandClipboard*>(d)->OnSend(s, mime, fd);
}
void SourceCancelled(void* d, zwlr_data_control_source_v1* s) { static_cast<TWaylandClipboard*>(d)->OnCancelled(s); }
const zwlr_data_control_source_v1_listener SourceListener = {SourceSend, SourceCancelled};

TWaylandClipboard::TWaylandClipboard(std::shared_ptr<TWaylandConnection> link) : FLink(std::move(link)) {}

TWaylandClipboard::~TWaylandClipboard() {
  // Readers see the cancel within a fraction of a second; none outlives us.
  CancelRead();
  for (auto& [job, thread] : FReaders) thread.join();
  for (auto& [key, serve] : FServes) close(serve->Fd);
  FServes.clear();
  for (auto& [offer, mimes] : FOffers) zwlr_data_control_offer_v1_destroy(offer);
  if (FSource) zwlr_data_control_source_v1_destroy(FSource);
  if (FPrimarySource) zwlr_data_control_source_v1_destroy(FPrimarySource);
  if (FDevice) zwlr_data_control_device_v1_destroy(FDevice);
  FLink->Flush();
}

bool TWaylandClipboard::Init() {
  if (!FLink->DataControl() || !FLink->Seat()) return false;
  FDevice = zwlr_data_control_manager_v1_get_data_device(FLink->DataControl(), FLink->Seat());
  zwlr_data_control_device_v1_add_listener(FDevice, &DeviceListener, this);
  // The first selection event tells the state at joining, which is no change.
  FLink->Roundtrip();
  FJoined = true;
  return true;
}

void TWaylandClipboard::OnDataOffer(zwlr_data_control_offer_v1* offer) {
  FOffers[offer] = {};
  zwlr_data_control_offer_v1_add_listener(offer, &OfferListener, this);
}

void TWaylandClipboard::OnOfferMime(zwlr_data_control_offer_v1* offer, const char* mime) {
  auto it = FOffers.find(offer);
  if (it == FOffers.end()) return;
  const QByteArray name(mime);
  if (it->second.size() < kMaxCapturedTargets || IsDescribingTarget(name)) it->second.append(name);
}

void TWaylandClipboard::OnSelection(zwlr_data_control_offer_v1* offer) {
  if (FCurrent && FCurrent != offer) {
    zwlr_data_control_offer_v1_destroy(FCurrent);
    FOffers.erase(FCurrent);
  }
  FCurrent = offer;
  FCurrentIsOwn = FExpectOwn > 0 && FSource;
  if (FExpectOwn > 0) --FExpectOwn;
  if (!FJoined || !FMonitoring) return;
  // Handlers run from the event loop, never inside the dispatch of an event.
  QMetaObject::invokeMethod(FLink->Context(), [this] {
    if (FMonitoring && FHandler) FHandler();
  }, Qt::QueuedConnection);
}

// Only version 2 devices get this. The offer is kept until the next one;
// reading it is left to CopyPrimaryToClipboard.
void TWaylandClipboard::OnPrimary(zwlr_data_control_offer_v1* offer) {
  if (FPrimary && FPrimary != offer && FPrimary != FCurrent) {
    zwlr_data_control_offer_v1_destroy(FPrimary);
    FOffers.erase(FPrimary);
  }
  FPrimary = offer;
}

void TWaylandClipboard::OnFinished() {
  // The compositor took the device away (seat gone): nothing more is seen.
  if (FDevice) zwlr_data_control_device_v1_destroy(FDevice);
  FDevice = nullptr;
}

bool TWaylandClipboard::HasPrimary() const {
  return FDevice &&
         zwlr_data_control_device_v1_get_version(FDevice) >= ZWLR_DATA_CONTROL_DEVICE_V1_PRIMARY_SELECTION_SINCE_VERSION;
}

bool TWaylandClipboard::StartMonitoring() {
  if (!FDevice) return false;
  FMonitoring = true;
  return true;
}

bool TWaylandClipboard::Offer(const TClipboardSnapshot& snapshot) {
  FNew.clear();
  for (const TClipboardItem& item : snapshot.Items) {
    // A block made on request is made now: the compositor asks for no
    // format that is not on offer already.
    const QByteArray data = item.Data ? *item.Data : item.Make ? item.Make() : QByteArray();
    if (!item.Data && data.isEmpty()) continue;
    const QByteArray mime = FTable.Name(item.Format);
    if (!mime.isEmpty()) FNew.append({mime, data});
  }
  return Publish();
}

bool TWaylandClipboard::Publish() {
  if (!FDevice) return false;
  if (FSource) zwlr_data_control_source_v1_destroy(FSource);
  DropPrimarySource();  // it served the set before this one
  FServed = std::move(FNew);
  FNew.clear();
  FSource = zwlr_data_control_manager_v1_create_data_source(FLink->DataControl());
  zwlr_data_control_source_v1_add_listener(FSource, &SourceListener, this);
  QList<QByteArray> names;
  for (const auto& [mime, data] : FServed) names.append(mime);
  for (const TOffer& o : OffersOf(names)) zwlr_data_control_source_v1_offer(FSource, o.Mime.constData());
  zwlr_data_control_device_v1_set_selection(FDevice, FSource);
  ++FExpectOwn;
  FLink->Flush();
  return true;
}

void TWaylandClipboard::OnSend(zwlr_data_control_source_v1* source, const char* mime, int fd) {
  // Both our sources serve the one set.
  if (!source || (source != FSource && source != FPrimarySource)) { close(fd); return; }
  QList<QByteArray> names;
  for (const auto& [m, data] : FServed) names.append(m);
  const QByteArray wanted(mime);
  std::optional<QByteArray> data;
  for (const TOffer& o : OffersOf(names))
    if (o.Mime == wanted)
      data = RestoreTargetBytes({o.Mime, o.Source, o.Encoding}, FServed[o.Source].first, FServed[o.Source].second);
  if (!data) { close(fd); return; }
  // The reader may hand us a non-blocking pipe; we never block on it either.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto serve = std::make_unique<TServe>();
  serve->Fd = fd;
  serve->Data = *data;  // shared, not copied, unless converted
  serve->Idle.start();
  TServe* raw = serve.get();
  FServes[raw] = std::move(serve);
  WriteMore(raw);
}

void TWaylandClipboard::WriteMore(TServe* serve) {
  while (serve->Done < serve->Data.size()) {
    const ssize_t n = write(serve->Fd, serve->Data.constData() + serve->Done,
                            static_cast<size_t>(serve->Data.size() - serve->Done));
    if (n > 0) {
      serve->Done += n;
      serve->Idle.restart();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && serve->Idle.elapsed() < kServeIdleMs) {
      if (!serve->Notifier) {
        serve->Notifier.reset(new QSocketNotifier(serve->Fd, QSocketNotifier::Write));
        QObject::connect(serve->Notifier.get(), &QSocketNotifier::activated, FLink->Context(),
                         [this, serve] { WriteMore(serve); });
      }
      return;
    }
    break;  // the reader went away or stopped reading
  }
  EndServe(serve);
}

void TWaylandClipboard::EndServe(TServe* serve) {
  if (serve->Notifier) serve->Notifier->setEnabled(false);
  close(serve->Fd);
  // Not freed inside its own notifier's signal.
  auto it = FServes.find(serve);
  if (it == FServes.end()) return;
  TServe* owned = it->second.release();
  FServes.erase(it);
  QMetaObject::invokeMethod(FLink->Context(), [owned] { delete owned; }, Qt::QueuedConnection);
}

void TWaylandClipboard::OnCancelled(zwlr_data_control_source_v1* source) {
  zwlr_data_control_source_v1_destroy(source);
  if (source == FPrimarySource) FPrimarySource = nullptr;
  if (source == FSource) {
    FSource = nullptr;
    FCurrentIsOwn = false;
    DropPrimarySource();
  }
}

void TWaylandClipboard::CancelRead() {
  if (FJob) FJob->Cancel = true;
  FJob.reset();
}

void TWaylandClipboard::ReadAsync(std::function<void(TClipboardSnapshot)> done) {
  CancelRead();
  auto job = std::make_shared<TReadJob>();
  FJob = job;
  auto deliver = [this, job, done = std::move(done)](TClipboardSnapshot snapshot) {
    // Runs on the GUI thread; a cancelled job never touches this object,
    // which may be gone by then.
    if (job->Cancel) return;
    FJob.reset();
    if (done) done(std::move(snapshot));
  };
  if (FCurrentIsOwn || !FCurrent) {
    TClipboardSnapshot snapshot;
    if (FCurrentIsOwn) {
      for (const auto& [mime, data] : FServed) {
        TClipboardItem item;
        item.Format = FTable.Id(mime);
        item.Name = FTable.ReportedName(item.Format);
        item.Data = data;
        snapshot.Items.push_back(std::move(item));
      }
    }
    QMetaObject::invokeMethod(&FContext, [deliver, snapshot] { deliver(snapshot); }, Qt::QueuedConnection);
    return;
  }
  ReadOffer(FCurrent, job, deliver, false);
}

// Every type is asked for at once and read as the owner fills the pipes.
void TWaylandClipboard::ReadOffer(zwlr_data_control_offer_v1* offer, std::shared_ptr<TReadJob> job,
                                  std::function<void(TClipboardSnapshot)> done, bool keepEnded) {
  for (auto it = FReaders.begin(); it != FReaders.end();) {
    if (it->first->Finished) {
      it->second.join();
      it = FReaders.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<TPipeRead> reads;
  std::vector<TClipboardItem> items;
  for (const QByteArray& mime : FOffers[offer]) {
    TClipboardItem item;
    item.Format = FTable.Id(mime);
    item.Name = FTable.ReportedName(item.Format);
    bool seen = false;
    for (const TClipboardItem& i : items) seen = seen || i.Format == item.Format;
    int fds[2];
    // Requests of the X selection protocol and side-effect targets are no data to keep.
    if (IsSelectionProtocolTarget(mime) || IsSideEffectTarget(mime)) continue;
    if (!item.Format || seen || pipe2(fds, O_CLOEXEC) != 0) continue;
    zwlr_data_control_offer_v1_receive(offer, mime.constData(), fds[1]);
    close(fds[1]);
    TPipeRead read;
    read.Fd = fds[0];
    reads.push_back(std::move(read));
    items.push_back(std::move(item));
  }
  FLink->Flush();
  std::thread reader([job, reads = std::move(reads), items = std::move(items), done, keepEnded]() mutable {
    TClipboardSnapshot snapshot;
    TReadLimits limits;
    limits.CapBytes = std::min<qint64>(limits.CapBytes, ClipboardReadCap());
    snapshot.Complete = ReadPipes(reads, limits, job->Cancel, &snapshot.TooLarge);
    for (size_t i = 0; i < items.size(); ++i) {
      if (snapshot.Complete || (keepEnded && reads[i].Ended)) items[i].Data = std::move(reads[i].Data);
      snapshot.Items.push_back(std::move(items[i]));
    }
    if (!job->Cancel)
      QMetaObject::invokeMethod(QCoreApplication::instance(), [done, snapshot = std::move(snapshot)]() mutable {
        done(std::move(snapshot));
      }, Qt::QueuedConnection);
    job->Finished = true;
  });
  FReaders.emplace_back(job, std::move(reader));
}

// --- PRIMARY -----------------------------------------------------------------------

// PRIMARY is read like the clipboard, off the GUI thread and within the same
// limits; what it held is then published as the CLIPBOARD set, whose change
// the armed capture takes. Our own primary set is read through its pipes
// too: this thread serves it meanwhile.
bool TWaylandClipboard::CopyPrimaryToClipboard() {
  if (!HasPrimary()) return false;
  FLink->Flush();
  const auto offered = FOffers.find(FPrimary);
  if (!FPrimary || offered == FOffers.end() || offered->second.isEmpty()) return false;
  CancelRead();
  auto job = std::make_shared<TReadJob>();
  FJob = job;
  ReadOffer(FPrimary, job, [this, job](TClipboardSnapshot snapshot) {
    if (job->Cancel) return;  // this object may be gone by then
    FJob.reset();
    // What an owner that stopped answering did hand over whole is still its
    // selection.
    const bool any = std::any_of(snapshot.Items.begin(), snapshot.Items.end(), [](const TClipboardItem& item) { return item.Data.has_value(); });
    if (!any) return;
    Offer(snapshot);
  }, true);
  return true;
}

bool TWaylandClipboard::ServeAlsoAsPrimary() {
  FLink->Flush();  // a cancel of our CLIPBOARD set may be waiting
  if (!HasPrimary() || !FSource) return false;
  if (FPrimarySource) return true;
  FPrimarySource = zwlr_data_control_manager_v1_create_data_source(FLink->DataControl());
  zwlr_data_control_source_v1_add_listener(FPrimarySource, &SourceListener, this);
  QList<QByteArray> names;
  for (const auto& [mime, data] : FServed) names.append(mime);
  for (const TOffer& o : OffersOf(names)) zwlr_data_control_source_v1_offer(FPrimarySource, o.Mime.constData());
  zwlr_data_control_device_v1_set_primary_selection(FDevice, FPrimarySource);
  // The paste key follows at once: the compositor has taken the selection
  // (and handed it on to XWayland) before it sees the key.
  FLink->Roundtrip();
  return FPrimarySource != nullptr;
}

// PRIMARY serves the CLIPBOARD set: without it, PRIMARY is given up (the
// compositor clears a selection whose source goes) rather than left claiming
// a set that is no longer the clip's.
void TWaylandClipboard::DropPrimarySource() {
  if (!FPrimarySource) return;
  zwlr_data_control_source_v1_destroy(FPrimarySource);
  FPrimarySource = nullptr;
}

}  // namespace

std::shared_ptr<IClipboardService> CreateWaylandClipboardService(std::shared_ptr<TWaylandConnection> link) {
  if (!link) return nullptr;
  auto c = std::make_shared<TWaylandClipboard>(std::move(link));
  if (!c->Init()) return nullptr;
  return c;
}
