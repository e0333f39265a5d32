// Content files: a file that reads puts formats on the clipboard that, saved
// again, read back to the very same formats (names byte for byte, data
// whole), and a second save writes the same bytes; a file that does not read
// leaves the clipboard as it was.
#include <QBuffer>
#include <map>
#include <vector>

#include "clipboard/umgrClipboard.h"
#include "diag/OperationLog.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ClipboardTargets.h"
#include "platform/IClipboardService.h"

namespace {
using TSet = std::vector<std::pair<uint32_t, QByteArray>>;

// A clipboard in memory: formats in order, names numbered as they come.
class TMemoryClipboard : public IClipboardService {
public:
  TSet Set;
  void SetChangeHandler(std::function<void()>) override {}
  bool StartMonitoring() override { return true; }
  void StopMonitoring() override {}
  // The set as one reading finds it (a format offered twice gives each of
  // its blocks).
  void ReadAsync(std::function<void(TClipboardSnapshot)> done) override {
    TClipboardSnapshot snapshot;
    for (const auto& [format, data] : Set) {
      TClipboardItem item;
      item.Format = format;
      item.Name = GetFormatName(format);
      if (!IsSideEffectTarget(item.Name)) item.Data = data;
      snapshot.Items.push_back(std::move(item));
    }
    done(std::move(snapshot));
  }
  bool Offer(const TClipboardSnapshot& snapshot) override {
    Set.clear();
    for (const TClipboardItem& item : snapshot.Items)
      if (item.Data) Set.emplace_back(item.Format, *item.Data);
    return true;
  }
  QByteArray GetFormatName(uint32_t format) override {
    const auto it = FNames.find(format);
    return it == FNames.end() ? QByteArray() : it->second;
  }
  uint32_t RegisterFormat(const QByteArray& name) override {
    if (name.isEmpty()) return 0;
    const auto it = FIds.find(name);
    if (it != FIds.end()) return it->second;
    const uint32_t id = 0x7F000000u + static_cast<uint32_t>(FIds.size());
    FIds[name] = id;
    FNames[id] = name;
    return id;
  }

private:
  std::map<QByteArray, uint32_t> FIds;
  std::map<uint32_t, QByteArray> FNames;
};

bool Read(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  try {
    TClipboardManager().ReadAllFormats(buffer);
    return true;
  } catch (...) {
    return false;
  }
}

QByteArray Write(IClipboardService& clipboard) {
  TClipboardSnapshot snapshot;
  clipboard.ReadAsync([&snapshot](TClipboardSnapshot read) { snapshot = std::move(read); });
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TClipboardManager(&snapshot).WriteAllFormats(buffer);
  return buffer.data();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto clipboard = std::make_shared<TMemoryClipboard>();
  GetPlatform().Clipboard = clipboard;
  const TSet before = {{1, QByteArray("what the user had")}};
  clipboard->Set = before;
  if (!Read(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)))) {
    FUZZ_CHECK(clipboard->Set == before, "a file that does not read leaves the clipboard as it was");
    FreeOperationLog();
    return 0;
  }
  // Empty blocks are not saved (an item always holds at least one byte), nor
  // targets whose reading has side effects.
  TSet placed;
  for (const auto& f : clipboard->Set)
    if (!f.second.isEmpty() && !IsSideEffectTarget(clipboard->GetFormatName(f.first))) placed.push_back(f);
  clipboard->Set = placed;
  const QByteArray saved = Write(*clipboard);
  FUZZ_CHECK(Read(saved), "what was saved reads");
  FUZZ_CHECK(clipboard->Set == placed, "the same formats after a save");
  FUZZ_CHECK(Write(*clipboard) == saved, "a second save writes the same bytes");
  FreeOperationLog();
  return 0;
}
