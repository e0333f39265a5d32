#pragma once
// The clipboard monitor and the capture and restore of every format.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include <vector>

#include "clipboard/ContentFile.h"
#include "clipboard/PayloadPlan.h"
#include "clipboard/ThumbnailWorker.h"
// Content and thumbnail files are never opened outside the data folder.
#include "store/DataFolderGuard.h"

class IClipboardService;
class TAtomicFile;
struct TClipboardItem;
struct TClipboardSnapshot;
struct TPvClipListRec;

// A captured picture whose thumbnail is still to be made.
struct TPendingThumbnail {
  uint64_t Ticket = 0;  // as the clip's ThumbnailTicket; 0 when there is none
  TPictureSource Source;
  explicit operator bool() const { return Ticket != 0; }
};

class TClipboardManager;

// A capture on its way: described from its snapshot (DescribeCapture, GUI
// thread), its content file written and flushed (WriteCapture, any thread),
// then given to its clip (FinishCapture, GUI thread).
struct TCaptureDraft {
  TCaptureDraft();
  ~TCaptureDraft();
  TCaptureDraft(TCaptureDraft&&) noexcept;
  TCaptureDraft& operator=(TCaptureDraft&&) noexcept;
  enum class TKind { Picture, Text, Other } Kind = TKind::Other;
  QString FileName;
  QString Text;
  uint32_t BitmapFormat = 0;
  qint64 BitmapSize = 0;
  bool Deferred = false;  // the thumbnail is made later, from the content file
  QImage Blank;           // what the clip shows until then
  TMadeThumbnail Made;    // made at once otherwise
  std::unique_ptr<TClipboardSnapshot> Snapshot;  // until written
  std::unique_ptr<TClipboardManager> Content;    // prepared for the write
  // What the write left: 0 and the flushed, not yet renamed content file.
  int Written = 1;
  bool NothingReadable = false;
  std::unique_ptr<TAtomicFile> File;
  TPictureSource Source;  // the written picture, for a deferred thumbnail
  // The stored forms planned off the GUI thread for this very snapshot.
  bool Planned = false;
  std::vector<TStoredPayload> Plan;
};

class TPvClipboardManager {
public:
  TPvClipboardManager();
  ~TPvClipboardManager();  // leaves the monitoring

  // True: starts watching the clipboard and raises OnClipboardChange once at
  // once; false: stops watching.
  void SetViewerEnabled(bool enabled);

  // The content file back on the clipboard, as one offer; 0 or 1.
  int RestoreClipboard(const QString& fileName);

  // One reading of the clipboard (ReadClipboard) saved into a content file,
  // or captured into a clip: the content file, the shown text and the
  // thumbnail all come from that one snapshot. An incomplete snapshot saves
  // nothing and fails. 0 or 1.
  int SaveClipboard(const QString& fileName, const TClipboardSnapshot& snapshot);
  int CaptureClip(TPvClipListRec& clip, const TClipboardSnapshot& snapshot);
  // The same, but a picture's thumbnail is not made here when later is
  // given: the clip is described and stored at once (its thumbnail blank, of
  // the size the picture's header gives), and later tells where to make it
  // from. Every capture into the clip ends the wait for an earlier one.
  // With committing, the content file is written but not committed: it is
  // handed over, for clipdata.xml to be written beside it and the two to be
  // flushed together, clipdata.xml naming it only once it is durable
  // (CommitAfter); whoever holds it commits it. 0 then means the clip's
  // fields describe the new content, whose commit may still fail. Anything
  // read back from the content file (a picture's thumbnail) commits it
  // first. The process's spare memory is not given back then (the caller
  // does that after its save).
  int CaptureClip(TPvClipListRec& clip, const TClipboardSnapshot& snapshot, TPendingThumbnail* later,
                  std::unique_ptr<TAtomicFile>* committing = nullptr);
  // CaptureClip in its three steps, for a caller that writes off the GUI
  // thread. Describe: 0, or 1 when the capture cannot be (the clip keeps what
  // it held). Write: touches nothing but the draft and the file. Finish: as
  // CaptureClip's end; with thumbnailFile, a thumbnail made at once is handed
  // back to be written (its old file gone) instead of written here.
  int DescribeCapture(TPvClipListRec& clip, TClipboardSnapshot snapshot, bool later, TCaptureDraft& draft);
  static void WriteCapture(TCaptureDraft& draft);
  int FinishCapture(TPvClipListRec& clip, TCaptureDraft& draft, TPendingThumbnail* later,
                    std::unique_ptr<TAtomicFile>* committing, QByteArray* thumbnailFile);
  // Makes a pending thumbnail off the GUI thread; done gets it on the GUI
  // thread, with the ticket it was made for.
  void MakeThumbnailLater(TPendingThumbnail pending, std::function<void(uint64_t ticket, TMadeThumbnail)> done);
  // A ticket for a thumbnail made outside a capture (one lost with an earlier run).
  uint64_t NewThumbnailTicket() { return ++FThumbnailTickets; }
  // Gives the clip the thumbnail made for ticket, and writes its .bmp file,
  // when the clip still waits for that one; false (and nothing changes) when
  // it does not (captured again, or no picture any more). A picture that
  // could not be decoded leaves the clip without a thumbnail. With
  // thumbnailFile, the file's bytes are handed back to be written instead.
  static bool ApplyThumbnail(TPvClipListRec& clip, uint64_t ticket, const TMadeThumbnail& made,
                             QByteArray* thumbnailFile = nullptr);

  // Reads the whole clipboard without making the GUI thread wait for its
  // owner; done runs later on the GUI thread. A new reading, or CancelRead,
  // drops the one under way (its done never runs).
  void ReadClipboard(std::function<void(TClipboardSnapshot)> done);
  void CancelRead();

  // More than the user's limit (config.ini MaxClipMB): not stored, and the
  // clip keeps what it held. TooLargeText is what the user is told.
  static bool TooLarge(const TClipboardSnapshot& snapshot);
  static QString TooLargeText();

  // The clipboard owner marked the content as a password
  // (x-kde-passwordManagerHint holding "secret").
  static bool IsSecret(const TClipboardSnapshot& snapshot);

  // Once per clipboard change and once right after joining, on the GUI thread.
  std::function<void(TPvClipboardManager* sender)> OnClipboardChange;

private:
  struct TPlanning {
    TPvClipboardManager* Manager = nullptr;
    uint64_t Ticket = 0;  // of the reading under way
  };
  struct TPlannedSnapshot {
    std::vector<std::pair<const char*, qsizetype>> Key;  // the snapshot's blocks
    std::vector<TStoredPayload> Plan;
  };
  static bool WorthPlanningAhead(const TClipboardSnapshot& snapshot);
  static std::vector<std::pair<const char*, qsizetype>> SnapshotKey(const TClipboardSnapshot& snapshot);
  std::shared_ptr<TPlanning> FPlanning;
  TPlannedSnapshot FPlanned;  // for the snapshot ReadClipboard handed over last
  void ClipboardChanged();
  // True when the picture's header names a size its thumbnail may be made at later.
  // True when the picture's header names a size its thumbnail may be made at
  // later; blank: what the clip shows until then.
  static bool CanDeferThumbnail(const QByteArray& bytes, QImage* blank);
  std::shared_ptr<IClipboardService> FService;  // the one being watched
  bool FJoined = false;
  uint64_t FThumbnailTickets = 0;
  std::unique_ptr<TThumbnailWorker> FThumbnails;  // made when first needed
};

TPvClipboardManager* GetClipboardManager();
void FreeClipboardManager();
void TrimWorkingSet();

// Reads and writes the content file: every format of the clipboard as an item
// (format id, format name, size, bytes) between a list start and end byte.
// All members throw TContentError or std::exception except the two file
// operations, which return 0 or 1.
class TClipboardManager {
public:
  // The content file is written from the snapshot (without one, only read
  // back onto the clipboard).
  explicit TClipboardManager(const TClipboardSnapshot* snapshot = nullptr) : FSnapshot(snapshot) {}
  // With nothingReadable, a clipboard that yields no format at all writes
  // no file: the call returns 1 and sets *nothingReadable.
  // With committing, see TPvClipboardManager::CaptureClip.
  int SaveToContentFile(const QString& fileName, bool* nothingReadable = nullptr,
                        std::unique_ptr<TAtomicFile>* committing = nullptr);
  int LoadFromContentFile(const QString& fileName);
  // The log lines and the names a write needs from the clipboard service, on
  // the GUI thread; a write without it prepares first. After it, the write
  // itself touches nothing but the snapshot and the file, on any thread.
  void Prepare();
  // Returns how many items it wrote.
  int WriteAllFormats(QIODevice& stream);
  void ReadAllFormats(QIODevice& stream);
  // Where the data of a written format begin in the file; -1 when it was not
  // written, or not as they are.
  qint64 DataOffset(uint32_t format) const;
  // The stored forms PlanPayloads made for the snapshot's items that are
  // written, in order; without, they are planned while writing.
  void UsePlan(const std::vector<TStoredPayload>* plan) { FPlan = plan; }
  // The items of snapshot that a content file holds (Prepare logs each
  // format).
  static bool Stored(const TClipboardItem& item);
  static std::vector<TPlanItem> PlanItems(const std::vector<const TClipboardItem*>& kept);

private:
  void WritePlanned(const TClipboardItem& item, const TStoredPayload& payload, const QByteArray& typeName,
                    TContentWriter& writer);
  const TClipboardSnapshot* FSnapshot;
  const std::vector<TStoredPayload>* FPlan = nullptr;
  bool FPrepared = false;
  std::vector<QByteArray> FTypeNames;  // of each item's reply type
  std::vector<std::pair<uint32_t, qint64>> FDataOffsets;
  // The reply type of each item written, in order.
  std::vector<TReplyType> FWrittenTypes;
  bool FTypesKnown = false;
};

// The file names (last path component) of a copied file list: the lines of
// text/uri-list, or x-special/gnome-copied-files (an action line, then URIs).
// Empty when the list holds anything but local files.
QStringList CopiedFileNames(const QByteArray& data, bool gnomeCopiedFiles);
