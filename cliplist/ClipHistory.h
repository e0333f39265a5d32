#pragma once
// The list of clips and every change to it. Views (the grid's model, the main
// window, the tray, the command line, D-Bus) hear of changes through the
// signals below, by id, and ask the history for changes; none of them edits
// a clip's files or its clipdata.xml entry itself.
#include <QList>
#include <QObject>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/IClipboardService.h"
#include "store/PvClipListRec.h"

struct TMadeThumbnail;
class TClipWriter;
class TFolderGuard;
class TJournaledStore;
struct TLeanClip;

// A clip's id: given when the clip joins the list, never reused in a run,
// unchanged by moves, loads of other clips and deletions.
using TClipId = uint64_t;

class TClipHistory : public QObject {
  Q_OBJECT
public:
  explicit TClipHistory(QObject* parent = nullptr);
  ~TClipHistory() override;

  // The list, first to last.
  int Count() const { return static_cast<int>(FClips.size()); }
  TPvClipListRec* At(int position) const;
  TPvClipListRec* Find(TClipId id) const;
  // The clip whose hotkeys are registered under clipIndex.
  TPvClipListRec* FindByClipIndex(uint32_t clipIndex) const;
  // -1 when the id is not in the list.
  int PositionOf(TClipId id) const;
  // clip may point at a record deleted already: it is compared, never read.
  bool Contains(const TPvClipListRec* clip) const {
    return clip && std::any_of(FClips.begin(), FClips.end(), [clip](const auto& owned) { return owned.get() == clip; });
  }
  std::vector<TClipId> Ids() const;

  // A new, empty last clip (nothing stored yet). Its clip index is the last
  // clip's plus one, 0 in an empty list; the file name is the given one, or
  // a new name in the data folder when it is blank.
  TClipId Add(const QString& fileName = QString());

  // A capture into target (0: a new clip), from one reading of the
  // clipboard: it is described first (kind, text, picture header) on this
  // thread, then the writer writes and flushes its content file, and once
  // that is durable its clipdata.xml entry is written and the two are
  // committed in order; only then does the clip show it (a new clip joins
  // the list then). Any failure leaves the clip as it was: its content file,
  // type, text and thumbnail (a new clip never shows). A snapshot marked
  // secret is not stored. A picture's thumbnail is made later on a worker
  // and written by the writer (ThumbnailReady). The snapshot is let go on
  // the writer once written, so that a large capture is not in memory twice.
  // ended runs on this thread when the capture has ended, at once when it
  // could not begin: 0 when stored (or skipped as secret), -12 on failure,
  // with the clip that took it (0: none). Returns -12 when it could not
  // begin, else 0.
  using TCaptureEnded = std::function<void(int8_t result, TClipId captured)>;
  // silent: no balloon, and no capture of the user's here (a clip that
  // arrived from another machine).
  int8_t Capture(TClipId target, TClipboardSnapshot snapshot, TCaptureEnded ended = nullptr, bool silent = false);
  // Captures and thumbnails handed to the writer that have not ended yet.
  int Writing() const;

  // The clip's content file back on the clipboard; false on failure.
  bool Restore(TClipId id);
  // Only the clip's text, in every text target (see PlainTextSnapshot);
  // false when it holds none or the clipboard could not be taken.
  bool RestorePlainText(TClipId id);

  // The clip to position (clamped), the others keep their order.
  void Move(TClipId id, int position);

  // Deletes the clips: their content and thumbnail files (inside the data
  // folder only), their hotkeys and their entries, with one save of the
  // store for all of them. 0, or -5 when a step failed for one of them (the
  // clip leaves the list all the same).
  int8_t Delete(TClipId id);
  // With undoable false the clips go for good whether undo is on or not
  // (the history's limit: no undo brings them back, nor keeps their files).
  int8_t Delete(const std::vector<TClipId>& ids, bool undoable = true);

  // Undo of deletions, for as long as the program runs. While on, a Delete
  // keeps what its undo needs: the clips and their places, and their
  // content and thumbnail files, moved aside into the data folder's
  // kUndoFolder (the list and the leftovers pass never see them there).
  // They are removed for good once no undo can bring them back: DropUndo,
  // the end of the history, or the next Load after a run that ended
  // otherwise.
  void SetUndoable(bool on) { FUndoable = on; }
  bool CanUndoDelete() const { return !FUndo.empty(); }
  // How many clips the next UndoDelete brings back.
  int UndoCount() const { return FUndo.empty() ? 0 : static_cast<int>(FUndo.back().size()); }
  // Brings the clips of the last Delete back to their places, with their
  // files byte for byte, their store entries and their shortcuts (one that
  // another clip took meanwhile is cleared), in one durable record of the
  // store (or one save), and sends ClipsRestored. The views hear of it as
  // of a load (LoadBegun, Loaded). The clips back, in list order.
  QList<TClipId> UndoDelete();
  void DropUndo();
  static constexpr const char* kUndoFolder = ".deleted";
  // kUndoFolder in the data folder.
  static QString UndoFolderPath();

  // Fills an empty list from clipdata.xml and its journal, and removes the
  // leftovers of earlier runs. A clip whose content file is gone is dropped
  // with its entry. From then on every change is one durable record of the
  // journal (a small list: clipdata.xml saved whole), and clipdata.xml is
  // rewritten on a worker when the journal has grown, and at the end
  // (Flush, or the history's end). 0, or -20 on failure.
  int8_t Load();
  // clipdata.xml made to hold the whole list (its journal empty), for
  // whoever reads it next: the end of the run, a restart.
  void Flush();
  // True when a capture can be kept: the store loaded and can be written.
  bool CanStore() const;
  bool Loading() const { return FLoading; }
  // Files in the data folder that no clip lists (a run killed between its
  // content file and its store entry), and temporary files of interrupted
  // saves; only while the store is loaded.
  void RemoveLeftovers();
  // Pictures whose thumbnail file is missing (a run that ended before it was
  // written) get it made again from their content file, on the thumbnail
  // worker (ThumbnailReady as for a capture). Load does this at its end.
  void MakeMissingThumbnails();

  // The clip's Copy (0), Cut (1) or Paste (2) shortcut: registered, stored,
  // and ClipChanged sent. 0 clears it (the former one is the caller's to
  // unregister: an editor holds it while it records).
  void SetShortCut(TClipId id, int action, int32_t value);
  // After an outside edit of a clip's fields (a shortcut typed in the grid):
  // its store entry is written and ClipChanged sent.
  void Store(TClipId id);
  // Tells the observers that the clip's fields changed, without a save.
  void Touch(TClipId id);
  // For the frame's own tests and start-up: makes a clip whose content file
  // already exists the list's newest, as a finished capture does (a clip
  // without a file goes instead). False when the clip was removed.
  bool Shown(TClipId id, bool silent);

  // 0 when no clip uses the hotkey value, -3 (logged) when one does.
  int8_t CheckDuplicateShortCut(int value) const;
  void UnregisterAllHotKeys();

signals:
  // A clip joined the list at its end (Add, a capture into a new clip, Load
  // while not inside LoadBegun/Loaded).
  void ClipAdded(TClipId id);
  // A clip's fields changed (type, text, shortcuts, thumbnail size).
  void ClipChanged(TClipId id);
  // A capture was stored into the clip; silent: no balloon wanted.
  void ClipCaptured(TClipId id, bool silent);
  // A whole, readable clipboard could not be stored because a file could not
  // be written (a full disk, a data folder that cannot be written): nothing
  // of it is in the list. error: the system's words.
  void CaptureNotStored(const QString& error);
  // A picture's thumbnail was made (or found undecodable: then none).
  void ThumbnailReady(TClipId id);
  // The clips are about to leave the list (still findable while this runs),
  // then ClipsRemoved once they are gone.
  void ClipsRemoving(const QList<TClipId>& ids);
  void ClipsRemoved(const QList<TClipId>& ids);
  void ClipMoved(TClipId id, int from, int to);
  // Load fills the list between these two: observers read it whole at Loaded.
  void LoadBegun();
  void Loaded();
  // Clips came back into the list (an undone delete), after Loaded.
  void ClipsRestored(const QList<TClipId>& ids);

private:
  struct TPendingCapture;
  void CaptureWritten(TPendingCapture& job);
  struct TDeleted {
    std::unique_ptr<TPvClipListRec> Clip;
    int Position = 0;
  };
  bool DropFiles(TPvClipListRec& clip, const TFolderGuard& folder);
  // As DropFiles, with the files moved aside instead of removed; false (and
  // the files where they were) when they could not be moved.
  bool SetAside(TPvClipListRec& clip, const TFolderGuard& folder);
  // A clip that never held anything of its own (a failed capture) goes
  // without an undo.
  void DeleteForGood(TClipId id);
  // kept: the removed clips go into one undo batch.
  void Remove(const std::vector<TClipId>& ids, bool kept = false);
  // A run that ended without DropUndo left clips aside: nothing can bring
  // them back any more.
  static void RemoveUndoFolder();
  // The undo folder there (made when missing, owner only); false when it
  // cannot be.
  static bool MakeUndoFolder();
  // A file of the data folder moved into undoFolder; true when there is none
  // to move. Safe on any thread.
  static bool MoveFileAside(const QString& path, const QString& undoFolder, const TFolderGuard& folder);
  // The journaled store (after Load): the clip's entry written, the
  // entries of clips removed, an entry moved; each with the store's log lines.
  int8_t WriteEntry(TPvClipListRec& clip);
  bool RemoveEntries(const std::vector<const TPvClipListRec*>& clips);
  size_t StorePosition(const TPvClipListRec* clip) const;
  void LogSave(bool ok);
  int8_t LoadJournaled();
  void RemoveLeftoversJournaled(const TFolderGuard* guard);
  void StoreUnstored();
  // Entries for clips back in the list (an undo), at their places, in one
  // record; false when the store refused it.
  bool InsertEntries(const std::vector<TPvClipListRec*>& clips);
  // The files of a large deletion removed (aside: moved into the undo
  // folder) on a worker; the next one, an undo and the end wait for it.
  void RemoveFilesLater(std::vector<QString> files, const TFolderGuard& folder, bool aside = false);
  void WaitForRemover();
  std::thread FRemover;
  std::unique_ptr<TJournaledStore> FStore;
  std::vector<TClipId> FUnstored;  // captured and listed, but the store refused their entry
  void ThumbnailMade(TClipId id, uint64_t ticket, TMadeThumbnail made);
  std::vector<std::unique_ptr<TPvClipListRec>> FClips;
  std::unordered_map<TClipId, TPvClipListRec*> FById;
  TClipId FNextId = 1;
  bool FLoading = false;
  bool FLoadedFilePresent = false;
  const TFolderGuard* FLoadGuard = nullptr;
  bool FUndoable = false;
  std::vector<std::vector<TDeleted>> FUndo;  // batches, the last on top
  // Last, so that it goes first: no answer of its reaches a history being
  // taken apart.
  std::unique_ptr<TClipWriter> FWriter;
};
