#pragma once
// The clip list kept on disk as clipdata.xml plus its journal: every change
// is one durable journal record (then it may be shown), and clipdata.xml is
// rewritten from the list at a compaction: on a worker once the journal has
// grown past its bound, and whole when asked (at exit, before another
// program or run needs clipdata.xml alone). A small list, whose whole file
// costs no more to write than a record, is saved whole at each change
// instead, and its journal stays empty. Works on one thread, the one that
// owns it; only the writing of a compaction runs on a worker.
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "store/ClipJournal.h"
#include "store/LeanClipList.h"

class TJournaledStore {
public:
  explicit TJournaledStore(QString xmlPath);
  ~TJournaledStore();  // waits for a compaction's writing, and ends it
  TJournaledStore(const TJournaledStore&) = delete;
  TJournaledStore& operator=(const TJournaledStore&) = delete;

  // Reads clipdata.xml and replays its journal; the journal is then ready
  // for changes. False when clipdata.xml does not load: the list is empty,
  // and nothing is ever written (the file on disk stays as it is).
  bool Load();
  bool Loaded() const { return FLoaded; }
  // True when a change can be kept: loaded, with a clip element, and the
  // journal open.
  bool CanStore() const { return FLoaded && FStore.CanStore && (FWhole || FJournalStale || FJournal.IsOpen()); }

  const std::vector<TLeanClip>& Clips() const { return FStore.Clips; }
  const TLeanFrame& Frame() const { return FStore.Frame; }

  // The changes: each is durable when it returns true, and only then is the
  // list changed. Positions are those of Clips() before the change.
  // Add gives the new clip the next id and number; its id is returned in id.
  bool Add(const TLeanClip& clip, uint64_t* id = nullptr);
  bool Capture(size_t index, const TLeanClip& fields);  // kind, text, file name, shortcuts
  bool Move(size_t from, size_t to);
  bool Delete(const std::vector<size_t>& positions);
  bool SetShortCuts(size_t index, const std::array<int32_t, 3>& shortCuts);
  // Clips back at their places, all in one record: (position afterwards,
  // fields), positions strictly ascending.
  bool Insert(std::vector<std::pair<size_t, TLeanClip>> clips);

  // The journal's bound: past it a compaction is due.
  bool CompactionDue() const;
  // Starts a compaction's writing on a worker (none when one runs already).
  void StartCompaction();
  bool CompactionRunning() const { return FWorker.joinable(); }
  // Called on the worker once a compaction's writing is done: the owner
  // then calls FinishCompaction on its own thread.
  void SetCompactionWritten(std::function<void()> written) { FOnWritten = std::move(written); }
  // Ends a started compaction once its writing is done (wait: until it is);
  // true when one ended. Call it from the owning thread now and then.
  bool FinishCompaction(bool wait);
  // A whole compaction now (at exit): clipdata.xml holds the list and the
  // journal is empty afterwards. True when nothing was left to do too.
  bool Compact();

  // True while clipdata.xml is saved whole at each change.
  bool SavesWhole() const { return FWhole; }
  // The file size below which a list is saved whole (for tests: 0 journals
  // every change).
  void SetWholeSaveBound(uint64_t bytes) { FWholeBound = bytes; }

  uint64_t JournalSize() const { return FJournal.Size(); }
  uint64_t JournalChanges() const { return FJournal.Changes(); }

private:
  bool Change(const TJournalRecord& record);
  bool SaveWhole(const TJournalRecord& record);
  void Compacted(const TStoreFingerprint& stored);

  QString FXmlPath;
  TClipJournal FJournal;
  TLeanStore FStore;
  uint64_t FNextId = 1;
  uint64_t FStoredSize = 0;  // of clipdata.xml as last read or written
  bool FLoaded = false;
  bool FWhole = false;  // clipdata.xml holds the whole list; the journal is not in use
  bool FJournalStale = false;  // no journal, or one of an older clipdata.xml without changes
  TStoreFingerprint FStored;
  uint64_t FWholeBound;

  TStoreCompaction FCompaction;
  std::thread FWorker;
  std::atomic<bool> FWritten{false};
  bool FWriteOk = false;
  std::vector<TLeanClip> FSnapshot;
  std::function<void()> FOnWritten;
};

class TFolderListing;

// Start-up: reads clipdata.xml of folder (ending in "/") with its journal,
// and lists the folder, on a thread of its own while the toolkit and the
// windows are made. The first Load of that file takes the reading; a load
// of another folder reads for itself.
void StartJournaledStorePreload(const QString& folder);
// The preloaded listing of folder (null when there is none, or it is of
// another folder).
std::shared_ptr<const TFolderListing> TakeJournaledStoreListing(const QString& folder);
// True once the preload's thread is done (or when there is none): taking
// its reading then does not wait.
bool JournaledStorePreloadDone();

