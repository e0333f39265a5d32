// Content files: a file that reads puts formats on the clipboard that, saved
// again, read back to the very same formats (names byte for byte, data
// whole; a lossless copy of the PNG to the same pixels), and a second save
// writes the same bytes; a file that does not read leaves the clipboard as
// it was. Seeds hold every form an item is kept in.
#include <QBuffer>
#include <map>
#include <vector>

#include "clipboard/ContentPicture.h"
#include "clipboard/PayloadPlan.h"
#include "clipboard/PlainText.h"
#include "clipboard/PictureEncodings.h"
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
    for (const TClipboardItem& item : snapshot.Items) {
      if (item.Data)
        Set.emplace_back(item.Format, *item.Data);
      else if (item.Make)  // a block made on request, as the service's default
        if (QByteArray made = item.Make(); !made.isEmpty()) Set.emplace_back(item.Format, made);
    }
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

// The same formats: data byte for byte, or a picture kept as the PNG encoded
// again, which only has to show the same pixels.
bool SameFormats(TMemoryClipboard& clipboard, const TSet& a, const TSet& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first) return false;
    if (a[i].second == b[i].second) continue;
    const QByteArray encoding = LosslessEncodingOf(clipboard.GetFormatName(a[i].first));
    if (encoding.isEmpty()) return false;
    const QImage x = DecodePixels(a[i].second, encoding.constData());
    if (x.isNull() || !SamePixels(x, DecodePixels(b[i].second, encoding.constData()))) return false;
  }
  return true;
}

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

// The text-only reading: it reads exactly the files the restore reads, with
// the same formats in the same order.
std::optional<TClipboardSnapshot> ReadSnapshot(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  try {
    return ReadContentSnapshot(buffer, TDerivedPictures::Made);
  } catch (const TContentError&) {
    return std::nullopt;
  }
}
// The list read without its data and each item read from it on its own
// agree with the whole reading: the same items, and each item's data the
// same, cut to any limit; a list that does not read gives nothing at all.
void CheckSharedReaders(const QByteArray& input) {
  QByteArray copy = input;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  std::optional<std::vector<TContentEntry>> entries;
  try {
    entries = ReadContentList(buffer, false);
  } catch (const TContentError&) {
  }
  std::optional<std::vector<TContentItem>> items;
  buffer.seek(0);
  try {
    items = ReadContentItems(buffer, TDerivedPictures::Made);
  } catch (const TContentError&) {
  }
  if (!entries) {
    FUZZ_CHECK(!items, "a list that does not read gives no items");
    return;
  }
  for (const TContentEntry& e : *entries)
    FUZZ_CHECK(e.Offset == -1 ? e.Size == 0 : e.Offset >= 0 && e.Size >= 0 && e.Offset + e.Size <= input.size(),
               "stored bytes lie inside the file");
  if (!items) return;  // damage inside a frame or a PNG: seen when an item is read
  FUZZ_CHECK(items->size() == entries->size(), "the same items");
  for (size_t i = 0; i < entries->size(); ++i) {
    FUZZ_CHECK((*items)[i].Name == (*entries)[i].Name && (*items)[i].Format == (*entries)[i].Format, "the same names");
    const std::optional<QByteArray> whole = ReadEntryData(buffer, *entries, i, INT32_MAX, true);
    FUZZ_CHECK(whole == (*items)[i].Data, "an item read alone holds the same data");
    if (whole && whole->size() > 3) {
      const auto cut = ReadEntryData(buffer, *entries, i, 3, false);
      const TContentEntry* e = &(*entries)[i];
      while (e->Stored.Kind == TPayloadKind::SameAs) e = &(*entries)[size_t(e->Stored.Item)];
      if (e->Stored.Kind != TPayloadKind::PictureAs) FUZZ_CHECK(cut && *cut == whole->left(3), "a limit cuts the data");
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto clipboard = std::make_shared<TMemoryClipboard>();
  GetPlatform().Clipboard = clipboard;
  const TSet before = {{1, QByteArray("what the user had")}};
  clipboard->Set = before;
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::optional<TClipboardSnapshot> snapshot = ReadSnapshot(input);
  {
    // Any file at all: found or not, never past its end.
    QByteArray copy = input;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    if (const auto picture = FindContentPicture(buffer))
      FUZZ_CHECK(picture->Data ? !picture->Data->isEmpty()
                               : picture->Offset >= 0 && picture->Offset + picture->Size <= input.size(),
                 "inside the file");
  }
  CheckSharedReaders(input);
  if (!Read(input)) {
    FUZZ_CHECK(clipboard->Set == before, "a file that does not read leaves the clipboard as it was");
    FUZZ_CHECK(!snapshot, "the text-only reading refuses it too");
    FreeOperationLog();
    return 0;
  }
  FUZZ_CHECK(snapshot.has_value(), "the text-only reading reads it too");
  {
    TSet read;
    for (const TClipboardItem& item : snapshot->Items) {
      const uint32_t format = item.Name.isEmpty() ? item.Format : clipboard->RegisterFormat(item.Name);
      // A picture that cannot be made here is not offered by the restore either.
      if (format != 0 && item.Data) read.emplace_back(format, *item.Data);
    }
    FUZZ_CHECK(read == clipboard->Set, "the same formats as the restore");
    // Reducing to text never fails and offers text targets only.
    const TClipboardSnapshot plain =
        PlainTextSnapshot(*snapshot, [&](const QByteArray& name) { return clipboard->RegisterFormat(name); });
    FUZZ_CHECK(plain.Items.empty() == !SnapshotText(*snapshot).has_value(), "text exactly when there is text");
    // The picture found without reading the data is one of the formats, whole.
    QByteArray copy = input;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    if (const auto picture = FindContentPicture(buffer)) {
      FUZZ_CHECK(picture->Data || (picture->Offset >= 0 && picture->Size > 0 && picture->Offset + picture->Size <= input.size()),
                 "the picture lies inside the file");
      const QByteArray bytes = picture->Data ? *picture->Data : input.mid(picture->Offset, picture->Size);
      bool listed = false;
      for (const TClipboardItem& item : snapshot->Items) listed |= item.Name == picture->Name && item.Data && *item.Data == bytes;
      FUZZ_CHECK(listed, "the picture is a format of the file");
    }
  }
  // Empty blocks are not saved (an item always holds at least one byte), nor
  // targets whose reading has side effects.
  TSet placed;
  for (const auto& f : clipboard->Set)
    if (!f.second.isEmpty() && !IsSideEffectTarget(clipboard->GetFormatName(f.first))) placed.push_back(f);
  clipboard->Set = placed;
  const QByteArray saved = Write(*clipboard);
  FUZZ_CHECK(Read(saved), "what was saved reads");
  FUZZ_CHECK(SameFormats(*clipboard, clipboard->Set, placed), "the same formats after a save");
  FUZZ_CHECK(Write(*clipboard) == saved, "a second save writes the same bytes");
  FreeOperationLog();
  return 0;
}
