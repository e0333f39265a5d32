// clipdata.xml: whatever loads saves, and loads again to the same clips; a
// file that does not load stays untouched; a second save writes the same
// bytes as the first, and so does the lean list read from the file.
#include <QFile>
#include <vector>

#include "diag/OperationLog.h"
#include "fuzz/FuzzSupport.h"
#include "store/LeanClipList.h"
#include "store/PvClipListRec.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"

namespace {
struct TClip {
  QString FileName, Content;
  uint8_t Type;
  std::array<int32_t, 3> Keys;
  bool operator==(const TClip&) const = default;
};

std::vector<TClip> ReadAll(TVMXMLManager& store) {
  std::vector<TClip> clips;
  int index = 0;
  for (pugi::xml_node n = store.FClipNode.first_child(); n; n = n.next_sibling(), ++index) {
    TPvClipListRec e;
    if (store.ReadClip(e, index) != 0) continue;
    clips.push_back({e.FileName, e.Content, e.ClipType, e.ShortCuts});
  }
  return clips;
}

bool HoldsReplacement(const std::vector<TClip>& clips) {
  for (const TClip& c : clips)
    if (c.Content.contains(QChar(0xFFFD)) || c.FileName.contains(QChar(0xFFFD))) return true;
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UsePrivateDataFolder();
  const QString xml = TINIManager::GetDataFolder() + QStringLiteral("clipdata.xml");
  WriteWhole(xml, data, size);
  FreeXMLManager();
  if (GetXMLManager()->LoadXML() != 0) {
    FUZZ_CHECK(ReadWhole(xml) == QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
               "a file that does not load stays as it is");
    FreeXMLManager();
    FreeOperationLog();
    return 0;
  }
  const std::vector<TClip> first = ReadAll(*GetXMLManager());
  FUZZ_CHECK(GetXMLManager()->SaveXML() == 0, "what loads saves");
  const QByteArray saved = ReadWhole(xml);

  // The lean list of the same file writes the same bytes, with no document kept.
  const TLeanStore lean = ReadLeanStore(std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(lean.Ok && lean.CanStore, "what loads reads as a lean list");
  FUZZ_CHECK(lean.Clips.size() >= first.size(), "a lean clip per element");
  const std::string written = WriteLeanStore(lean.Frame, lean.Clips);
  FUZZ_CHECK(QByteArray(written.data(), static_cast<qsizetype>(written.size())) == saved, "the lean writer writes what a save writes");

  FreeXMLManager();
  FUZZ_CHECK(GetXMLManager()->LoadXML() == 0, "what was saved loads");
  const std::vector<TClip> second = ReadAll(*GetXMLManager());
  FUZZ_CHECK(first.size() == second.size(), "the same number of clips after a save");
  // Text that was not characters comes back as U+FFFD; everything else exactly.
  if (!HoldsReplacement(first)) FUZZ_CHECK(first == second, "the same clips after a save");
  FUZZ_CHECK(GetXMLManager()->SaveXML() == 0, "a second save");
  FUZZ_CHECK(ReadWhole(xml) == saved, "a second save writes the same bytes");
  FreeXMLManager();
  FreeOperationLog();
  return 0;
}
