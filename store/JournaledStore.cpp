#include "store/JournaledStore.h"

#include <QFileInfo>
#include <algorithm>

namespace {
// A compaction is due when the journal holds a quarter of clipdata.xml's
// size, and never below this: a small list is rewritten rarely too.
constexpr uint64_t kMinBound = uint64_t(1) << 20;
}  // namespace

TJournaledStore::TJournaledStore(QString xmlPath) : FXmlPath(std::move(xmlPath)), FJournal(TClipJournal::PathBeside(FXmlPath)) {}

TJournaledStore::~TJournaledStore() { FinishCompaction(true); }

bool TJournaledStore::Load() {
  FinishCompaction(true);
  FLoaded = false;
  TLoadedStore loaded = LoadStoreWithJournal(FXmlPath);
  if (!loaded.Store.Ok) {
    FStore = TLeanStore();
    return false;
  }
  FStore = std::move(loaded.Store);
  FNextId = loaded.NextId;
  FStoredSize = loaded.Stored.Size;
  FLoaded = true;
  if (!FStore.CanStore) return true;  // nothing can be added: the journal is left alone
  bool ok = false;
  FJournal.Open(loaded.Stored, &ok);
  // A change the journal held that did not fit: the list as it stands now
  // goes into clipdata.xml before anything follows it.
  if (ok && !loaded.Replayed) Compact();
  return true;
}

bool TJournaledStore::Change(const TJournalRecord& record) {
  if (!CanStore()) return false;
  // Check first that it fits, so that nothing that cannot be replayed is written.
  if (record.Op != TJournalOp::Add) {
    const uint64_t size = FStore.Clips.size();
    const bool fits = record.Op == TJournalOp::Move     ? record.Index < size && record.To < size
                      : record.Op == TJournalOp::Delete ? record.Ranges.empty() || (record.Ranges.back().first < size &&
                                                                                      record.Ranges.back().second <= size - record.Ranges.back().first)
                                                        : record.Index < size;
    if (!fits) return false;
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

bool TJournaledStore::CompactionDue() const {
  return CanStore() && FJournal.Changes() > 0 && FJournal.Size() > std::max(kMinBound, FStoredSize / 4);
}

void TJournaledStore::StartCompaction() {
  if (FWorker.joinable() || !CanStore()) return;
  FCompaction.Begin(FJournal);
  // The clips' texts are shared, not copied: the copy is cheap, and the list
  // may change while the worker writes this one.
  FSnapshot = FStore.Clips;
  FWritten = false;
  try {
    FWorker = std::thread([this] {
      FWriteOk = FCompaction.Write(FXmlPath, FStore.Frame, FSnapshot);
      FWritten = true;
    });
  } catch (...) {
    FSnapshot.clear();
  }
}

bool TJournaledStore::FinishCompaction(bool wait) {
  if (!FWorker.joinable() || (!wait && !FWritten)) return false;
  FWorker.join();
  if (FWriteOk && FCompaction.Finish(FJournal)) FStoredSize = FCompaction.Stored().Size;
  std::vector<TLeanClip>().swap(FSnapshot);
  return true;
}

bool TJournaledStore::Compact() {
  FinishCompaction(true);
  if (!CanStore()) return false;
  if (FJournal.Changes() == 0 && QFileInfo::exists(FXmlPath)) return true;
  TStoreCompaction compaction;
  compaction.Begin(FJournal);
  if (!compaction.Write(FXmlPath, FStore.Frame, FStore.Clips) || !compaction.Finish(FJournal)) return false;
  FStoredSize = compaction.Stored().Size;
  return true;
}
