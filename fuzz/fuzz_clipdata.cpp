// clipdata.xml: whatever loads saves, and loads again to the same clips; a
// file that does not load stays untouched; a second save writes the same
// bytes as the first, and so does the lean list read from the file.
//
// An input that starts with byte 1 is a pattern, so that short inputs reach
// files nested or repeated far beyond -max_len: byte 1, a count (two bytes,
// big-endian, times 2), then prefix 1 unit 1 closer 1 suffix stands for
// prefix + count units + count closers + suffix ("<a>" and "</a>" nest,
// "<data/>" and nothing repeat).
#include <QFile>
#include <string>
#include <string_view>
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

// The clips are the elements under the clip element; text beside them
// (which a save may merge or drop when it is blank) is not a clip.
std::vector<TClip> ReadAll(TVMXMLManager& store) {
  std::vector<TClip> clips;
  int index = 0;
  for (pugi::xml_node n = store.FClipNode.first_child(); n; n = n.next_sibling(), ++index) {
    if (n.type() != pugi::node_element) continue;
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
// The file a pattern input stands for; the input itself otherwise.
std::string Expand(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (size < 3 || input[0] != '\x01') return std::string(input);
  const size_t count = ((static_cast<size_t>(data[1]) << 8) | data[2]) * 2;
  std::string_view rest = input.substr(3);
  std::string_view parts[4];
  for (int i = 0; i < 3; ++i) {
    const size_t cut = rest.find('\x01');
    if (cut == std::string_view::npos) return std::string(input);
    parts[i] = rest.substr(0, cut);
    rest = rest.substr(cut + 1);
  }
  parts[3] = rest;
  // At most 512 KB (70,000 levels of "<x></x>"): a file far deeper than any
  // the store writes, small enough that a run keeps its pace.
  if ((parts[1].size() + parts[2].size()) * count > 512u * 1024u) return std::string(input);
  std::string out(parts[0]);
  out.reserve(size + (parts[1].size() + parts[2].size()) * count);
  for (size_t i = 0; i < count; ++i) out += parts[1];
  for (size_t i = 0; i < count; ++i) out += parts[2];
  out += parts[3];
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
  UsePrivateDataFolder();
  const QString xml = TINIManager::GetDataFolder() + QStringLiteral("clipdata.xml");
  const std::string file = Expand(input, inputSize);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(file.data());
  const size_t size = file.size();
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
