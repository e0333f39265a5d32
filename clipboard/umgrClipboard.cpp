#include "clipboard/umgrClipboard.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <optional>
#include <vector>

#include "clipboard/ContentFile.h"
#include "clipboard/PayloadPlan.h"
#include "clipboard/Thumbnail.h"
#include "store/PvClipListRec.h"
#include "diag/OperationLog.h"
#include "platform/ClipboardReadCap.h"
#include "platform/ClipboardTargets.h"
#include "platform/IClipboardService.h"
#include "platform/ISystemInfo.h"
#include "platform/Platform.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/OwnFile.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"
#include "sys/uVMSystem.h"

namespace {
TPvClipboardManager* g_clipboardManager = nullptr;

IClipboardService& Clipboard() { return *GetPlatform().Clipboard; }

// The user's limit, read at each capture: an edited config.ini counts from
// the next copy on.
void ApplyReadCap() { SetClipboardReadCap(qint64(GetINIManager()->ReadMaxClipMB()) << 20); }

// Content and thumbnail files hold a user's clipboard: written whole or not
// at all (every write checked, flushed, renamed over the old file), readable
// by the user alone. The content file is streamed, format by format, so a
// large clipboard is never held twice.
class TDurableFileDevice : public QIODevice {
public:
  bool Open(const QString& target) { return FFile->Open(target) && QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  bool Commit() {
    QIODevice::close();
    return FFile->Commit();
  }
  // The written file, not yet committed.
  std::unique_ptr<TAtomicFile> Release() {
    QIODevice::close();
    return std::move(FFile);
  }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    return FFile->Write(data, static_cast<size_t>(size)) ? size : -1;
  }

private:
  std::unique_ptr<TAtomicFile> FFile = std::make_unique<TAtomicFile>();  // dropped without Commit: the old file stays
};

bool WritePrivateFile(const QString& fileName, const QByteArray& bytes) { return WriteFileAtomic(fileName, bytes); }

struct TOffered {
  uint32_t Format;
  QByteArray Name;
  const std::optional<QByteArray>* Data;
};

// The offered formats with their names; the predefined STRING has none.
std::vector<TOffered> OfferedFormats(IClipboardService& clipboard, const TClipboardSnapshot& snapshot) {
  std::vector<TOffered> offered;
  const uint32_t string = clipboard.RegisterFormat("STRING");
  for (const TClipboardItem& item : snapshot.Items) {
    QByteArray name = item.Name;
    if (name.isEmpty() && item.Format != 0 && item.Format == string) name = "STRING";
    offered.push_back({item.Format, name, &item.Data});
  }
  return offered;
}

const TOffered* FindOffered(const std::vector<TOffered>& offered, const char* name) {
  for (const auto& o : offered)
    if (o.Name == name) return &o;
  return nullptr;
}

// The image target a bitmap is read from: a raster type the image readers
// know, PNG and BMP first.
const TOffered* FindBitmap(const std::vector<TOffered>& offered) {
  static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
  static const char* const preferred[] = {"image/png", "image/bmp", "image/x-bmp", "image/x-MS-bmp"};
  for (const char* name : preferred)
    if (const TOffered* o = FindOffered(offered, name); o && readable.contains(QByteArray(name))) return o;
  for (const auto& o : offered)
    if (o.Name.startsWith("image/") && !o.Name.startsWith("image/svg") && readable.contains(o.Name)) return &o;
  return nullptr;
}

QByteArray UpToZero(const QByteArray& data) {
  const qsizetype zero = data.indexOf('\0');
  return zero < 0 ? data : data.left(zero);
}

// The text of the clipboard in its charset, up to its first zero byte.
std::optional<QString> ClipboardText(const std::vector<TOffered>& offered) {
  struct TTextForm {
    const char* Name;
    QString (*Decode)(const QByteArray&);
  };
  static const TTextForm forms[] = {
      {"UTF8_STRING", [](const QByteArray& b) { return TextFromUtf8(b); }},
      {"text/plain;charset=utf-8", [](const QByteArray& b) { return TextFromUtf8(b); }},
      {"STRING", [](const QByteArray& b) { return QString::fromLatin1(b); }},
      {"text/plain", [](const QByteArray& b) { return TextFromLocal8Bit(b); }},
  };
  for (const auto& form : forms) {
    const TOffered* o = FindOffered(offered, form.Name);
    if (!o || !*o->Data) continue;
    return form.Decode(UpToZero(**o->Data));
  }
  return std::nullopt;
}

std::optional<QStringList> ClipboardFiles(const std::vector<TOffered>& offered) {
  for (bool gnome : {true, false}) {
    const TOffered* o = FindOffered(offered, gnome ? "x-special/gnome-copied-files" : "text/uri-list");
    if (!o || !*o->Data) continue;
    QStringList names = CopiedFileNames(**o->Data, gnome);
    if (!names.isEmpty()) return names;
  }
  return std::nullopt;
}
}  // namespace

// ---------------------------------------------------------------------------
// The monitor

TCaptureDraft::TCaptureDraft() = default;
TCaptureDraft::~TCaptureDraft() = default;
TCaptureDraft::TCaptureDraft(TCaptureDraft&&) noexcept = default;
TCaptureDraft& TCaptureDraft::operator=(TCaptureDraft&&) noexcept = default;

TPvClipboardManager::TPvClipboardManager() : FPlanning(std::make_shared<TPlanning>()) { FPlanning->Manager = this; }

TPvClipboardManager::~TPvClipboardManager() {
  FPlanning->Manager = nullptr;
  SetViewerEnabled(false);
  if (FService) FService->SetChangeHandler({});
}

void TPvClipboardManager::SetViewerEnabled(bool enabled) {
  if (enabled) {
    if (FJoined) return;
    FService = GetPlatform().Clipboard;
    FService->SetChangeHandler([this] { ClipboardChanged(); });
    FJoined = FService->StartMonitoring();
    // The platform reports changes only; the moment of joining counts as one.
    if (FJoined) ClipboardChanged();
  } else if (FJoined) {
    FService->StopMonitoring();
    FJoined = false;
  }
}

void TPvClipboardManager::ClipboardChanged() {
  if (OnClipboardChange) OnClipboardChange(this);
}

int TPvClipboardManager::SaveClipboard(const QString& fileName, const TClipboardSnapshot& snapshot) {
  TClipboardManager manager(&snapshot);
  return manager.SaveToContentFile(fileName);
}

int TPvClipboardManager::RestoreClipboard(const QString& fileName) {
  TClipboardManager manager;
  return manager.LoadFromContentFile(fileName);
}

// How the items will be stored is worked out off the GUI thread too, before
// done runs: comparing, decoding and compressing a large picture takes a
// while. A newer reading or CancelRead drops the plan under way with it.
void TPvClipboardManager::ReadClipboard(std::function<void(TClipboardSnapshot)> done) {
  ApplyReadCap();
  const uint64_t ticket = ++FPlanning->Ticket;
  std::shared_ptr<TPlanning> planning = FPlanning;
  Clipboard().ReadAsync([planning, ticket, done = std::move(done)](TClipboardSnapshot snapshot) mutable {
    // A small clipboard is planned while writing, as quickly as handed on.
    if (!snapshot.Complete || !QCoreApplication::instance() || !WorthPlanningAhead(snapshot)) {
      done(std::move(snapshot));
      return;
    }
    QThreadPool::globalInstance()->start([planning, ticket, done = std::move(done), snapshot = std::move(snapshot)]() mutable {
      std::vector<const TClipboardItem*> kept;
      for (const TClipboardItem& item : snapshot.Items)
        if (TClipboardManager::Stored(item)) kept.push_back(&item);
      auto plan = std::make_shared<TPlannedSnapshot>();
      try {
        plan->Plan = PlanPayloads(TClipboardManager::PlanItems(kept));
        plan->Key = SnapshotKey(snapshot);
      } catch (...) {
        plan.reset();  // planned again while writing
      }
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) return;
      QMetaObject::invokeMethod(
          app,
          [planning, ticket, done = std::move(done), snapshot = std::move(snapshot), plan]() mutable {
            if (planning->Ticket != ticket || !planning->Manager) return;
            if (plan) planning->Manager->FPlanned = std::move(*plan);
            done(std::move(snapshot));
          },
          Qt::QueuedConnection);
    });
  });
}

void TPvClipboardManager::CancelRead() {
  ++FPlanning->Ticket;
  Clipboard().CancelRead();
}

// Below a megabyte, comparing, compressing and checking a picture's copies
// take a few milliseconds: planned while writing, the capture ends at once.
bool TPvClipboardManager::WorthPlanningAhead(const TClipboardSnapshot& snapshot) {
  qint64 total = 0;
  for (const TClipboardItem& item : snapshot.Items)
    if (TClipboardManager::Stored(item)) total += item.Data->size();
  return total >= (qint64(1) << 20);
}

std::vector<std::pair<const char*, qsizetype>> TPvClipboardManager::SnapshotKey(const TClipboardSnapshot& snapshot) {
  std::vector<std::pair<const char*, qsizetype>> key;
  for (const TClipboardItem& item : snapshot.Items)
    key.emplace_back(item.Data ? item.Data->constData() : nullptr, item.Data ? item.Data->size() : -1);
  return key;
}

bool TPvClipboardManager::TooLarge(const TClipboardSnapshot& snapshot) {
  if (snapshot.TooLarge) return true;
  qint64 total = 0;
  for (const TClipboardItem& item : snapshot.Items)
    if (item.Data) total += item.Data->size();
  return total > ClipboardReadCap();
}

QString TPvClipboardManager::TooLargeText() {
  return QCoreApplication::translate("umgrClipboard", "클립보드가 %1 MB보다 커서 저장하지 않았습니다. (config.ini MaxClipMB)")
      .arg(ClipboardReadCap() >> 20);
}

bool TPvClipboardManager::IsSecret(const TClipboardSnapshot& snapshot) {
  const uint32_t hint = Clipboard().RegisterFormat("x-kde-passwordManagerHint");
  const TClipboardItem* item = hint != 0 ? snapshot.Find(hint) : nullptr;
  return item && item->Data && UpToZero(*item->Data).trimmed() == "secret";
}

int TPvClipboardManager::CaptureClip(TPvClipListRec& clip, const TClipboardSnapshot& snapshot) {
  return CaptureClip(clip, snapshot, nullptr);
}

int TPvClipboardManager::CaptureClip(TPvClipListRec& clip, const TClipboardSnapshot& snapshot, TPendingThumbnail* later,
                                     std::unique_ptr<TAtomicFile>* committing) {
  TCaptureDraft draft;
  if (DescribeCapture(clip, snapshot, later != nullptr, draft) != 0) return 1;
  WriteCapture(draft);
  return FinishCapture(clip, draft, later, committing, nullptr);
}

int TPvClipboardManager::DescribeCapture(TPvClipListRec& clip, TClipboardSnapshot snapshot, bool later, TCaptureDraft& draft) {
  // A thumbnail still being made for this clip shows what it held before.
  clip.ThumbnailTicket = 0;
  draft = TCaptureDraft();
  draft.FileName = clip.FileName;
  draft.Snapshot = std::make_unique<TClipboardSnapshot>(std::move(snapshot));
  // Described first, from the snapshot alone: whatever can fail here fails
  // before the content file is touched, so the clip keeps what it held.
  // An owner that stopped answering (or a reading cut short) left formats
  // unread: not a whole copy, and nothing to write.
  if (!draft.Snapshot->Complete || TooLarge(*draft.Snapshot)) return 1;
  // The plan made off the GUI thread for this very snapshot (the same blocks).
  TPlannedSnapshot planned = std::move(FPlanned);
  FPlanned = TPlannedSnapshot();
  if (!planned.Key.empty() && planned.Key == SnapshotKey(*draft.Snapshot)) {
    draft.Planned = true;
    draft.Plan = std::move(planned.Plan);
  }
  const QString thumbName = clip.FileName + QStringLiteral(".bmp");
  try {
    const std::vector<TOffered> offered = OfferedFormats(Clipboard(), *draft.Snapshot);
    if (const TOffered* bitmap = FindBitmap(offered)) {
      draft.Kind = TCaptureDraft::TKind::Picture;
      if (!*bitmap->Data || !IsInsideDataFolder(thumbName)) return 1;
      draft.BitmapFormat = bitmap->Format;
      draft.BitmapSize = (*bitmap->Data)->size();
      // A picture whose header allows it is decoded later, from the content
      // file; any other must decode now, or it is no capture.
      if (later && CanDeferThumbnail(**bitmap->Data, &draft.Blank)) {
        draft.Deferred = true;
      } else {
        draft.Made = MakePictureThumbnail(**bitmap->Data);
        if (!draft.Made.Ok) return 1;
      }
    } else if (const auto files = ClipboardFiles(offered)) {
      // A file manager offers the paths as text too; the copied files decide.
      draft.Kind = TCaptureDraft::TKind::Text;
      draft.Text = TruncateText(files->join(QStringLiteral(", ")), 200, -2);
    } else if (const auto plain = ClipboardText(offered)) {
      draft.Kind = TCaptureDraft::TKind::Text;
      draft.Text = TruncateText(*plain, 200, -2);
    }
    draft.Content = std::make_unique<TClipboardManager>(draft.Snapshot.get());
    draft.Content->Prepare();
  } catch (...) {
    return 1;
  }
  return 0;
}

void TPvClipboardManager::WriteCapture(TCaptureDraft& draft) {
  if (draft.Content && draft.Planned) draft.Content->UsePlan(&draft.Plan);
  draft.Written = draft.Content ? draft.Content->SaveToContentFile(draft.FileName, &draft.NothingReadable, &draft.File) : 1;
  if (draft.Written == 0 && draft.File) {
    if (draft.Deferred) {
      // Opened before the rename: the thumbnail is made from this very file
      // even when a later capture has replaced it by then.
      const qint64 offset = draft.Content->DataOffset(draft.BitmapFormat);
      const int fd = offset >= 0 ? draft.File->OpenForReading() : -1;
      if (fd >= 0) {
        draft.Source = TPictureSource(fd, offset, draft.BitmapSize);
      } else if (const TClipboardItem* picture = draft.Snapshot->Find(draft.BitmapFormat); picture && picture->Data) {
        // Not stored as it came (compressed, or kept once for several
        // formats): made from the capture's bytes instead, here.
        draft.Made = MakePictureThumbnail(*picture->Data);
        draft.Deferred = false;
      }
    }
    // The long part of the commit; the renames stay with whoever commits.
    if (!draft.File->Flush()) draft.Written = 1;
  }
  // The capture's bytes are not needed any more (freed here, off the GUI
  // thread, when this runs on a writer).
  draft.Content.reset();
  draft.Snapshot.reset();
}

int TPvClipboardManager::FinishCapture(TPvClipListRec& clip, TCaptureDraft& draft, TPendingThumbnail* later,
                                       std::unique_ptr<TAtomicFile>* committing, QByteArray* thumbnailFile) {
  if (later) *later = TPendingThumbnail();
  if (thumbnailFile) *thumbnailFile = QByteArray();
  // A clip whose content could not be saved is not described as captured;
  // a clipboard with nothing readable on it is not a clip at all (a new clip
  // then has no file and goes, an older one keeps what it held).
  if (draft.Written != 0 || !draft.File) {
    if (draft.NothingReadable) WriteLog(6, 0, QCoreApplication::translate("umgrClipboard", "읽을 수 있는 형식이 없는 클립보드는 저장하지 않았습니다."));
    return 1;
  }
  if (committing) {
    *committing = std::move(draft.File);
  } else if (!draft.File->Commit()) {
    return 1;
  }
  try {
    const QString thumbName = clip.FileName + QStringLiteral(".bmp");
    if (draft.Kind == TCaptureDraft::TKind::Picture) {
      // The thumbnail is read back from, and its file may replace an older
      // one over, a content file that is in place.
      if (committing && *committing && !(*committing)->Commit()) return 1;
      clip.ClipType = 1;
      if (!clip.Bitmap) clip.Bitmap = std::make_unique<QImage>();
      if (draft.Deferred && later && draft.Source.IsOpen()) {
        later->Source = std::move(draft.Source);
        later->Ticket = clip.ThumbnailTicket = ++FThumbnailTickets;
        // Blank at the size the thumbnail will have: the row keeps its height.
        *clip.Bitmap = draft.Blank;
        // Until the new one is written, the old file is not this clip's thumbnail.
        QFile::remove(thumbName);
        return 0;
      }
      if (draft.Deferred) {
        // The content file could not be read back: no thumbnail, as for a
        // picture that does not decode.
        *clip.Bitmap = QImage();
        QFile::remove(thumbName);
        return 0;
      }
      *clip.Bitmap = draft.Made.Ok ? draft.Made.Image : QImage();
      // The clip is stored now: a thumbnail that cannot be written is only
      // missing (the old one must not stand for the new picture).
      if (draft.Made.Ok && thumbnailFile) {
        QFile::remove(thumbName);
        *thumbnailFile = draft.Made.Bmp;
      } else if (!draft.Made.Ok || !WritePrivateFile(thumbName, draft.Made.Bmp)) {
        QFile::remove(thumbName);
      }
      return 0;
    }
    if (draft.Kind == TCaptureDraft::TKind::Text) {
      clip.ClipType = 0;
      clip.Content = draft.Text;
    }
    return 0;
  } catch (...) {
    return 1;
  }
}

// A picture whose header names a size it may be decoded at is made later,
// from the committed content file: the decoder then holds no copy of the
// capture. Anything else (no header, too large) is made at once, as before.
bool TPvClipboardManager::CanDeferThumbnail(const QByteArray& bytes, QImage* blank) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const QSize size = QImageReader(&buffer).size();
  const qint64 limit = std::max<qint64>(qint64(64) << 20, qint64(16) * bytes.size());
  int w = 0, h = 0;
  if (!size.isValid() || qint64(size.width()) * size.height() * 4 > limit || !ThumbnailSize(size.width(), size.height(), w, h))
    return false;
  if (blank) {
    *blank = w > 0 && h > 0 ? QImage(w, h, QImage::Format_RGB32) : QImage();
    if (!blank->isNull()) blank->fill(Qt::white);
  }
  return true;
}

void TPvClipboardManager::MakeThumbnailLater(TPendingThumbnail pending,
                                             std::function<void(uint64_t ticket, TMadeThumbnail)> done) {
  if (!pending) return;
  if (!FThumbnails) FThumbnails = std::make_unique<TThumbnailWorker>();
  FThumbnails->Make(std::move(pending.Source), [ticket = pending.Ticket, done = std::move(done)](TMadeThumbnail made) {
    if (done) done(ticket, std::move(made));
  });
}

bool TPvClipboardManager::ApplyThumbnail(TPvClipListRec& clip, uint64_t ticket, const TMadeThumbnail& made,
                                         QByteArray* thumbnailFile) {
  if (ticket == 0 || clip.ThumbnailTicket != ticket || clip.ClipType != 1) return false;
  clip.ThumbnailTicket = 0;
  if (!clip.Bitmap) clip.Bitmap = std::make_unique<QImage>();
  *clip.Bitmap = made.Ok ? made.Image : QImage();
  const QString thumbName = clip.FileName + QStringLiteral(".bmp");
  if (thumbnailFile) *thumbnailFile = made.Ok && IsInsideDataFolder(thumbName) ? made.Bmp : QByteArray();
  else if (made.Ok && IsInsideDataFolder(thumbName)) WritePrivateFile(thumbName, made.Bmp);
  return true;
}

TPvClipboardManager* GetClipboardManager() {
  if (!g_clipboardManager) g_clipboardManager = new TPvClipboardManager();
  return g_clipboardManager;
}

void FreeClipboardManager() {
  delete g_clipboardManager;
  g_clipboardManager = nullptr;
}

void TrimWorkingSet() { GetPlatform().System->TrimWorkingSet(); }

// ---------------------------------------------------------------------------
// The content file

int TClipboardManager::SaveToContentFile(const QString& fileName, bool* nothingReadable,
                                         std::unique_ptr<TAtomicFile>* committing) {
  int result = 1;
  try {
    if (IsInsideDataFolder(fileName)) {
      TDurableFileDevice file;
      if (file.Open(fileName)) {
        const int items = WriteAllFormats(file);
        if (items == 0 && nothingReadable) {
          *nothingReadable = true;
        } else if (committing) {
          *committing = file.Release();
          result = 0;
        } else {
          result = file.Commit() ? 0 : 1;
        }
      }
    }
  } catch (...) {
    result = 1;
  }
  if (!committing) TrimWorkingSet();
  return result;
}

int TClipboardManager::LoadFromContentFile(const QString& fileName) {
  if (!IsInsideDataFolder(fileName) || !QFileInfo(fileName).isFile()) return 1;
  int result = 1;
  try {
    QFile file(fileName);
    if (OpenOwnFile(file)) {
      ReadAllFormats(file);
      result = 0;
    }
  } catch (...) {
    result = 1;
  }
  TrimWorkingSet();
  return result;
}

int TClipboardManager::WriteAllFormats(QIODevice& stream) {
  if (!FSnapshot) throw TContentError("nothing was read to write");
  if (!FPrepared) Prepare();
  const TClipboardSnapshot& snapshot = *FSnapshot;
  // An owner that stopped answering (or a reading cut short) leaves formats
  // unread: not a whole copy.
  if (!snapshot.Complete) throw TContentError("the clipboard could not be read whole");
  TContentWriter writer(stream);
  FWrittenTypes.clear();
  FDataOffsets.clear();
  FTypesKnown = false;
  std::vector<const TClipboardItem*> kept;
  std::vector<size_t> keptAt;  // their places in the snapshot
  for (size_t i = 0; i < snapshot.Items.size(); ++i) {
    if (!Stored(snapshot.Items[i])) continue;
    kept.push_back(&snapshot.Items[i]);
    keptAt.push_back(i);
  }
  const std::vector<TStoredPayload> planned = FPlan ? std::vector<TStoredPayload>() : PlanPayloads(PlanItems(kept));
  const std::vector<TStoredPayload>& plan = FPlan ? *FPlan : planned;
  if (plan.size() != kept.size()) throw TContentError("the plan is not this clipboard's");
  const bool kinds = std::any_of(plan.begin(), plan.end(), [](const TStoredPayload& p) { return p.Kind != TPayloadKind::Bytes; });
  writer.WriteByte(kinds ? kContentListStartKinds : kContentListStart);
  int items = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    WritePlanned(*kept[i], plan[i], FTypeNames[keptAt[i]], writer);
    // Empty blocks alone make no clip worth keeping.
    if (!kept[i]->Data->isEmpty()) ++items;
  }
  if (FTypesKnown) {
    const QByteArray table = EncodeReplyTypes(FWrittenTypes);
    writer.WriteInteger(0);
    writer.WriteString(QByteArray());
    writer.WriteInteger(static_cast<int32_t>(table.size()));
    writer.WriteBytes(table.constData(), table.size());
  }
  writer.WriteByte(kContentListEnd);
  return items;
}

void TClipboardManager::Prepare() {
  FPrepared = true;
  FTypeNames.clear();
  if (!FSnapshot) return;
  FTypeNames.reserve(FSnapshot->Items.size());
  for (const TClipboardItem& item : FSnapshot->Items) {
    WriteLogText(QString::fromLocal8Bit(item.Name));
    // Reading it would change what the user copied from (a link inserted
    // into the document): it was not asked for, and the clip goes without it.
    if (IsSideEffectTarget(item.Name))
      WriteLog(6, 0, QCoreApplication::translate("umgrClipboard", "원본을 바꾸는 형식이라 읽지 않았습니다 : %1").arg(QString::fromLocal8Bit(item.Name)));
    FTypeNames.push_back(item.Type && item.Data ? Clipboard().GetFormatName(item.Type) : QByteArray());
  }
}

bool TClipboardManager::Stored(const TClipboardItem& item) {
  // The size field is a signed 32-bit number. An empty block is a format
  // too (GTK's empty COMPOUND_TEXT): kept, and served back empty.
  return !IsSideEffectTarget(item.Name) && item.Data && item.Data->size() <= INT32_MAX;
}

std::vector<TPlanItem> TClipboardManager::PlanItems(const std::vector<const TClipboardItem*>& kept) {
  std::vector<TPlanItem> items;
  for (const TClipboardItem* item : kept) items.push_back({item->Name, *item->Data});
  return items;
}

void TClipboardManager::WritePlanned(const TClipboardItem& item, const TStoredPayload& payload, const QByteArray& typeName,
                                     TContentWriter& writer) {
  writer.WriteInteger(static_cast<int32_t>(item.Format));
  writer.WriteString(item.Name);
  const qint64 offset = writer.WritePayload(payload);
  if (offset >= 0) FDataOffsets.emplace_back(item.Format, offset);
  // Predefined types are kept by number, like predefined formats.
  FWrittenTypes.push_back({static_cast<int32_t>(item.Type),
                           typeName,
                           item.Unit == 16 || item.Unit == 32 ? item.Unit : uint8_t(8)});
  FTypesKnown = FTypesKnown || item.Type != 0;
}

qint64 TClipboardManager::DataOffset(uint32_t format) const {
  for (const auto& [written, offset] : FDataOffsets)
    if (written == format) return offset;
  return -1;
}

// The whole file is read and checked before the clipboard is touched: a
// damaged file leaves the clipboard as it was.
void TClipboardManager::ReadAllFormats(QIODevice& stream) {
  std::vector<TContentItem> read = ReadContentItems(stream, TDerivedPictures::Deferred);
  std::vector<TContentItem> items;
  std::optional<std::vector<TReplyType>> types;
  for (TContentItem& item : read) {
    // An item of format 0 without a name is never a format; it may be the
    // table of reply types.
    if (item.Format == 0 && item.Name.isEmpty()) {
      if (item.Data)
        if (auto table = DecodeReplyTypes(*item.Data)) types = std::move(table);
      continue;
    }
    if (!item.Data) item.Data = QByteArray();
    items.push_back(std::move(item));
  }
  read.clear();
  // A table that does not fit the items is not theirs: served as without one.
  if (types && types->size() != items.size()) types.reset();

  IClipboardService& clipboard = Clipboard();
  // Named formats (and reply types) are numbered anew by every running
  // system: all of them asked for at once, so that the offer costs one
  // round trip however many formats it has.
  std::vector<QByteArray> names;
  names.reserve(items.size() * (types ? 2 : 1));
  for (const TContentItem& item : items) names.push_back(item.Name);
  if (types)
    for (const TReplyType& t : *types) names.push_back(t.Name);
  const std::vector<uint32_t> numbers = clipboard.RegisterFormats(names);
  // The file's items become one offer, each block handed over as read (the
  // offer shares it, nothing is copied).
  TClipboardSnapshot offer;
  offer.Items.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    TContentItem& item = items[i];
    if (!item.Name.isEmpty()) item.Format = numbers[i];
    if (item.Format != 0) {
      TClipboardItem placed;
      placed.Format = item.Format;
      if (types) {
        const TReplyType& t = (*types)[i];
        // Unnamed types are the predefined ones; other numbers mean nothing now.
        placed.Type = !t.Name.isEmpty() ? numbers[items.size() + i]
                      : t.Type > 0 && uint32_t(t.Type) <= kLastPredefinedFormat ? uint32_t(t.Type) : 0;
        placed.Unit = t.Unit;
      }
      if (item.Picture) {
        placed.Make = [picture = item.Picture] { return picture->Make(); };
      } else {
        placed.Data = std::move(item.Data);
      }
      offer.Items.push_back(std::move(placed));
    }
    item.Data.reset();
    item.Picture.reset();
  }
  items.clear();
  if (!clipboard.Offer(offer)) throw TContentError("the clipboard could not be taken");
}

// ---------------------------------------------------------------------------

QStringList CopiedFileNames(const QByteArray& data, bool gnomeCopiedFiles) {
  QList<QByteArray> lines = UpToZero(data).split('\n');
  if (gnomeCopiedFiles && !lines.isEmpty()) lines.removeFirst();  // "copy" or "cut"
  QStringList names;
  for (QByteArray line : lines) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return {};
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    names.append(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
  }
  return names;
}
