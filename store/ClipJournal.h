#pragma once
// The clip journal: an append-only file beside clipdata.xml ("clipdata.journal")
// that carries every change of the clip list since clipdata.xml was last
// written, so that a change costs the change, not the list. clipdata.xml is
// rewritten whole only at a compaction, from the list in memory.
//
// The journal names the clipdata.xml it applies to (its size and a hash of
// its bytes); a load replays it only onto that file. A compaction:
//   1. writes the new clipdata.xml into a temporary file, flushed;
//   2. appends a checkpoint record naming the new file and how many changes
//      it holds (durable);
//   3. renames the new clipdata.xml into place and flushes the folder;
//   4. replaces the journal by one based on the new file, holding the
//      changes made since step 1's list was taken.
// At every moment between them a load finds either the old file and the
// whole journal, or the new file and a checkpoint in the journal that names
// it (the changes after the checkpoint's count are replayed), or the new
// file and its own journal. A record that is torn or damaged ends the
// journal: it is cut there, with one log line.
//
// File layout (little-endian): a 40-byte header "PVLNJRNL", version, flags
// (bit 0: no clipdata.xml), size and hash of clipdata.xml, then a check of
// the header; then records, each: payload length (u32), check (u32) of the
// type and payload, type (u8), payload.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/LeanClipList.h"

#include "platform/posix/AtomicFile.h"

// A 64-bit hash of bytes (not for secrets: it tells files apart).
uint64_t StoreHash64(const void* data, size_t size, uint64_t seed = 0);

// Which clipdata.xml a journal applies to.
struct TStoreFingerprint {
  bool Missing = false;  // no file: the store starts empty
  uint64_t Size = 0;
  uint64_t Hash = 0;
  bool operator==(const TStoreFingerprint&) const = default;
};
TStoreFingerprint FingerprintOf(std::string_view bytes);
TStoreFingerprint MissingFileFingerprint();

enum class TJournalOp : uint8_t {
  Add = 1,        // a new clip at the end
  Capture = 2,    // the clip at Index takes kind, text, file name and shortcuts
  Move = 3,       // the clip at Index moves to To (a position after the move)
  Delete = 4,     // the clips in Ranges (positions before the deletion) go
  ShortCuts = 5,  // the clip at Index takes new shortcuts
  Checkpoint = 6, // clipdata.xml Stored holds the first Covered changes
  Insert = 7,     // the clips of Inserted come in at their positions (positions after the insertion, ascending)
};

struct TJournalRecord {
  TJournalOp Op = TJournalOp::Add;
  uint64_t Index = 0;
  uint64_t To = 0;
  uint8_t Kind = 0;
  std::array<int32_t, 3> ShortCuts{};
  QString Content;
  QString FileName;
  std::vector<std::pair<uint64_t, uint64_t>> Ranges;  // (first, count), ascending, apart
  TStoreFingerprint Stored;
  uint64_t Covered = 0;
  std::vector<std::pair<uint64_t, TLeanClip>> Inserted;  // (position, kind, text, file name, shortcuts)

  static TJournalRecord Add(const TLeanClip& clip);
  static TJournalRecord Capture(uint64_t index, const TLeanClip& clip);
  static TJournalRecord Move(uint64_t from, uint64_t to);
  // Positions in any order; they become ranges.
  static TJournalRecord Delete(std::vector<uint64_t> positions);
  static TJournalRecord SetShortCuts(uint64_t index, const std::array<int32_t, 3>& shortCuts);
  // Positions strictly ascending, each where its clip stands afterwards.
  static TJournalRecord Insert(std::vector<std::pair<uint64_t, TLeanClip>> clips);
};

// True when an Insert record's positions fit a list of size clips.
bool InsertFits(const TJournalRecord& record, uint64_t size);

// The record's bytes in the file, and back (false for anything that is not
// one whole, valid record).
std::string EncodeJournalRecord(const TJournalRecord& record);
// Reads the record at the start of bytes; used is its length. Never throws.
enum class TRecordRead { Ok, Incomplete, Damaged };
TRecordRead DecodeJournalRecord(std::string_view bytes, TJournalRecord& record, size_t& used);

// Applies a change record to the list; new clips get ids from nextId on and
// the number after the last clip's. False (the list untouched) for a record
// that does not fit the list (a position beyond it).
bool ApplyJournalRecord(const TJournalRecord& record, std::vector<TLeanClip>& clips, uint64_t& nextId);

// The journal read against the clipdata.xml it is found beside.
struct TJournalRead {
  bool Present = false;  // a journal file with a valid header
  bool Applies = false;  // it applies to that clipdata.xml (directly or by a checkpoint)
  TStoreFingerprint Base;
  std::vector<TJournalRecord> Changes;  // to replay onto that clipdata.xml, in order
  size_t WholeSize = 0;                 // bytes up to the end of the last whole record
  bool Damaged = false;                 // bytes after WholeSize (a torn or damaged tail)
  uint64_t ChangesInFile = 0;           // change records in the file, up to WholeSize
};
TJournalRead ReadJournalBytes(std::string_view bytes, const TStoreFingerprint& stored);

// For tests: asked before each step of the journal's own writes; false
// makes it fail as a refusing disk would.
enum class TJournalStep { AppendWrite, AppendSync, Cut };
void SetJournalFault(std::function<bool(TJournalStep step)> fault);

class TClipJournal {
public:
  explicit TClipJournal(QString path);
  ~TClipJournal();
  TClipJournal(const TClipJournal&) = delete;
  TClipJournal& operator=(const TClipJournal&) = delete;

  static QString PathBeside(const QString& clipDataFile);  // "clipdata.journal" in the same folder

  // Reads the journal against the clipdata.xml of fingerprint stored, cuts a
  // damaged tail (one log line), and makes the journal ready for appends:
  // one that does not apply (or none) is started afresh on stored. Returns
  // what to replay. False in ok when the journal cannot be written.
  TJournalRead Open(const TStoreFingerprint& stored, bool* ok = nullptr);
  bool IsOpen() const { return FFd >= 0; }

  // Appends a record and makes it durable; false when it did not reach the
  // disk (the journal then ends where it ended before).
  bool Append(const TJournalRecord& record);

  uint64_t Size() const { return FSize; }
  uint64_t Changes() const { return FChanges; }  // change records since the base
  const TStoreFingerprint& Base() const { return FBase; }

  // A compaction's point: the changes so far and where the next record goes.
  struct TPoint {
    uint64_t Changes = 0;
    uint64_t Offset = 0;
  };
  TPoint Mark() const { return {FChanges, FSize}; }
  // Step 2 of a compaction: the checkpoint record for the new clipdata.xml.
  bool AppendCheckpoint(const TStoreFingerprint& stored, const TPoint& point);
  // Step 4: a new journal on stored holding the changes after point.
  bool Restart(const TStoreFingerprint& stored, const TPoint& point);
  // A new, empty journal on stored (whatever was there before).
  bool Start(const TStoreFingerprint& stored) { return WriteFresh(stored, {}, 0); }
  // Removes the journal file; only for one that holds no change.
  void Remove();

  void Close();

private:
  bool WriteFresh(const TStoreFingerprint& base, std::string_view records, uint64_t changes);
  bool AppendBytes(const std::string& bytes);

  QString FPath;
  int FFd = -1;
  uint64_t FSize = 0;
  uint64_t FChanges = 0;
  TStoreFingerprint FBase;
};

// A compaction in its three parts, so that the writing can run on a worker
// while the list goes on changing: Begin and Finish on the thread that
// appends to the journal, Write on any thread in between.
class TStoreCompaction {
public:
  // Takes the journal's point: the list given to Write must be the list as
  // it is now.
  void Begin(const TClipJournal& journal) { FPoint = journal.Mark(); }
  // Writes the new clipdata.xml beside xmlPath into a temporary file and
  // flushes it. False when it cannot (the old pair on disk stays as it was).
  bool Write(const QString& xmlPath, const TLeanFrame& frame, const std::vector<TLeanClip>& clips);
  // The checkpoint, the rename and the new journal. False when one of them
  // failed; the pair on disk still loads to the list then.
  bool Finish(TClipJournal& journal);
  const TStoreFingerprint& Stored() const { return FStored; }

private:
  TClipJournal::TPoint FPoint;
  TStoreFingerprint FStored;
  std::unique_ptr<TAtomicFile> FFile;
  bool FWritten = false;
};

// The whole of a compaction in one go (at exit, or where no worker is
// wanted).
bool CompactStore(TClipJournal& journal, const QString& xmlPath, const TLeanFrame& frame, const std::vector<TLeanClip>& clips);

// A store as a load finds it: clipdata.xml of folder and then its journal.
struct TLoadedStore {
  TLeanStore Store;
  TStoreFingerprint Stored;
  TJournalRead Journal;
  uint64_t NextId = 1;
  // Every change of the journal fitted the list. When one did not (it was
  // passed over), the store should be compacted before it is changed again.
  bool Replayed = false;
};
// Reads clipdata.xml at xmlPath and replays its journal (read only: the
// journal is not cut or written here).
TLoadedStore LoadStoreWithJournal(const QString& xmlPath);
