// The undo of deletions: clips deleted while it is on keep their records and
// places, and their files wait in the data folder's undo folder.
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <unordered_set>

#include "clipboard/umgrGlobalHotKey.h"
#include "cliplist/ClipHistory.h"
#include "store/DataFolderGuard.h"
#include "store/JournaledStore.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"

namespace {

constexpr int kActions = 3;

QString UndoFolder() { return TClipHistory::UndoFolderPath(); }

QString AsideName(const QString& path, const QString& undoFolder) { return undoFolder + QLatin1Char('/') + QFileInfo(path).fileName(); }
QString AsideName(const QString& path) { return AsideName(path, UndoFolder()); }

// The moves back reach the disk before a store entry names the files again.
void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool MoveBack(const QString& path) {
  const QString aside = AsideName(path);
  if (!QFileInfo::exists(aside)) return true;
  return !QFileInfo::exists(path) && QFile::rename(aside, path);
}

void RemoveAside(const QString& path) {
  QFile::remove(AsideName(path));
  QFile::remove(AsideName(path + QStringLiteral(".bmp")));
}

}  // namespace

QString TClipHistory::UndoFolderPath() { return TINIManager::GetDataFolder() + QLatin1String(kUndoFolder); }

bool TClipHistory::MakeUndoFolder() {
  const QString folderPath = UndoFolder();
  if (!QFileInfo(folderPath).isDir() && !QDir().mkdir(folderPath)) return false;
  QFile::setPermissions(folderPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return true;
}

bool TClipHistory::MoveFileAside(const QString& path, const QString& undoFolder, const TFolderGuard& folder) {
  if (!QFileInfo(path).isFile()) return true;
  if (!folder.Contains(path)) return false;
  return QFile::rename(path, AsideName(path, undoFolder));
}

bool TClipHistory::SetAside(TPvClipListRec& clip, const TFolderGuard& folder) {
  try {
    if (!MakeUndoFolder()) return false;
    const QString thumbnail = clip.FileName + QStringLiteral(".bmp");
    if (!MoveFileAside(clip.FileName, UndoFolder(), folder)) return false;
    if (!MoveFileAside(thumbnail, UndoFolder(), folder)) {
      MoveBack(clip.FileName);
      return false;
    }
    for (int action = 0; action < kActions; ++action)
      if (clip.ShortCuts[static_cast<size_t>(action)] > 0)
        UnregisterGlobalHotKey(MakeHotKeyId(static_cast<int>(clip.ClipIndex), action));
    if (clip.XmlNode) {
      GetXMLManager()->RemoveClipElement(clip.XmlNode);
      clip.XmlNode = pugi::xml_node();
    }
  } catch (...) {
    return false;
  }
  return true;
}

void TClipHistory::DeleteForGood(TClipId id) {
  const bool undoable = FUndoable;
  FUndoable = false;
  Delete(id);
  FUndoable = undoable;
}

QList<TClipId> TClipHistory::UndoDelete() {
  if (FUndo.empty()) return {};
  WaitForRemover();  // a large deletion's files still on their way aside
  std::vector<TDeleted> batch = std::move(FUndo.back());
  FUndo.pop_back();
  std::sort(batch.begin(), batch.end(), [](const TDeleted& a, const TDeleted& b) { return a.Position < b.Position; });
  QList<TClipId> back;
  std::vector<TPvClipListRec*> restored;
  TVMXMLManager* xml = GetXMLManager();
  emit LoadBegun();
  {
    TXmlSaveBatch saveBatch(xml);
    // Shortcuts and hotkey indices the list uses now.
    std::unordered_set<int32_t> used;
    uint32_t nextIndex = 0;
    for (const auto& clip : FClips) {
      for (int32_t value : clip->ShortCuts)
        if (value > 0) used.insert(value);
      nextIndex = std::max(nextIndex, clip->ClipIndex + 1);
    }
    for (TDeleted& deleted : batch) {
      TPvClipListRec& clip = *deleted.Clip;
      if (!MoveBack(clip.FileName) || !MoveBack(clip.FileName + QStringLiteral(".bmp"))) {
        RemoveAside(clip.FileName);  // it cannot come back whole
        continue;
      }
      // A clip made since the delete may have its hotkey index or its shortcut.
      if (FindByClipIndex(clip.ClipIndex)) clip.ClipIndex = nextIndex;
      nextIndex = std::max(nextIndex, clip.ClipIndex + 1);
      for (int32_t& value : clip.ShortCuts) {
        if (value > 0 && used.count(value)) value = 0;
        if (value > 0) used.insert(value);
      }
      const int position = std::min(deleted.Position, Count());
      TPvClipListRec* raw = deleted.Clip.get();
      FClips.insert(FClips.begin() + position, std::move(deleted.Clip));
      FById.emplace(raw->Id, raw);
      restored.push_back(raw);
      // clipdata.xml keeps the list's order: the element goes before the
      // one of the next stored clip.
      if (!FStore) xml->WriteClip(*raw);
      if (!FStore && raw->XmlNode && xml->FClipNode) {
        pugi::xml_node next;
        for (size_t p = static_cast<size_t>(position) + 1; p < FClips.size() && !next; ++p) next = FClips[p]->XmlNode;
        if (next) xml->FClipNode.insert_move_before(raw->XmlNode, next);
      }
      for (int action = 0; action < kActions; ++action)
        if (raw->ShortCuts[static_cast<size_t>(action)] > 0)
          RegisterGlobalHotKey(static_cast<int>(raw->ClipIndex), action, raw->ShortCuts[static_cast<size_t>(action)]);
      back.push_back(raw->Id);
    }
    if (FStore) {
      // The files are back on disk before their entries name them again.
      SyncFolder(TINIManager::GetDataFolder());
      if (!restored.empty() && !InsertEntries(restored))
        for (TPvClipListRec* clip : restored) FUnstored.push_back(clip->Id);  // the next change stores them
    } else {
      xml->SaveXML();
    }
  }
  emit Loaded();
  if (!back.isEmpty()) emit ClipsRestored(back);
  if (FUndo.empty()) QDir().rmdir(UndoFolder());
  return back;
}

void TClipHistory::DropUndo() {
  WaitForRemover();
  if (FUndo.empty()) return;
  for (const auto& batch : FUndo)
    for (const TDeleted& deleted : batch) RemoveAside(deleted.Clip->FileName);
  FUndo.clear();
  QDir().rmdir(UndoFolder());
}

void TClipHistory::RemoveUndoFolder() {
  const QString folder = UndoFolder();
  const QFileInfo info(folder);
  // Only a folder of its own; a link is removed, not followed.
  if (info.isSymLink()) {
    QFile::remove(folder);
    return;
  }
  if (!info.isDir()) return;
  QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) dir.remove(name);
  QDir().rmdir(folder);
}
