#include "cliplist/ClipHistory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <optional>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "clipboard/PlainText.h"
#include "clipboard/umgrClipboard.h"
#include "clipboard/umgrGlobalHotKey.h"
#include "cliplist/ClipWriter.h"
#include "diag/OperationLog.h"
#include "platform/IClipboardService.h"
#include "platform/Platform.h"
#include "platform/posix/AtomicFile.h"
#include "store/DataFolderGuard.h"
#include "store/JournaledStore.h"
#include "store/Leftovers.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"
#include "sys/uVMSystem.h"

namespace {

constexpr int kActions = 3;
// From this many clips on, a deletion removes their files on a worker.
constexpr size_t kFilesOnAWorker = 256;

// A content file or thumbnail is only ever deleted inside the data folder: a
// path from a hand-edited clipdata.xml must not reach anything else.
void DeleteDataFile(const QString& path, const TFolderGuard& folder) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  if (!info.isFile() || !folder.Contains(path)) return;
  QFile::remove(path);
}

// The toolkit's Trim: spaces and control characters at both ends.
bool IsBlank(const QString& name) {
  for (QChar c : name)
    if (c.unicode() > 0x20) return false;
  return true;
}

void UnregisterHotKeys(const TPvClipListRec& clip) {
  for (int action = 0; action < kActions; ++action)
    if (clip.ShortCuts[static_cast<size_t>(action)] > 0)
      UnregisterGlobalHotKey(MakeHotKeyId(static_cast<int>(clip.ClipIndex), action));
}

void RegisterHotKeys(const TPvClipListRec& clip) {
  for (int action = 0; action < kActions; ++action) {
    const int32_t value = clip.ShortCuts[static_cast<size_t>(action)];
    if (value > 0) RegisterGlobalHotKey(static_cast<int>(clip.ClipIndex), action, value);
  }
}

TLeanClip LeanOf(const TPvClipListRec& clip) {
  TLeanClip lean;
  lean.Kind = clip.ClipType;
  lean.ShortCuts = clip.ShortCuts;
  lean.Content = clip.Content;
  lean.FileName = clip.FileName;
  return lean;
}

}  // namespace

TClipHistory::TClipHistory(QObject* parent) : QObject(parent), FWriter(std::make_unique<TClipWriter>(this)) {}

TClipHistory::~TClipHistory() {
  // A capture the writer has begun is finished, not dropped: the user copied
  // it. Its answer (its store entry, and the thumbnail's file it may ask
  // for) runs here; a thumbnail still being made is not waited for.
  for (int round = 0; round < 3 && FWriter->Pending() > 0; ++round) FWriter->Finish();
  WaitForRemover();
  DropUndo();
  Flush();
}

void TClipHistory::WaitForRemover() {
  if (FRemover.joinable()) FRemover.join();
}

void TClipHistory::Flush() {
  if (FStore) FStore->Compact();
}

bool TClipHistory::CanStore() const { return FStore ? FStore->CanStore() : GetXMLManager()->CanStore(); }

void TClipHistory::LogSave(bool ok) {
  if (ok)
    WriteLog(0, 0, QCoreApplication::translate("umgrXML", "XML 파일로 저장하기를 정상적으로 실행하였습니다."));
  else
    WriteLog(2, -19, QCoreApplication::translate("umgrXML", "XML 파일로 저장하기 중 에러가 발생하였습니다."));
}

size_t TClipHistory::StorePosition(const TPvClipListRec* clip) const {
  size_t position = 0;
  for (const auto& c : FClips) {
    if (c.get() == clip) break;
    position += c->Stored;
  }
  return position;
}

void TClipHistory::StoreUnstored() {
  if (FUnstored.empty()) return;
  std::vector<TClipId> pending;
  pending.swap(FUnstored);
  for (TClipId id : pending)
    if (TPvClipListRec* clip = Find(id); clip && !clip->Stored) WriteEntry(*clip);
}

int8_t TClipHistory::WriteEntry(TPvClipListRec& clip) {
  if (!FStore) return GetXMLManager()->WriteClip(clip);
  if (!FUnstored.empty() && !(FUnstored.size() == 1 && FUnstored[0] == clip.Id)) StoreUnstored();
  bool ok = false;
  if (clip.Stored) {
    ok = FStore->Capture(StorePosition(&clip), LeanOf(clip));
  } else {
    // A new entry goes where the clip stands among the stored ones (at the
    // end, but for a clip made earlier and stored only now).
    const size_t position = StorePosition(&clip);
    ok = FStore->Add(LeanOf(clip));
    if (ok && position + 1 < FStore->Clips().size()) FStore->Move(FStore->Clips().size() - 1, position);
    clip.Stored = ok;
  }
  LogSave(ok);
  if (!ok) {
    WriteLog(2, -17, QCoreApplication::translate("umgrXML", "XML ClipArtData 쓰기 중 에러가 발생하였습니다."));
    return -17;
  }
  WriteLog(0, 0, QCoreApplication::translate("umgrXML", "XML ClipArtData 쓰기를 정상적으로 수행하였습니다."));
  return 0;
}

bool TClipHistory::RemoveEntries(const std::vector<const TPvClipListRec*>& clips) {
  if (!FStore) return GetXMLManager()->SaveXML() == 0;
  StoreUnstored();
  std::unordered_set<const TPvClipListRec*> doomed;
  for (const TPvClipListRec* clip : clips)
    if (clip->Stored) doomed.insert(clip);
  std::vector<size_t> positions;
  positions.reserve(doomed.size());
  size_t position = 0;
  for (const auto& c : FClips) {
    if (!c->Stored) continue;
    if (doomed.count(c.get())) positions.push_back(position);
    ++position;
  }
  const bool ok = FStore->Delete(positions);
  if (ok)
    for (const TPvClipListRec* clip : doomed) const_cast<TPvClipListRec*>(clip)->Stored = false;
  LogSave(ok);
  return ok;
}

bool TClipHistory::InsertEntries(const std::vector<TPvClipListRec*>& clips) {
  if (!FStore) return false;
  StoreUnstored();
  const std::unordered_set<const TPvClipListRec*> coming(clips.begin(), clips.end());
  // Their places among the stored clips once they are back, in list order.
  std::vector<std::pair<size_t, TLeanClip>> inserted;
  inserted.reserve(clips.size());
  size_t position = 0;
  for (const auto& c : FClips) {
    if (coming.count(c.get())) {
      inserted.emplace_back(position++, LeanOf(*c));
    } else if (c->Stored) {
      ++position;
    }
  }
  const bool ok = FStore->Insert(std::move(inserted));
  if (ok)
    for (TPvClipListRec* clip : clips) clip->Stored = true;
  LogSave(ok);
  return ok;
}

TPvClipListRec* TClipHistory::At(int position) const {
  if (position < 0 || position >= Count()) return nullptr;
  return FClips[static_cast<size_t>(position)].get();
}

TPvClipListRec* TClipHistory::Find(TClipId id) const {
  const auto it = FById.find(id);
  return it == FById.end() ? nullptr : it->second;
}

TPvClipListRec* TClipHistory::FindByClipIndex(uint32_t clipIndex) const {
  for (const auto& clip : FClips)
    if (clip->ClipIndex == clipIndex) return clip.get();
  return nullptr;
}

int TClipHistory::PositionOf(TClipId id) const {
  const TPvClipListRec* clip = Find(id);
  if (!clip) return -1;
  for (size_t p = 0; p < FClips.size(); ++p)
    if (FClips[p].get() == clip) return static_cast<int>(p);
  return -1;
}

std::vector<TClipId> TClipHistory::Ids() const {
  std::vector<TClipId> ids;
  ids.reserve(FClips.size());
  for (const auto& clip : FClips) ids.push_back(clip->Id);
  return ids;
}

TClipId TClipHistory::Add(const QString& fileName) {
  auto clip = std::make_unique<TPvClipListRec>();
  clip->Id = FNextId++;
  clip->ClipIndex = FClips.empty() ? 0 : FClips.back()->ClipIndex + 1;
  clip->FileName = !IsBlank(fileName) ? fileName : TINIManager::GetDataFolder() + CreateUniqueName();
  const TClipId id = clip->Id;
  FById.emplace(id, clip.get());
  FClips.push_back(std::move(clip));
  if (!FLoading) emit ClipAdded(id);
  return id;
}

bool TClipHistory::Shown(TClipId id, bool silent) {
  TPvClipListRec* clip = Find(id);
  if (!clip) return false;
  if (FLoading ? FLoadedFilePresent : QFileInfo(clip->FileName).isFile()) {
    if (clip->ClipType == 1 && !clip->Bitmap) clip->Bitmap = std::make_unique<QImage>();
    if (FLoading) return true;
    emit ClipChanged(id);
    emit ClipCaptured(id, silent);
    return true;
  }
  DeleteForGood(id);
  return false;
}

int TClipHistory::Writing() const { return FWriter->Pending(); }

struct TClipHistory::TPendingCapture {
  TClipId Target = 0;                     // 0: a new clip
  std::unique_ptr<TPvClipListRec> Fresh;  // the new clip, until it joins the list
  uint64_t OldTicket = 0;                 // the target's thumbnail ticket before
  TCaptureDraft Draft;
  TCaptureEnded Ended;
  bool Storable = false;        // a whole reading with something to store
  uint64_t FailuresBefore = 0;  // of file writes, when it began
  bool Silent = false;          // no balloon: not the user's capture here
};

int8_t TClipHistory::Capture(TClipId target, TClipboardSnapshot snapshot, TCaptureEnded ended, bool silent) {
  const auto end = [&ended](int8_t result, TClipId id) {
    if (ended) ended(result, id);
    return result;
  };
  try {
    // The armed clip may have been deleted meanwhile: never write into it,
    // capture into a new clip instead.
    if (target && !Find(target)) target = 0;
    if (TPvClipboardManager::IsSecret(snapshot)) {
      // A password manager marked this clipboard as secret: it never goes to disk.
      WriteLog(6, 0, QCoreApplication::translate("ufrmMain", "비밀로 표시된 클립보드는 저장하지 않았습니다."));
      return end(0, 0);
    }
    auto job = std::make_shared<TPendingCapture>();
    job->Target = target;
    job->Silent = silent;
    // A reading cut short or a clipboard with nothing readable is no store failure.
    job->Storable = snapshot.Complete && std::any_of(snapshot.Items.begin(), snapshot.Items.end(), [](const TClipboardItem& item) {
      return item.Data && !item.Data->isEmpty();
    });
    job->FailuresBefore = AtomicFileFailures();
    TPvClipListRec* clip = target ? Find(target) : nullptr;
    if (!clip) {
      // A new clip joins the list only once its content is on disk.
      job->Fresh = std::make_unique<TPvClipListRec>();
      job->Fresh->FileName = TINIManager::GetDataFolder() + CreateUniqueName();
      clip = job->Fresh.get();
    }
    job->OldTicket = clip->ThumbnailTicket;
    if (GetClipboardManager()->DescribeCapture(*clip, std::move(snapshot), true, job->Draft) != 0) {
      clip->ThumbnailTicket = job->OldTicket;
      if (!job->Fresh) Shown(target, true);
      return end(-12, 0);
    }
    job->Ended = std::move(ended);
    ended = nullptr;
    FWriter->Post([this, job]() -> TClipWriter::TAnswer {
      TPvClipboardManager::WriteCapture(job->Draft);
      return [this, job] { CaptureWritten(*job); };
    });
    return 0;
  } catch (...) {
    return end(-12, 0);
  }
}

// On the GUI thread, once the capture's content file is written and flushed:
// clipdata.xml is written beside it, the two are committed in order, and only
// then does the clip show its new content.
void TClipHistory::CaptureWritten(TPendingCapture& job) {
  int8_t result = 0;
  TPendingThumbnail thumbnail;
  QByteArray thumbnailFile;
  TClipId id = job.Target;
  TPvClipListRec* clip = id ? Find(id) : nullptr;
  if (!clip) {
    // A new clip, or one deleted while its capture was written: the capture
    // becomes a new clip.
    if (!job.Fresh) {
      job.Fresh = std::make_unique<TPvClipListRec>();
      job.Fresh->FileName = job.Draft.FileName;
    }
    clip = job.Fresh.get();
    id = 0;
  }
  try {
    // What the clip said it held, for a capture that fails at any step.
    const uint8_t oldType = clip->ClipType;
    const QString oldContent = clip->Content;
    const std::optional<QImage> oldBitmap = clip->Bitmap ? std::optional<QImage>(*clip->Bitmap) : std::nullopt;
    std::unique_ptr<TAtomicFile> content;
    if (GetClipboardManager()->FinishCapture(*clip, job.Draft, &thumbnail, &content, &thumbnailFile) != 0) result = -12;
    bool stored = false;
    bool written = false;  // its element was written (in memory at least)
    bool unstored = false;  // a new clip whose entry the store refused
    if (content && result == 0) {
      // clipdata.xml is written beside the content file, the two are
      // flushed together, and clipdata.xml names it only once it is
      // durable. The views hear of it after the save: it is what the user
      // waits for.
      written = true;
      if (FStore) {
        // The content file is durable before the entry that names it.
        if (!content->Commit()) {
          result = -12;
        } else if (WriteEntry(*clip) != 0) {
          // The clip stays listed, and the next change of the store
          // stores it too (a new clip once it has joined the list).
          if (id != 0)
            FUnstored.push_back(id);
          else
            unstored = true;
        }
        stored = true;
        written = false;  // the entry holds what it held
      } else {
        stored = GetXMLManager()->WriteClip(*clip, content.get()) != 1;
        if (!content->Commit()) result = -12;
      }
    }
    content.reset();  // uncommitted: the old content file (or none) stands
    if (result != 0) {
      thumbnail = TPendingThumbnail();
      thumbnailFile = QByteArray();
      if (id == 0) {
        // A new clip that failed holds nothing of its own: its element and
        // any file of its own go with it.
        if (written) {
          DropFiles(*clip, TFolderGuard(TINIManager::GetDataFolder()));
          GetXMLManager()->SaveXML();
        }
      } else {
        clip->ClipType = oldType;
        clip->Content = oldContent;
        clip->ThumbnailTicket = job.OldTicket;
        if (oldBitmap)
          *clip->Bitmap = *oldBitmap;
        else
          clip->Bitmap.reset();
        // Its element says again what the clip holds.
        if (written) WriteEntry(*clip);
        Shown(id, true);
      }
    } else {
      if (id == 0) {
        // The new clip joins the list at its end.
        std::unique_ptr<TPvClipListRec> owned = std::move(job.Fresh);
        owned->Id = FNextId++;
        owned->ClipIndex = FClips.empty() ? 0 : FClips.back()->ClipIndex + 1;
        id = owned->Id;
        FById.emplace(id, owned.get());
        FClips.push_back(std::move(owned));
        emit ClipAdded(id);
        // The store refused its entry: the next change stores it too.
        if (unstored) FUnstored.push_back(id);
      }
      if (!Shown(id, job.Silent)) {
        id = 0;  // no content file after all: the clip went
      } else {
        if (!stored) WriteEntry(*Find(id));
        // A picture captured again as text keeps no thumbnail file (one
        // written for its picture meanwhile included).
        if (Find(id)->ClipType == 0) DeleteDataFile(Find(id)->FileName + QStringLiteral(".bmp"), TFolderGuard(TINIManager::GetDataFolder()));
      }
    }
  } catch (...) {
    result = -12;
  }
  const TClipId captured = result == 0 ? id : 0;
  if (captured && !thumbnailFile.isEmpty()) {
    const QString name = Find(captured)->FileName + QStringLiteral(".bmp");
    FWriter->Post([name, bytes = std::move(thumbnailFile)]() -> TClipWriter::TAnswer {
      WriteFileAtomic(name, bytes);
      return nullptr;
    });
  }
  if (captured && thumbnail) {
    QPointer<TClipHistory> self(this);
    GetClipboardManager()->MakeThumbnailLater(std::move(thumbnail), [self, captured](uint64_t ticket, TMadeThumbnail made) {
      if (self) self->ThumbnailMade(captured, ticket, std::move(made));
    });
  }
  // Told only when a file could not be written (a picture that does not
  // decode, a reading cut short, nothing readable: no fault of the disk).
  if (result != 0 && job.Storable && AtomicFileFailures() != job.FailuresBefore) emit CaptureNotStored(LastAtomicFileError());
  if (job.Ended) job.Ended(result, captured);
}

void TClipHistory::ThumbnailMade(TClipId id, uint64_t ticket, TMadeThumbnail made) {
  // A deleted clip is not in the list; one captured again waits for another ticket.
  TPvClipListRec* clip = Find(id);
  if (!clip || ticket == 0 || clip->ThumbnailTicket != ticket) return;
  if (!made.Ok || !IsInsideDataFolder(clip->FileName + QStringLiteral(".bmp"))) {
    if (TPvClipboardManager::ApplyThumbnail(*clip, ticket, made)) emit ThumbnailReady(id);
    return;
  }
  // The clip shows its thumbnail once the file is durable.
  const QString name = clip->FileName + QStringLiteral(".bmp");
  auto shared = std::make_shared<TMadeThumbnail>(std::move(made));
  FWriter->Post([this, id, ticket, name, shared]() -> TClipWriter::TAnswer {
    WriteFileAtomic(name, shared->Bmp);
    return [this, id, ticket, shared] {
      TPvClipListRec* clip = Find(id);
      QByteArray written;
      if (clip && TPvClipboardManager::ApplyThumbnail(*clip, ticket, *shared, &written)) emit ThumbnailReady(id);
    };
  });
}

bool TClipHistory::Restore(TClipId id) {
  const TPvClipListRec* clip = Find(id);
  return clip && GetClipboardManager()->RestoreClipboard(clip->FileName) == 0;
}

bool TClipHistory::RestorePlainText(TClipId id) {
  const TPvClipListRec* clip = Find(id);
  return clip && GetPlatform().Clipboard && OfferPlainText(clip->FileName, *GetPlatform().Clipboard);
}

void TClipHistory::Move(TClipId id, int position) {
  const int from = PositionOf(id);
  if (from < 0) return;
  const int to = std::clamp(position, 0, Count() - 1);
  if (from == to) return;
  if (FStore) {
    TPvClipListRec* moving = FClips[static_cast<size_t>(from)].get();
    const size_t storedFrom = StorePosition(moving);
    auto clip = std::move(FClips[static_cast<size_t>(from)]);
    FClips.erase(FClips.begin() + from);
    FClips.insert(FClips.begin() + to, std::move(clip));
    if (moving->Stored) LogSave(FStore->Move(storedFrom, StorePosition(moving)));
    emit ClipMoved(id, from, to);
    return;
  }
  auto clip = std::move(FClips[static_cast<size_t>(from)]);
  FClips.erase(FClips.begin() + from);
  FClips.insert(FClips.begin() + to, std::move(clip));
  // clipdata.xml keeps the list's order: the element goes before the one of
  // the next stored clip.
  TVMXMLManager* xml = GetXMLManager();
  const TPvClipListRec& moved = *FClips[static_cast<size_t>(to)];
  if (moved.XmlNode && xml->FClipNode) {
    pugi::xml_node next;
    for (size_t p = static_cast<size_t>(to) + 1; p < FClips.size() && !next; ++p) next = FClips[p]->XmlNode;
    if (next)
      xml->FClipNode.insert_move_before(moved.XmlNode, next);
    else
      xml->FClipNode.append_move(moved.XmlNode);
    xml->SaveXML();
  }
  emit ClipMoved(id, from, to);
}

bool TClipHistory::DropFiles(TPvClipListRec& clip, const TFolderGuard& folder) {
  try {
    DeleteDataFile(clip.FileName, folder);
    DeleteDataFile(clip.FileName + QStringLiteral(".bmp"), folder);
    UnregisterHotKeys(clip);
    if (clip.XmlNode) {
      GetXMLManager()->RemoveClipElement(clip.XmlNode);
      clip.XmlNode = pugi::xml_node();
    }
  } catch (...) {
    return false;
  }
  return true;
}

void TClipHistory::Remove(const std::vector<TClipId>& ids, bool kept) {
  QList<TClipId> gone;
  for (TClipId id : ids)
    if (Find(id)) gone.push_back(id);
  if (gone.isEmpty()) return;
  emit ClipsRemoving(gone);
  const std::unordered_set<TClipId> set(gone.begin(), gone.end());
  if (kept) {
    std::vector<TDeleted> batch;
    batch.reserve(static_cast<size_t>(gone.size()));
    for (size_t p = 0; p < FClips.size(); ++p)
      if (set.count(FClips[p]->Id)) batch.push_back({std::move(FClips[p]), static_cast<int>(p)});
    FUndo.push_back(std::move(batch));
  }
  std::erase_if(FClips, [&set](const std::unique_ptr<TPvClipListRec>& clip) { return !clip || set.count(clip->Id) != 0; });
  for (TClipId id : gone) FById.erase(id);
  emit ClipsRemoved(gone);
}

int8_t TClipHistory::Delete(TClipId id) {
  bool failed = false;
  bool kept = false;
  if (TPvClipListRec* clip = Find(id)) {
    try {
      std::optional<TFolderGuard> folder;
      if (!FLoadGuard) folder.emplace(TINIManager::GetDataFolder());
      const TFolderGuard& guard = FLoadGuard ? *FLoadGuard : *folder;
      kept = FUndoable && !FLoading && SetAside(*clip, guard);
      failed = !kept && !DropFiles(*clip, guard);
    } catch (...) {
      failed = true;
    }
    // The store is saved and the clip goes, whatever failed above (inside a
    // batch of the store the save is made once for all, at its end).
    try {
      if (FStore)
        RemoveEntries({clip});
      else
        GetXMLManager()->SaveXML();
    } catch (...) {
      failed = true;
    }
    if (FLoading) {
      FById.erase(id);
      std::erase_if(FClips, [id](const std::unique_ptr<TPvClipListRec>& c) { return c->Id == id; });
    } else {
      Remove({id}, kept);
    }
  }
  if (failed) {
    WriteLog(2, -5, QCoreApplication::translate("ufmeMainVST", "노드 삭제 중 에러가 발생하였습니다."));
    return -5;
  }
  WriteLog(0, 0, QCoreApplication::translate("ufmeMainVST", "노드 삭제를 정상적으로 실행하였습니다."));
  return 0;
}

void TClipHistory::RemoveFilesLater(std::vector<QString> files, const TFolderGuard& folder, bool aside) {
  WaitForRemover();
  const QString undoFolder = aside ? UndoFolderPath() : QString();
  auto list = std::make_shared<const std::vector<QString>>(std::move(files));
  auto work = [list, undoFolder, folder] {
    for (const QString& file : *list) {
      if (!undoFolder.isEmpty()) {
        // One that cannot be moved stays where it is: the undo finds it
        // there, and without an undo it is a leftover of the next start.
        MoveFileAside(file, undoFolder, folder);
        MoveFileAside(file + QStringLiteral(".bmp"), undoFolder, folder);
      } else {
        DeleteDataFile(file, folder);
        DeleteDataFile(file + QStringLiteral(".bmp"), folder);
      }
    }
  };
  try {
    FRemover = std::thread(work);
  } catch (...) {
    work();  // no thread: done here
  }
}

int8_t TClipHistory::Delete(const std::vector<TClipId>& ids, bool undoable) {
  bool failed = false;
  std::vector<TClipId> doomed;
  std::vector<TClipId> kept;
  {
    // Each clip is deleted with its own log line, but the store is saved
    // once for all of them and the views hear of them together: one save
    // per clip made deleting thousands of clips take minutes.
    TLogBatch logBatch;
    TXmlSaveBatch saveBatch(GetXMLManager());
    const TFolderGuard folder(TINIManager::GetDataFolder());
    std::vector<const TPvClipListRec*> entries;
    // Many clips: their entries go first, in one record, and their files
    // after them on a worker, so that the list answers at once (a file left
    // by a crash meanwhile is a leftover the next start removes).
    // With undo on, the worker moves the files aside instead, and an undo
    // waits for it.
    const bool onWorker = FStore && ids.size() >= kFilesOnAWorker;
    if (onWorker) {
      const bool aside = undoable && FUndoable && !FLoading && MakeUndoFolder();
      std::vector<QString> files;
      for (TClipId id : ids) {
        TPvClipListRec* clip = Find(id);
        if (!clip) continue;
        UnregisterHotKeys(*clip);
        files.push_back(clip->FileName);
        (aside ? kept : doomed).push_back(id);
        entries.push_back(clip);
      }
      const bool stored = entries.empty() || RemoveEntries(entries);
      const QString line = QCoreApplication::translate("ufmeMainVST", "노드 삭제를 정상적으로 실행하였습니다.");
      const QString failure = QCoreApplication::translate("ufmeMainVST", "노드 삭제 중 에러가 발생하였습니다.");
      for (size_t i = 0; i < entries.size(); ++i) WriteLog(stored ? 0 : 2, stored ? 0 : -5, stored ? line : failure);
      failed = !stored;
      RemoveFilesLater(std::move(files), folder, aside);
      entries.clear();
    }
    for (TClipId id : onWorker ? std::vector<TClipId>() : ids) {
      TPvClipListRec* clip = Find(id);
      if (!clip) continue;
      // A clip whose files could not be moved aside is deleted for good.
      const bool aside = undoable && FUndoable && !FLoading && SetAside(*clip, folder);
      const bool dropped = aside || DropFiles(*clip, folder);
      failed |= !dropped;
      (aside ? kept : doomed).push_back(id);
      entries.push_back(clip);
      if (!FStore) GetXMLManager()->SaveXML();
      if (dropped)
        WriteLog(0, 0, QCoreApplication::translate("ufmeMainVST", "노드 삭제를 정상적으로 실행하였습니다."));
      else
        WriteLog(2, -5, QCoreApplication::translate("ufmeMainVST", "노드 삭제 중 에러가 발생하였습니다."));
    }
    // All of them in one record.
    if (FStore && !entries.empty()) RemoveEntries(entries);
  }
  Remove(doomed);
  Remove(kept, true);
  return failed ? -5 : 0;
}

int8_t TClipHistory::Load() {
  if (!FStore) {
    FStore = std::make_unique<TJournaledStore>(GetXMLManager()->GetXMLFileName());
    // A compaction's file is written on a worker; its end (the rename and
    // the journal's restart) comes back here.
    QPointer<TClipHistory> self(this);
    FStore->SetCompactionWritten([self] {
      QMetaObject::invokeMethod(
          self.data(), [self] {
            if (self && self->FStore) self->FStore->FinishCompaction(true);
          },
          Qt::QueuedConnection);
    });
  }
  return LoadJournaled();
}

int8_t TClipHistory::LoadJournaled() {
  try {
    TLogBatch logBatch;
    const QString folder = TINIManager::GetDataFolder();
    // A run that ended without DropUndo left clips aside: nothing can bring
    // them back any more.
    RemoveUndoFolder();
    // Whether each clip's content file exists, and which files nobody lists,
    // come from one listing of the data folder instead of a look at each file.
    TFolderGuard guard(folder);
    if (std::shared_ptr<const TFolderListing> listing = TakeJournaledStoreListing(folder))
      guard.AdoptListing(std::move(listing));
    else if (std::shared_ptr<const TFolderListing> read = TakePreloadedListing(folder))
      guard.AdoptListing(std::move(read));
    else
      guard.TakeListing();
    if (!FStore->Load()) {
      WriteLog(2, -18, QCoreApplication::translate("umgrXML", "XML 로드 중 에러가 발생하였습니다."));
    } else if (FStore->CanStore()) {
      WriteLog(0, 0, QCoreApplication::translate("umgrXML", "XML로드를 정상적으로 수행하였습니다."));
    }
    const std::vector<TLeanClip>& stored = FStore->Clips();
    if (!stored.empty()) {
      emit LoadBegun();
      FLoading = true;
      FLoadGuard = &guard;
      struct TEndLoad {
        TClipHistory* History;
        ~TEndLoad() {
          History->FLoading = false;
          History->FLoadGuard = nullptr;
          emit History->Loaded();
        }
      } endLoad{this};
      FClips.reserve(FClips.size() + stored.size());
      FById.reserve(FClips.size() + stored.size());
      const QString readLine = QCoreApplication::translate("umgrXML", "XML ClipArtData 읽기를 정상적으로 수행하였습니다.");
      std::vector<const TPvClipListRec*> lost;
      std::vector<TClipId> lostIds;
      // Clip indexes are dense over the clips that stay.
      uint32_t nextIndex = FClips.empty() ? 0 : FClips.back()->ClipIndex + 1;
      for (const TLeanClip& lean : stored) {
        auto owned = std::make_unique<TPvClipListRec>();
        TPvClipListRec* clip = owned.get();
        clip->Id = FNextId++;
        clip->Stored = true;
        bool present = false;
        clip->FileName = ContainedFileName(lean.FileName, guard, present);
        clip->ClipIndex = nextIndex;
        if (present) ++nextIndex;
        clip->ClipType = lean.Kind;
        clip->ShortCuts = lean.ShortCuts;
        clip->Content = lean.Content;
        if (lean.ContentBad) {
          WriteLog(2, -16, QCoreApplication::translate("umgrXML", "XML ClipArtData 읽기 중 에러가 발생하였습니다."));
        } else {
          if (clip->ClipType == 1) {
            clip->Bitmap = std::make_unique<QImage>();
            const QString thumbnail = clip->FileName + QStringLiteral(".bmp");
            bool there = false;
            QImage image;
            if (present && guard.Contains(thumbnail, &there) && there && image.load(thumbnail, "BMP"))
              *clip->Bitmap = std::move(image);
            else
              *clip->Bitmap = PlaceholderThumbnail();
          }
          WriteLog(0, 0, readLine);
        }
        FById.emplace(clip->Id, clip);
        FClips.push_back(std::move(owned));
        if (present) {
          RegisterHotKeys(*clip);
        } else {
          lost.push_back(clip);
          lostIds.push_back(clip->Id);
        }
      }
      if (!lost.empty()) {
        // The clips whose content file is gone go, with one record for all.
        for (const TPvClipListRec* clip : lost) {
          const bool dropped = DropFiles(*const_cast<TPvClipListRec*>(clip), guard);
          if (dropped)
            WriteLog(0, 0, QCoreApplication::translate("ufmeMainVST", "노드 삭제를 정상적으로 실행하였습니다."));
          else
            WriteLog(2, -5, QCoreApplication::translate("ufmeMainVST", "노드 삭제 중 에러가 발생하였습니다."));
        }
        RemoveEntries(lost);
        const std::unordered_set<TClipId> gone(lostIds.begin(), lostIds.end());
        std::erase_if(FClips, [&gone](const std::unique_ptr<TPvClipListRec>& c) { return gone.count(c->Id) != 0; });
        for (TClipId id : lostIds) FById.erase(id);
      }
    }
    RemoveLeftoversJournaled(&guard);
    MakeMissingThumbnails();
    TrimWorkingSet();
  } catch (...) {
    WriteLog(2, -20, QCoreApplication::translate("ufmeMainVST", "불러오기 중 에러가 발생하였습니다."));
    return -20;
  }
  WriteLog(0, 0, QCoreApplication::translate("ufmeMainVST", "불러오기를 정상적으로 실행하였습니다."));
  return 0;
}

// The files no clip lists: a name any entry holds counts, by its full path
// and by its last part, and so does each clip's own file.
void TClipHistory::RemoveLeftoversJournaled(const TFolderGuard* guard) {
  if (!FStore->CanStore()) return;
  const QString folder = TINIManager::GetDataFolder();
  const QByteArray base = QFile::encodeName(folder);
  const std::string_view baseView(base.constData(), static_cast<size_t>(base.size()));
  std::vector<QByteArray> paths;
  paths.reserve(FStore->Clips().size() + FClips.size());
  for (const TLeanClip& lean : FStore->Clips()) paths.push_back(lean.FileName.toUtf8());
  for (const auto& clip : FClips) paths.push_back(QFile::encodeName(clip->FileName));
  // Clips an undo can bring back: their files may still be on their way
  // into the undo folder.
  for (const auto& batch : FUndo)
    for (const TDeleted& deleted : batch) paths.push_back(QFile::encodeName(deleted.Clip->FileName));
  std::unordered_set<std::string_view> names;
  names.reserve(paths.size() * 2);
  for (const QByteArray& path : paths) {
    const std::string_view view(path.constData(), static_cast<size_t>(path.size()));
    AddListedPath(view, baseView, names);
    const size_t cut = view.find_last_of("/\\");
    names.insert(cut == std::string_view::npos ? view : view.substr(cut + 1));
  }
  int removed = 0;
  TFolderGuard own(folder);
  if (!guard || guard->Folder() != folder || !guard->Listing()) {
    own.TakeListing();
    guard = &own;
  }
  if (const TFolderListing* listing = guard->Listing()) removed = RemoveLeftoverFiles(folder, names, *listing);
  if (removed > 0) WriteLog(0, 0, QCoreApplication::translate("ufmeMainVST", "목록에 없는 파일 %1개를 지웠습니다.").arg(removed));
}

// A name any element holds counts as listed, also as a name in the data folder.
void TClipHistory::RemoveLeftovers() {
  if (FStore) {
    RemoveLeftoversJournaled(nullptr);
    return;
  }
  TVMXMLManager* xml = GetXMLManager();
  if (!xml->CanStore()) return;
  const QString folder = TINIManager::GetDataFolder();
  auto leafOf = [](const QString& path) {
    return path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
  };
  int removed = 0;
  const TFolderGuard* guard = xml->LoadGuard();
  const QByteArray base = QFile::encodeName(folder);
  const std::string_view baseView(base.constData(), static_cast<size_t>(base.size()));
  // Clips not read from an element (none at start-up) list their files too.
  std::vector<QByteArray> unread;
  for (const auto& clip : FClips)
    if (!clip->XmlNode) unread.push_back(QFile::encodeName(clip->FileName));
  std::unordered_set<std::string_view> names;
  for (const QByteArray& name : unread) AddListedPath(std::string_view(name.constData(), static_cast<size_t>(name.size())), baseView, names);
  if (const std::vector<QString>* found = xml->PreloadedLeftovers(folder)) {
    // Start-up's thread compared the listing with the elements already.
    std::vector<QString> candidates;
    for (const QString& path : *found) {
      const QByteArray name = QFile::encodeName(path.mid(folder.size()));
      const std::string_view view(name.constData(), static_cast<size_t>(name.size()));
      if (names.count(view) || (view.size() >= 4 && view.substr(view.size() - 4) == ".bmp" && names.count(view.substr(0, view.size() - 4))))
        continue;
      candidates.push_back(path);
    }
    removed = RemoveLeftoverCandidates(candidates);
  } else if (const TFolderListing* listing = guard && guard->Folder() == folder ? guard->Listing() : nullptr) {
    // The same test on the names as the file system stores them (UTF-8, as
    // the elements hold them): a file of the folder is listed when an element
    // names it by its full path or by its last part, or a clip not read from
    // an element names it.
    names.reserve(FClips.size() * 2);
    AddListedNames(xml->FClipNode, baseView, names);
    removed = RemoveLeftoverFiles(folder, names, *listing);
  } else {
    QSet<QString> listed;
    for (const auto& clip : FClips) listed.insert(clip->FileName);
    for (pugi::xml_node element = xml->FClipNode.first_child(); element; element = element.next_sibling()) {
      for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(a.name(), "FileName") != 0) continue;
        const QString stored = QString::fromUtf8(a.value());
        listed.insert(stored);
        listed.insert(folder + leafOf(stored));
      }
    }
    removed = RemoveLeftoverFiles(folder, listed);
  }
  if (removed > 0) WriteLog(0, 0, QCoreApplication::translate("ufmeMainVST", "목록에 없는 파일 %1개를 지웠습니다.").arg(removed));
}

void TClipHistory::SetShortCut(TClipId id, int action, int32_t value) {
  TPvClipListRec* clip = Find(id);
  if (!clip || action < 0 || action >= kActions) return;
  clip->ShortCuts[static_cast<size_t>(action)] = value;
  if (value > 0) RegisterGlobalHotKey(static_cast<int>(clip->ClipIndex), action, value);
  Store(id);
}

void TClipHistory::Store(TClipId id) {
  TPvClipListRec* clip = Find(id);
  if (!clip) return;
  WriteEntry(*clip);
  emit ClipChanged(id);
}

void TClipHistory::Touch(TClipId id) {
  if (Find(id)) emit ClipChanged(id);
}

int8_t TClipHistory::CheckDuplicateShortCut(int value) const {
  if (value == 0) return 0;
  try {
    for (size_t p = 0; p < FClips.size(); ++p) {
      for (int action = 0; action < kActions; ++action) {
        if (FClips[p]->ShortCuts[static_cast<size_t>(action)] == value) {
          WriteLog(3, -3, QCoreApplication::translate("ufmeMainVST", "이미 번호 %1에서 등록된 핫키 입니다.").arg(p + 1));
          return -3;
        }
      }
    }
  } catch (...) {
    WriteLog(2, -4, QCoreApplication::translate("ufmeMainVST", "핫키 확인 중 예외가 발생하였습니다."));
    return -4;
  }
  return 0;
}

void TClipHistory::UnregisterAllHotKeys() {
  for (const auto& clip : FClips) UnregisterHotKeys(*clip);
}
