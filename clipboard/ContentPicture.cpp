#include "clipboard/ContentPicture.h"

#include <QImageReader>
#include <QList>
#include <vector>

#include "clipboard/ContentFile.h"
#include "clipboard/PayloadPlan.h"

namespace {
// The item that holds an item's stored data: a copy's original.
const TContentEntry& Original(const std::vector<TContentEntry>& entries, size_t index) {
  const TContentEntry* entry = &entries[index];
  while (entry->Stored.Kind == TPayloadKind::SameAs) entry = &entries[size_t(entry->Stored.Item)];
  return *entry;
}

bool HoldsData(const TContentEntry& entry) {
  switch (entry.Stored.Kind) {
    case TPayloadKind::Bytes: return entry.Size > 0;
    case TPayloadKind::Zstd: return entry.Stored.Size > 0;
    default: return true;  // a picture made from a PNG
  }
}
}  // namespace

std::optional<TContentPicture> FindContentPicture(QIODevice& file) {
  std::vector<TContentEntry> entries;
  try {
    entries = ReadContentList(file, false);
  } catch (const TContentError&) {
    return std::nullopt;
  }
  std::vector<size_t> pictures;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Name.startsWith("image/") && HoldsData(Original(entries, i))) pictures.push_back(i);
  static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
  std::optional<size_t> chosen;
  for (const char* preferred : {"image/png", "image/bmp", "image/x-bmp", "image/x-MS-bmp"}) {
    for (size_t i : pictures)
      if (entries[i].Name == preferred && readable.contains(entries[i].Name)) {
        chosen = i;
        break;
      }
    if (chosen) break;
  }
  if (!chosen)
    for (size_t i : pictures)
      if (!entries[i].Name.startsWith("image/svg") && readable.contains(entries[i].Name)) {
        chosen = i;
        break;
      }
  if (!chosen) return std::nullopt;
  TContentPicture picture;
  picture.Name = entries[*chosen].Name;
  const TContentEntry& original = Original(entries, *chosen);
  if (original.Stored.Kind == TPayloadKind::Bytes) {
    picture.Offset = original.Offset;
    picture.Size = original.Size;
    return picture;
  }
  try {
    picture.Data = ReadEntryData(file, entries, *chosen, INT32_MAX, true);
  } catch (const TContentError&) {
    return std::nullopt;
  }
  if (!picture.Data || picture.Data->isEmpty()) return std::nullopt;
  return picture;
}
