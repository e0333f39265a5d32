#include "cliplist/ClipSync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include "clipboard/ContentSnapshot.h"
#include "clipboard/umgrGlobalHotKey.h"
#include "diag/OperationLog.h"
#include "platform/IClipboardService.h"
#include "platform/Platform.h"
#include "platform/posix/AtomicFile.h"
#include "platform/toolkit/ShortCut.h"
#include "store/SyncReplica.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"

// The folder's side, on the sync thread: reads, checks and writes files; the
// history is never touched here.
class TSyncWorker : public QObject {
public:
  TSyncWorker(TClipSync* gui, uint64_t run) : FGui(gui), FRun(run) {}

  void Open(const QString& root, const TSyncDeviceId& self) {
    FReplica = std::make_unique<TSyncReplica>(TSyncFolder(root, self));
    QString error;
    if (!FReplica->Folder().MakeOwnFolder(&error)) FReplica->Problem(self.Hex(), error);
    FWatcher = new QFileSystemWatcher(this);
    FSettle = new QTimer(this);
    FSettle->setSingleShot(true);
    FSettle->setInterval(TClipSync::kSettleMs);
    FRescan = new QTimer(this);
    FRescan->setInterval(TClipSync::kRescanMs);
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { FSettle->start(); });
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, [this] { FSettle->start(); });
    connect(FSettle, &QTimer::timeout, this, [this] { Scan(false); });
    connect(FRescan, &QTimer::timeout, this, [this] { Scan(false); });
    FRescan->start();
    Scan(true);
  }

  // Each event whose content file is named gets that file as its payload;
  // one whose file is gone (the clip deleted meanwhile) is not published.
  void Publish(uint64_t job, std::vector<TSyncEvent> events, const std::vector<QString>& files,
               const std::vector<TMoveAnchor>& anchors) {
    std::vector<TSyncEvent> ready;
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].Kind == TSyncEventKind::Move) events[i].Position = PositionBetween(anchors[i]);
      if (!files[i].isEmpty()) {
        QFile file(files[i]);
        if (!file.open(QIODevice::ReadOnly) || static_cast<uint64_t>(file.size()) > kSyncMaxPayloadSize) continue;
        const QByteArray bytes = file.readAll();
        QString error;
        const std::optional<TSyncPayload> payload = FReplica->Folder().WritePayload(bytes, &error);
        if (!payload) {
          FReplica->Problem(FReplica->Self().Hex(), error);
          continue;
        }
        events[i].Payloads = {*payload};
      }
      ready.push_back(std::move(events[i]));
    }
    QString error;
    if (!FReplica->Publish(std::move(ready), &error)) FReplica->Problem(FReplica->Self().Hex() + QStringLiteral("/events"), error);
    FJob = job;
    Emit(true);
  }

  void SaveLinks(const QString& path, const QByteArray& bytes) { WriteFileAtomic(path, bytes); }

  void Scan(bool force) {
    const bool changed = FReplica->Scan();
    Watch();
    Emit(force || changed);
  }

private:
  // A place between the anchors' places as the list has them now; after
  // the last clip (no anchor after it, or one not in the list) the end:
  // the place of the move's own stamp.
  QByteArray PositionBetween(const TMoveAnchor& anchor) const {
    const TSyncModel& model = FReplica->Model();
    const TSyncClip* after = anchor.After ? model.Find(*anchor.After) : nullptr;
    if (!after) return {};
    const TSyncClip* before = anchor.Before ? model.Find(*anchor.Before) : nullptr;
    if (before && before->Position < after->Position) return SyncPositionBetween(before->Position, after->Position);
    return SyncPositionBetween({}, after->Position);
  }

  void Watch() {
    QStringList paths{FReplica->Folder().Root()};
    for (const TSyncDeviceId& d : FReplica->Folder().Devices())
      paths << QDir(FReplica->Folder().Root()).filePath(d.Hex());
    const QStringList watched = FWatcher->directories();
    for (const QString& p : paths)
      if (!watched.contains(p)) FWatcher->addPath(p);
  }

  // Hands the list to the GUI thread, with the bytes of every clip whose
  // content it has not been given yet. A payload still on its way is looked
  // for again at the next scan.
  void Emit(bool force) {
    auto view = std::make_shared<TSyncView>();
    const TSyncModel& model = FReplica->Model();
    for (const TSyncClip* clip : model.Clips()) {
      view->Clips.push_back(*clip);
      if (clip->PayloadDevice == FReplica->Self()) continue;
      auto delivered = FDelivered.find(clip->Key);
      if (delivered != FDelivered.end() && delivered->second == clip->ContentVersion) continue;
      const QString file = clip->PayloadDevice.Hex() + QLatin1Char('/') +
                           (clip->Payloads.empty() ? QString() : clip->Payloads[0].FileName());
      QByteArray bytes;
      QString problem;
      const TSyncFileState state = clip->Payloads.empty()
                                       ? TSyncFileState::Bad
                                       : FReplica->Folder().ReadPayload(clip->PayloadDevice, clip->Payloads[0], &bytes, &problem);
      if (state == TSyncFileState::Missing) continue;
      FDelivered[clip->Key] = clip->ContentVersion;
      // The bytes must be a content file before anything of them is used.
      bool good = state == TSyncFileState::Ok;
      if (good && !ReadContentSnapshot(bytes, [](const QByteArray&) { return 1000u; }, &problem)) good = false;
      if (!good) {
        FReplica->Problem(file, problem.isEmpty() ? QStringLiteral("no payload") : problem);
        continue;
      }
      view->Payloads.emplace(clip->Key, std::move(bytes));
      force = true;
    }
    view->Problems = FReplica->TakeProblems();
    if (!force && view->Problems.empty()) return;
    view->Deleted = model.DeletedKeys();
    for (const TSyncDeviceId& d : FReplica->Folder().Devices()) view->Names[d] = model.DeviceName(d);
    view->PublishedUpTo = FJob;
    view->LastOwnNumber = FReplica->LastNumber();
    view->Run = FRun;
    TClipSync* gui = FGui;
    QMetaObject::invokeMethod(gui, [gui, view] { gui->Apply(view); }, Qt::QueuedConnection);
  }

  TClipSync* FGui;
  uint64_t FRun;
  std::unique_ptr<TSyncReplica> FReplica;
  QFileSystemWatcher* FWatcher = nullptr;
  QTimer* FSettle = nullptr;
  QTimer* FRescan = nullptr;
  uint64_t FJob = 0;
  std::map<TSyncClipKey, TSyncVersion> FDelivered;  // content handed over (or found bad)
};

namespace {
const char* const kLinksFile = "sync-clips";

// A shortcut another machine may give a clip here: never a key people type
// with on its own (it would be taken from every program), never the
// clipboard's own keys.
bool AllowedArriving(int32_t value) {
  if (value <= 0 || value > 0xFFFF) return false;
  if (value == 0x4043 || value == 0x4058 || value == 0x4056) return false;  // Ctrl+C, Ctrl+X, Ctrl+V
  const bool ctrlOrAlt = (value & 0xC000) != 0;
  return ctrlOrAlt || !IsTypingKey(static_cast<uint8_t>(value & 0xFF));
}
}  // namespace

TClipSync::TClipSync(TClipHistory& history, QString dataFolder, QObject* parent)
    : QObject(parent), FHistory(history), FDataFolder(std::move(dataFolder)) {
  // A silent capture is none of the user's here: a clip that arrived (or a
  // failed capture that changed nothing).
  connect(&FHistory, &TClipHistory::ClipCaptured, this, [this](TClipId id, bool silent) {
    if (!silent) ClipCaptured(id);
  });
  connect(&FHistory, &TClipHistory::ClipsRemoving, this, &TClipSync::ClipsRemoving);
  connect(&FHistory, &TClipHistory::ClipMoved, this, [this](TClipId id, int, int to) { ClipMoved(id, to); });
  connect(&FHistory, &TClipHistory::ClipChanged, this, &TClipSync::ClipChanged);
  connect(&FHistory, &TClipHistory::ClipsRestored, this, &TClipSync::ClipsRestored);
}

TClipSync::~TClipSync() { Stop(); }

void TClipSync::Stop() {
  if (FThread) {
    FThread->quit();
    FThread->wait();
    delete FThread;  // the worker went with the thread's end
    FThread = nullptr;
    FWorker = nullptr;
  }
  FLinks.clear();
  FByKey.clear();
  FGone.clear();
  FPositions.clear();
  FUnmatched.clear();
  FPayloads.clear();
  FLatest.reset();
  FIncoming.clear();
  FKept.clear();
  FLoaded = false;
}

void TClipSync::SetFolder(const QString& folder) {
  if (folder == FFolder && FThread) return;
  Stop();
  FFolder = folder;
  if (folder.isEmpty()) return;
  const std::optional<TSyncDeviceId> self = LoadOrCreateSyncDevice(FDataFolder);
  if (!self) {
    WriteLog(2, -70, QCoreApplication::translate("ClipSync", "동기화를 시작하지 못했습니다: 이 컴퓨터의 이름을 데이터 폴더에 쓸 수 없습니다."));
    return;
  }
  FSelf = *self;
  QFile file(QDir(FDataFolder).filePath(QLatin1String(kLinksFile)));
  if (file.open(QIODevice::ReadOnly) && file.size() < (64 << 20))
    if (std::optional<TSyncLinks> links = DecodeSyncLinks(file.readAll()); links && links->Folder == folder && links->Device == FSelf)
      FUnmatched = std::move(links->Links);
  FThread = new QThread;
  FWorker = new TSyncWorker(this, ++FRun);
  FWorker->moveToThread(FThread);
  connect(FThread, &QThread::finished, FWorker, &QObject::deleteLater);
  FThread->start();
  TSyncWorker* worker = FWorker;
  const TSyncDeviceId id = FSelf;
  QMetaObject::invokeMethod(worker, [worker, folder, id] { worker->Open(folder, id); }, Qt::QueuedConnection);
}

QString TClipSync::OriginOf(TClipId id) const {
  auto it = FLinks.find(id);
  if (it == FLinks.end() || it->second.Link.Key.Device == FSelf) return {};
  auto name = FNames.find(it->second.Link.Key.Device);
  return name != FNames.end() && !name->second.isEmpty() ? name->second : it->second.Link.Key.Device.Hex().left(8);
}

TClipSync::TLinked* TClipSync::LinkOf(TClipId id) {
  auto it = FLinks.find(id);
  return it == FLinks.end() ? nullptr : &it->second;
}

TClipSync::TLinked* TClipSync::LinkOf(const TSyncClipKey& key) {
  auto it = FByKey.find(key);
  return it == FByKey.end() ? nullptr : LinkOf(it->second);
}

void TClipSync::Link(TClipId id, const TSyncLink& link) {
  TLinked& l = FLinks[id];
  l.Id = id;
  l.Link = link;
  FByKey[link.Key] = id;
  if (const TPvClipListRec* clip = FHistory.Find(id)) l.Local = clip->ShortCuts;
}

void TClipSync::Unlink(TClipId id) {
  auto it = FLinks.find(id);
  if (it == FLinks.end()) return;
  FByKey.erase(it->second.Link.Key);
  FLinks.erase(it);
}

void TClipSync::SaveLinks() {
  if (!FWorker) return;
  TSyncLinks links;
  links.Folder = FFolder;
  links.Device = FSelf;
  for (int p = 0; p < FHistory.Count(); ++p)  // in list order: easier to read
    if (const TLinked* l = LinkOf(FHistory.At(p)->Id)) {
      TSyncLink link = l->Link;
      link.FileLeaf = QFileInfo(FHistory.At(p)->FileName).fileName();
      links.Links.push_back(link);
    }
  // Links of clips not found yet (a first list still to come) stay.
  links.Links.insert(links.Links.end(), FUnmatched.begin(), FUnmatched.end());
  const QByteArray bytes = EncodeSyncLinks(links);
  const QString path = QDir(FDataFolder).filePath(QLatin1String(kLinksFile));
  TSyncWorker* worker = FWorker;
  QMetaObject::invokeMethod(worker, [worker, path, bytes] { worker->SaveLinks(path, bytes); }, Qt::QueuedConnection);
}

void TClipSync::PublishEvents(std::vector<TSyncEvent> events, std::vector<QString> files,
                              std::vector<TMoveAnchor> anchors) {
  if (!FWorker || events.empty()) return;
  files.resize(events.size());
  anchors.resize(events.size());
  // The links name the new keys before the events are written: a crash in
  // between publishes the same clips again under the same keys.
  SaveLinks();
  const uint64_t job = ++FLastJob;
  TSyncWorker* worker = FWorker;
  QMetaObject::invokeMethod(
      worker,
      [worker, job, events = std::move(events), files = std::move(files), anchors = std::move(anchors)]() mutable {
        worker->Publish(job, std::move(events), files, anchors);
      },
      Qt::QueuedConnection);
}

TSyncEvent TClipSync::AddEventOf(const TPvClipListRec& clip, const TSyncClipKey& key) const {
  TSyncEvent e;
  e.Kind = TSyncEventKind::Add;
  e.Clip = key;
  e.ClipType = clip.ClipType;
  e.Text = clip.Content;
  e.ShortCutMask = 7;
  for (size_t i = 0; i < 3; ++i) e.ShortCuts[i] = clip.ShortCuts[i] > 0 && clip.ShortCuts[i] <= 0xFFFF ? clip.ShortCuts[i] : 0;
  return e;
}

void TClipSync::ClipCaptured(TClipId id) {
  if (FApplying || !FLoaded) return;
  const TPvClipListRec* clip = FHistory.Find(id);
  if (!clip) return;
  std::vector<TSyncEvent> events;
  if (TLinked* l = LinkOf(id)) {
    TSyncEvent e;
    e.Kind = TSyncEventKind::Content;
    e.Clip = l->Link.Key;
    e.ClipType = clip->ClipType;
    e.Text = clip->Content;
    events.push_back(e);
  } else {
    TSyncLink link;
    link.Key = {FSelf, ++FLastNumber};
    Link(id, link);
    FLinks[id].Link.ShortCuts = AddEventOf(*clip, link.Key).ShortCuts;
    events.push_back(AddEventOf(*clip, link.Key));
  }
  PublishEvents(std::move(events), {clip->FileName});
}

// An undone delete: the deletion went everywhere and stays, so the clips
// come back as new ones, each at its place again.
void TClipSync::ClipsRestored(const QList<TClipId>& ids) {
  if (FApplying || !FLoaded) return;
  std::vector<TSyncEvent> events;
  std::vector<QString> files;
  std::vector<TMoveAnchor> anchors;
  for (TClipId id : ids) {
    const TPvClipListRec* clip = FHistory.Find(id);
    if (!clip || LinkOf(id)) continue;
    TSyncLink link;
    link.Key = {FSelf, ++FLastNumber};
    Link(id, link);
    TSyncEvent add = AddEventOf(*clip, link.Key);
    FLinks[id].Link.ShortCuts = add.ShortCuts;
    events.push_back(add);
    files.push_back(clip->FileName);
    anchors.push_back({});
  }
  // Placed once all are added, so that each may sit beside another.
  for (TClipId id : ids) {
    const TLinked* l = LinkOf(id);
    const int at = FHistory.PositionOf(id);
    if (!l || at < 0) continue;
    TSyncEvent move;
    move.Kind = TSyncEventKind::Move;
    move.Clip = l->Link.Key;
    events.push_back(move);
    files.push_back(QString());
    anchors.push_back(AnchorAt(at));
  }
  PublishEvents(std::move(events), std::move(files), std::move(anchors));
}

TMoveAnchor TClipSync::AnchorAt(int to) const {
  TMoveAnchor anchor;
  auto keyAt = [this](int position) -> std::optional<TSyncClipKey> {
    const TPvClipListRec* clip = FHistory.At(position);
    auto it = clip ? FLinks.find(clip->Id) : FLinks.end();
    return it != FLinks.end() ? std::optional<TSyncClipKey>(it->second.Link.Key) : std::nullopt;
  };
  for (int p = to - 1; p >= 0 && !anchor.Before; --p) anchor.Before = keyAt(p);
  for (int p = to + 1; p < FHistory.Count() && !anchor.After; ++p) anchor.After = keyAt(p);
  return anchor;
}

void TClipSync::ClipsRemoving(const QList<TClipId>& ids) {
  if (FApplying || !FLoaded) return;
  std::vector<TSyncEvent> events;
  for (TClipId id : ids) {
    TLinked* l = LinkOf(id);
    if (!l) continue;
    TSyncEvent e;
    e.Kind = TSyncEventKind::Delete;
    e.Clip = l->Link.Key;
    events.push_back(e);
    FGone.insert(l->Link.Key);
    Unlink(id);
  }
  PublishEvents(std::move(events), {});
}

void TClipSync::ClipMoved(TClipId id, int to) {
  if (FApplying || !FLoaded) return;
  TLinked* l = LinkOf(id);
  if (!l) return;
  TSyncEvent e;
  e.Kind = TSyncEventKind::Move;
  e.Clip = l->Link.Key;
  // Between the nearest synced neighbours; none after it: the end.
  const TMoveAnchor anchor = AnchorAt(to);
  PublishEvents({e}, {}, {anchor});
}

void TClipSync::ClipChanged(TClipId id) {
  if (FApplying || !FLoaded) return;
  TLinked* l = LinkOf(id);
  const TPvClipListRec* clip = FHistory.Find(id);
  if (!l || !clip) return;
  TSyncEvent e;
  e.Kind = TSyncEventKind::ShortCuts;
  e.Clip = l->Link.Key;
  for (size_t i = 0; i < 3; ++i) {
    if (clip->ShortCuts[i] == l->Local[i]) continue;
    const int32_t v = clip->ShortCuts[i] > 0 && clip->ShortCuts[i] <= 0xFFFF ? clip->ShortCuts[i] : 0;
    e.ShortCutMask |= static_cast<uint8_t>(1u << i);
    e.ShortCuts[i] = v;
    l->Local[i] = clip->ShortCuts[i];
    l->Link.ShortCuts[i] = v;
  }
  if (e.ShortCutMask) PublishEvents({e}, {});
}

int TClipSync::ApplyShortCuts(TPvClipListRec& clip, TLinked& l, const std::array<int32_t, 3>& wanted, QStringList* kept) {
  int changed = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (wanted[i] == l.Link.ShortCuts[i]) continue;  // no change on the other side
    l.Link.ShortCuts[i] = wanted[i];
    const int32_t v = wanted[i];
    if (v == clip.ShortCuts[i]) continue;
    bool taken = v != 0 && !AllowedArriving(v);
    for (int g = 0; g < 3 && v != 0 && !taken; ++g) taken = GetINIManager()->ReadShortCutSetting(g) == v;
    for (int p = 0; p < FHistory.Count() && v != 0 && !taken; ++p)
      for (int32_t s : FHistory.At(p)->ShortCuts) taken |= s == v;
    if (taken) {
      // The clip that has it here keeps it; this one comes without.
      *kept << ShortCutToText(static_cast<TShortCut>(v));
      continue;
    }
    if (clip.ShortCuts[i] > 0) UnregisterGlobalHotKey(MakeHotKeyId(static_cast<int>(clip.ClipIndex), static_cast<int>(i)));
    clip.ShortCuts[i] = v;
    l.Local[i] = v;
    if (v > 0) RegisterGlobalHotKey(static_cast<int>(clip.ClipIndex), static_cast<int>(i), v);
    ++changed;
  }
  return changed;
}

void TClipSync::Apply(const std::shared_ptr<TSyncView>& view) {
  if (!FWorker || view->Run != FRun) return;  // from a sync since stopped
  for (const QString& p : view->Problems)
    WriteLog(2, -71, QCoreApplication::translate("ClipSync", "동기화 폴더의 파일을 건너뛰었습니다: %1").arg(p));
  view->Problems.clear();
  FLatest = view;
  for (auto& [key, bytes] : view->Payloads) FPayloads[key] = std::move(bytes);
  view->Payloads.clear();
  FNames = view->Names;
  FLastNumber = std::max(FLastNumber, view->LastOwnNumber);
  bool first = false;
  if (!FLoaded) {
    // The links of the last run, matched to the clips by their content files.
    std::map<QString, TClipId> byLeaf;
    for (int p = 0; p < FHistory.Count(); ++p) byLeaf[QFileInfo(FHistory.At(p)->FileName).fileName()] = FHistory.At(p)->Id;
    std::vector<TSyncLink> gone;
    for (const TSyncLink& link : FUnmatched) {
      if (link.Key.Device == FSelf) FLastNumber = std::max(FLastNumber, link.Key.Number);
      auto it = byLeaf.find(link.FileLeaf);
      if (it != byLeaf.end() && !LinkOf(it->second)) {
        Link(it->second, link);
      } else if (GetXMLManager()->CanStore() && !QFileInfo::exists(QDir(FDataFolder).filePath(link.FileLeaf))) {
        // Only a clip whose file is gone too was deleted: a store that did
        // not load must not delete every clip on every machine.
        gone.push_back(link);
      }
    }
    FUnmatched.clear();
    FLoaded = true;
    first = true;
    // Deleted here while sync was not running: deleted everywhere.
    std::vector<TSyncEvent> deletes;
    for (const TSyncLink& link : gone) {
      TSyncEvent e;
      e.Kind = TSyncEventKind::Delete;
      e.Clip = link.Key;
      deletes.push_back(e);
      FGone.insert(link.Key);
    }
    PublishEvents(std::move(deletes), {});
  }
  for (const TSyncClip& c : view->Clips) FPositions[c.Key] = c.Position;

  int imported = 0, deleted = 0;
  bool changed = false;
  FApplying = true;
  {
    TXmlSaveBatch batch(GetXMLManager());
    std::vector<TClipId> doomed;
    for (const TSyncClipKey& key : view->Deleted) {
      FGone.insert(key);
      FPayloads.erase(key);
      if (TLinked* l = LinkOf(key)) {
        doomed.push_back(l->Id);
        Unlink(l->Id);
      }
    }
    if (!doomed.empty()) {
      FHistory.Delete(doomed);
      deleted = static_cast<int>(doomed.size());
      changed = true;
    }
    // The bytes of a clip, taken from those waiting (once: a clip that
    // cannot be taken in is not tried again with the same bytes).
    auto snapshotOf = [&](const TSyncClipKey& key) -> std::optional<TClipboardSnapshot> {
      auto it = FPayloads.find(key);
      if (it == FPayloads.end()) return std::nullopt;
      const QByteArray bytes = std::move(it->second);
      FPayloads.erase(it);
      IClipboardService* clipboard = GetPlatform().Clipboard.get();
      return ReadContentSnapshot(bytes, [clipboard](const QByteArray& name) {
        return clipboard ? clipboard->RegisterFormat(name) : 0u;
      });
    };
    for (const TSyncClip& c : view->Clips) {
      if (TLinked* l = LinkOf(c.Key)) {
        TPvClipListRec* clip = FHistory.Find(l->Id);
        if (!clip) continue;
        if (c.ContentVersion != l->Link.Content) {
          if (c.PayloadDevice == FSelf) {
            l->Link.Content = c.ContentVersion;
            changed = true;
          } else if (std::optional<TClipboardSnapshot> s = snapshotOf(c.Key)) {
            FHistory.Capture(l->Id, std::move(*s), nullptr, true);
            l->Link.Content = c.ContentVersion;
            changed = true;
          }
        }
        const std::array<int32_t, 3> seen = l->Link.ShortCuts;
        if (ApplyShortCuts(*clip, *l, c.ShortCuts, &FKept) > 0) FHistory.Store(l->Id);
        changed |= seen != l->Link.ShortCuts;
        continue;
      }
      if (c.Key.Device == FSelf || FGone.count(c.Key) || FIncoming.count(c.Key)) continue;
      // At most a share of captures on their way at once; the next share
      // follows when they have all ended.
      if (FIncoming.size() >= static_cast<size_t>(kImportsPerTurn)) break;
      std::optional<TClipboardSnapshot> s = snapshotOf(c.Key);
      if (!s) continue;
      FIncoming.insert(c.Key);
      QPointer<TClipSync> self(this);
      const uint64_t run = FRun;
      const TSyncClipKey key = c.Key;
      const TSyncVersion version = c.ContentVersion;
      const std::array<int32_t, 3> wanted = c.ShortCuts;
      FHistory.Capture(0, std::move(*s), [self, run, key, version, wanted](int8_t result, TClipId id) {
        if (self && self->FRun == run) self->Imported(key, version, wanted, result == 0 ? id : 0);
      }, true);
      ++imported;
    }
    // The synced clips in the order every machine shows, once this
    // machine's own changes are all in the list.
    if (FIncoming.empty() && view->PublishedUpTo == FLastJob) {
      std::vector<TClipId> order;
      for (const TSyncClip& c : view->Clips)
        if (const TLinked* l = LinkOf(c.Key)) order.push_back(l->Id);
      for (size_t k = 0; k < order.size(); ++k) {
        const int at = FHistory.PositionOf(order[k]);
        if (k == 0) {
          int first = at;
          for (TClipId id : order) first = std::min(first, FHistory.PositionOf(id));
          if (at != first) FHistory.Move(order[k], first);
          continue;
        }
        const int prev = FHistory.PositionOf(order[k - 1]);
        if (at == prev + 1) continue;
        bool onlyUnsyncedBetween = at > prev;
        for (int p = prev + 1; p < at && onlyUnsyncedBetween; ++p) onlyUnsyncedBetween = !LinkOf(FHistory.At(p)->Id);
        if (!onlyUnsyncedBetween) FHistory.Move(order[k], at < prev ? prev : prev + 1);
      }
    }
  }
  FApplying = false;
  // Where each clip came from, for its tooltip (names may come later).
  for (auto& [id, l] : FLinks)
    if (TPvClipListRec* clip = FHistory.Find(id)) clip->Origin = OriginOf(id);
  if (first) PublishAll();
  if (changed || first) SaveLinks();
  if (FIncoming.empty()) TellKept();
  emit Applied(imported, deleted);
}

// An arriving clip's capture ended: the clip is linked to its key, with its
// shortcuts where they are free here. Once the share has all ended, the
// next share and the list's order follow.
void TClipSync::Imported(const TSyncClipKey& key, const TSyncVersion& version, const std::array<int32_t, 3>& wanted,
                         TClipId id) {
  FIncoming.erase(key);
  if (TPvClipListRec* clip = id ? FHistory.Find(id) : nullptr; clip && !LinkOf(key) && !LinkOf(id)) {
    FApplying = true;
    if (FGone.count(key)) {
      FHistory.Delete(id);  // deleted on another machine meanwhile
    } else {
      TSyncLink link;
      link.Key = key;
      link.Content = version;
      Link(id, link);
      if (ApplyShortCuts(*clip, FLinks[id], wanted, &FKept) > 0) FHistory.Store(id);
      clip->Origin = OriginOf(id);
      FHistory.Touch(id);  // the tooltip names where it came from
    }
    FApplying = false;
  }
  if (!FIncoming.empty()) return;
  SaveLinks();
  TellKept();
  if (FLatest) QMetaObject::invokeMethod(this, [this, latest = FLatest] { if (latest == FLatest) Apply(latest); }, Qt::QueuedConnection);
}

void TClipSync::TellKept() {
  if (FKept.isEmpty()) return;
  emit Notice(QCoreApplication::translate("ClipSync", "이 컴퓨터에서 이미 쓰는 단축키는 가져오지 않았습니다: %1").arg(FKept.join(QStringLiteral(", "))));
  FKept.clear();
}

// Clips made before sync ran, and clips of this machine the folder lost
// (a folder made anew): published in list order.
void TClipSync::PublishAll() {
  // The name the tooltips of the other machines show for this one.
  const QString name = QSysInfo::machineHostName();
  if (!name.isEmpty() && FNames[FSelf] != name) {
    TSyncEvent e;
    e.Kind = TSyncEventKind::Name;
    e.Name = name;
    PublishEvents({e}, {});
  }
  std::set<TSyncClipKey> listed;
  for (const auto& [key, _] : FPositions) listed.insert(key);
  std::vector<TSyncEvent> events;
  std::vector<QString> files;
  for (int p = 0; p < FHistory.Count(); ++p) {
    const TPvClipListRec* clip = FHistory.At(p);
    if (!QFileInfo(clip->FileName).isFile()) continue;
    TLinked* l = LinkOf(clip->Id);
    if (l && (l->Link.Key.Device != FSelf || listed.count(l->Link.Key) || FGone.count(l->Link.Key))) continue;
    if (!l) {
      TSyncLink link;
      link.Key = {FSelf, ++FLastNumber};
      Link(clip->Id, link);
      l = LinkOf(clip->Id);
    }
    TSyncEvent e = AddEventOf(*clip, l->Link.Key);
    l->Link.ShortCuts = e.ShortCuts;
    events.push_back(e);
    files.push_back(clip->FileName);
  }
  PublishEvents(std::move(events), std::move(files));
}
