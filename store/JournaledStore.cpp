#include "store/JournaledStore.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>

#include "store/DataFolderGuard.h"
#include "store/umgrXML.h"

namespace {
// A compaction is due when the journal holds a quarter of clipdata.xml's
// size, and never below this: a small list is rewritten rarely too.
constexpr uint64_t kMinBound = uint64_t(1) << 20;
// Below this size clipdata.xml is saved whole at each change: a few
// thousand clips, written in about the time a record's flush takes.
constexpr uint64_t kWholeSaveBound = uint64_t(512) << 10;
}  // namespace

namespace {
struct TPreload {
  QString Folder;
  std::thread Worker;
  std::atomic<bool> Done{false};
  std::optional<TLoadedStore> Loaded;
  std::shared_ptr<TFolderListing> Listing;
  ~TPreload() {
    if (Worker.joinable()) Worker.join();
  }
  void Finish() {
    if (Worker.joinable()) Worker.join();
  }
};
std::unique_ptr<TPreload> g_preload;

std::optional<TLoadedStore> TakePreloadedStore(const QString& xmlPath) {
  if (!g_preload) return std::nullopt;
  g_preload->Finish();
  std::optional<TLoadedStore> loaded;
  if (g_preload->Folder + QStringLiteral("clipdata.xml") == xmlPath) loaded.swap(g_preload->Loaded);
  if (!g_preload->Listing) g_preload.reset();
  return loaded;
}
}  // namespace

void StartJournaledStorePreload(const QString& folder) {
  if (g_preload || folder.isEmpty() || !folder.endsWith(QLatin1Char('/'))) return;
  auto preload = std::make_unique<TPreload>();
  preload->Folder = folder;
  TPreload* raw = preload.get();
  try {
    raw->Worker = std::thread([raw, xml = folder + QStringLiteral("clipdata.xml"), path = QFile::encodeName(folder)] {
      auto listing = std::make_shared<TFolderListing>();
      std::thread lister([&] {
        if (!listing->Read(path.constData())) listing.reset();
      });
      raw->Loaded = LoadStoreWithJournal(xml);
      lister.join();
      raw->Listing = std::move(listing);
      raw->Done = true;
    });
  } catch (...) {
    return;  // no thread: the load reads for itself
  }
  g_preload = std::move(preload);
}

bool JournaledStorePreloadDone() { return !g_preload || g_preload->Done; }

std::shared_ptr<const TFolderListing> TakeJournaledStoreListing(const QString& folder) {
  if (!g_preload) return nullptr;
  g_preload->Finish();
  std::shared_ptr<const TFolderListing> listing = g_preload->Folder == folder ? g_preload->Listing : nullptr;
  g_preload->Listing.reset();
  if (!g_preload->Loaded) g_preload.reset();
  return listing;
}

TJournaledStore::TJournaledStore(QString xmlPath)
    : FXmlPath(std::move(xmlPath)), FJournal(TClipJournal::PathBeside(FXmlPath)), FWholeBound(kWholeSaveBound) {}

TJournaledStore::~TJournaledStore() { FinishCompaction(true); }

bool TJournaledStore::Load() {
  FinishCompaction(true);
  FLoaded = false;
  std::optional<TLoadedStore> preloaded = TakePreloadedStore(FXmlPath);
  TLoadedStore loaded = preloaded ? std::move(*preloaded) : LoadStoreWithJournal(FXmlPath);
  if (!loaded.Store.Ok) {
    FStore = TLeanStore();
    return false;
  }
  LogStoreLoadDrops(loaded.Store.DroppedMarkup, loaded.Store.DroppedDeep);
  FStore = std::move(loaded.Store);
  FNextId = loaded.NextId;
  FStoredSize = loaded.Stored.Size;
  FStored = loaded.Stored;
  FLoaded = true;
  FJournalStale = false;
  if (!FStore.CanStore) return true;  // nothing can be added: the journal is left alone
  const TJournalRead& journal = loaded.Journal;
  const bool pending = journal.Applies && (!journal.Changes.empty() || journal.Damaged || !(journal.Base == loaded.Stored));
  if (!pending && FStoredSize < FWholeBound) {
    // A small list without changes in a journal: saved whole from now on,
    // and no journal file is kept for it.
    if (journal.Present) FJournal.Remove();
    FWhole = true;
    FJournalStale = true;
    return true;
  }
  bool ok = false;
  FJournal.Open(loaded.Stored, &ok);
  FWhole = false;
  // A change the journal held that did not fit, or a clip or markup the load
  // dropped (a journal's records follow the file as loaded, which no longer
  // is the file on disk): the list as it stands now goes into clipdata.xml
  // before anything follows it.
  if (ok && (FStore.DroppedDeep > 0 || FStore.DroppedMarkup > 0)) {
    TStoreCompaction compaction;
    compaction.Begin(FJournal);
    if (compaction.Write(FXmlPath, FStore.Frame, FStore.Clips) && compaction.Finish(FJournal)) Compacted(compaction.Stored());
  } else if (ok && !loaded.Replayed) {
    Compact();
  }
  return true;
}

bool TJournaledStore::SaveWhole(const TJournalRecord& record) {
  std::vector<TLeanClip> clips = FStore.Clips;
  uint64_t nextId = FNextId;
  if (!ApplyJournalRecord(record, clips, nextId)) return false;
  std::string bytes;
  try {
    bytes = WriteLeanStore(FStore.Frame, clips);
  } catch (...) {
    return false;
  }
  TAtomicFile file;
  if (!file.Open(FXmlPath) || !file.Write(bytes.data(), bytes.size()) || !file.Commit()) return false;
  FStore.Clips = std::move(clips);
  FNextId = nextId;
  FStored = FingerprintOf(bytes);
  FStoredSize = bytes.size();
  // The empty journal now names an older file: a load passes it over, and
  // it is started afresh before a change goes into it.
  FJournalStale = true;
  if (FStoredSize >= FWholeBound) FWhole = false;
  return true;
}

bool TJournaledStore::Change(const TJournalRecord& record) {
  if (!CanStore()) return false;
  // Check first that it fits, so that nothing that cannot be replayed is written.
  if (record.Op == TJournalOp::Insert) {
    if (!InsertFits(record, FStore.Clips.size())) return false;
  } else if (record.Op != TJournalOp::Add) {
    const uint64_t size = FStore.Clips.size();
    const bool fits = record.Op == TJournalOp::Move     ? record.Index < size && record.To < size
                      : record.Op == TJournalOp::Delete ? record.Ranges.empty() || (record.Ranges.back().first < size &&
                                                                                      record.Ranges.back().second <= size - record.Ranges.back().first)
                                                        : record.Index < size;
    if (!fits) return false;
  }
  if (FWhole) return SaveWhole(record);
  if (FJournalStale) {
    if (!FJournal.Start(FStored)) return false;
    FJournalStale = false;
  }
  if (!FJournal.Append(record)) return false;
  ApplyJournalRecord(record, FStore.Clips, FNextId);
  if (CompactionDue()) StartCompaction();
  return true;
}

bool TJournaledStore::Add(const TLeanClip& clip, uint64_t* id) {
  const uint64_t next = FNextId;
  if (!Change(TJournalRecord::Add(clip))) return false;
  if (id) *id = next;
  return true;
}

bool TJournaledStore::Capture(size_t index, const TLeanClip& fields) { return Change(TJournalRecord::Capture(index, fields)); }

bool TJournaledStore::Move(size_t from, size_t to) { return from == to ? from < FStore.Clips.size() : Change(TJournalRecord::Move(from, to)); }

bool TJournaledStore::Delete(const std::vector<size_t>& positions) {
  if (positions.empty()) return true;
  return Change(TJournalRecord::Delete(std::vector<uint64_t>(positions.begin(), positions.end())));
}

bool TJournaledStore::SetShortCuts(size_t index, const std::array<int32_t, 3>& shortCuts) {
  return Change(TJournalRecord::SetShortCuts(index, shortCuts));
}

bool TJournaledStore::Insert(std::vector<std::pair<size_t, TLeanClip>> clips) {
  if (clips.empty()) return true;
  std::vector<std::pair<uint64_t, TLeanClip>> inserted;
  inserted.reserve(clips.size());
  for (auto& [position, clip] : clips) inserted.emplace_back(position, std::move(clip));
  return Change(TJournalRecord::Insert(std::move(inserted)));
}

bool TJournaledStore::CompactionDue() const {
  return CanStore() && !FWhole && FJournal.Changes() > 0 && FJournal.Size() > std::max(kMinBound, FStoredSize / 4);
}

void TJournaledStore::StartCompaction() {
  if (FWorker.joinable() || !CanStore() || FWhole) return;
  FCompaction.Begin(FJournal);
  // The clips' texts are shared, not copied: the copy is cheap, and the list
  // may change while the worker writes this one.
  FSnapshot = FStore.Clips;
  FWritten = false;
  try {
    FWorker = std::thread([this] {
      FWriteOk = FCompaction.Write(FXmlPath, FStore.Frame, FSnapshot);
      FWritten = true;
      if (FOnWritten) FOnWritten();
    });
  } catch (...) {
    FSnapshot.clear();
  }
}

bool TJournaledStore::FinishCompaction(bool wait) {
  if (!FWorker.joinable() || (!wait && !FWritten)) return false;
  FWorker.join();
  if (FWriteOk && FCompaction.Finish(FJournal)) Compacted(FCompaction.Stored());
  std::vector<TLeanClip>().swap(FSnapshot);
  return true;
}

void TJournaledStore::Compacted(const TStoreFingerprint& stored) {
  FStored = stored;
  FStoredSize = stored.Size;
  FJournalStale = false;
  // A list that became small again is saved whole from now on.
  if (FJournal.Changes() == 0 && FStoredSize < FWholeBound / 2) {
    FJournal.Remove();
    FWhole = true;
    FJournalStale = true;
  }
}

bool TJournaledStore::Compact() {
  FinishCompaction(true);
  if (!CanStore()) return false;
  // Saved whole, or nothing in the journal: clipdata.xml holds the list.
  if (FWhole || FJournalStale || FJournal.Changes() == 0) return true;
  if (FJournalStale) {
    if (!FJournal.Start(FStored)) return false;
    FJournalStale = false;
  }
  TStoreCompaction compaction;
  compaction.Begin(FJournal);
  if (!compaction.Write(FXmlPath, FStore.Frame, FStore.Clips) || !compaction.Finish(FJournal)) return false;
  Compacted(compaction.Stored());
  return true;
}
