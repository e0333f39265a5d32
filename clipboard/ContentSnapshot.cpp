#include "clipboard/ContentSnapshot.h"

#include <QBuffer>

#include "clipboard/ContentFile.h"

std::optional<TClipboardSnapshot> ReadContentSnapshot(const QByteArray& bytes,
                                                      const std::function<uint32_t(const QByteArray&)>& registerFormat,
                                                      QString* problem) {
  struct TRead {
    int32_t Format;
    QByteArray Name, Data;
  };
  std::vector<TRead> items;
  std::optional<std::vector<TReplyType>> types;
  try {
    QByteArray copy = bytes;  // QBuffer wants a QByteArray it may point at
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TContentReader reader(buffer);
    if (reader.ReadByte() != kContentListStart) throw TContentError("not a content file");
    while (reader.PeekByte() != kContentListEnd) {
      TRead item;
      item.Format = reader.ReadInteger();
      item.Name = reader.ReadString();
      const int32_t size = reader.ReadInteger();
      if (size < 0) throw TContentError("negative format size");
      item.Data = reader.ReadBytes(size);
      if (item.Format == 0 && item.Name.isEmpty()) {
        if (auto table = DecodeReplyTypes(item.Data)) types = std::move(table);
        continue;
      }
      if (items.size() >= static_cast<size_t>(kMaxSnapshotItems)) throw TContentError("too many formats");
      items.push_back(std::move(item));
    }
    reader.ReadByte();
    if (reader.Left() != 0) throw TContentError("bytes after the end of the list");
  } catch (const std::exception& e) {
    if (problem) *problem = QString::fromUtf8(e.what());
    return std::nullopt;
  }
  if (types && types->size() != items.size()) types.reset();
  auto local = [&](int32_t number, const QByteArray& name) -> uint32_t {
    if (!name.isEmpty()) return registerFormat(name);
    return number > 0 && static_cast<uint32_t>(number) <= kLastPredefinedFormat ? static_cast<uint32_t>(number) : 0;
  };
  TClipboardSnapshot snapshot;
  for (size_t i = 0; i < items.size(); ++i) {
    TClipboardItem item;
    item.Format = local(items[i].Format, items[i].Name);
    if (item.Format == 0) continue;
    item.Name = items[i].Name;
    item.Data = std::move(items[i].Data);
    if (types) {
      item.Type = local((*types)[i].Type, (*types)[i].Name);
      item.Unit = (*types)[i].Unit;
    }
    snapshot.Items.push_back(std::move(item));
  }
  return snapshot;
}
