#include "clipboard/ContentSnapshot.h"

#include <QBuffer>

#include "clipboard/ContentFile.h"
#include "clipboard/PayloadPlan.h"

std::optional<TClipboardSnapshot> ReadContentSnapshot(const QByteArray& bytes,
                                                      const std::function<uint32_t(const QByteArray&)>& registerFormat,
                                                      QString* problem) {
  struct TRead {
    int32_t Format;
    QByteArray Name;
  };
  std::vector<TRead> read;
  std::vector<std::optional<QByteArray>> data;
  try {
    QByteArray copy = bytes;  // QBuffer wants a QByteArray it may point at
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TContentReader reader(buffer);
    const uint8_t start = reader.ReadByte();
    if (start != kContentListStart && start != kContentListStartKinds) throw TContentError("not a content file");
    std::vector<TStoredPayload> payloads;
    qint64 unpacked = 0;
    while (reader.PeekByte() != kContentListEnd) {
      if (read.size() >= static_cast<size_t>(kMaxSnapshotItems)) throw TContentError("too many formats");
      TRead item;
      item.Format = reader.ReadInteger();
      item.Name = reader.ReadString();
      read.push_back(std::move(item));
      payloads.push_back(reader.ReadPayload(start == kContentListStartKinds));
      // What compressed items hold is bounded before any is unpacked: a
      // small file must not make gigabytes.
      if (payloads.back().Kind == TPayloadKind::Zstd && (unpacked += payloads.back().Size) > kMaxSnapshotUnpacked)
        throw TContentError("too large once unpacked");
    }
    reader.ReadByte();
    if (reader.Left() != 0) throw TContentError("bytes after the end of the list");
    data = ResolvePayloads(payloads);
  } catch (const std::exception& e) {
    if (problem) *problem = QString::fromUtf8(e.what());
    return std::nullopt;
  }
  // The table of reply types: an item of format 0 without a name.
  std::optional<std::vector<TReplyType>> types;
  std::vector<size_t> formats;
  for (size_t i = 0; i < read.size(); ++i) {
    if (read[i].Format == 0 && read[i].Name.isEmpty()) {
      if (data[i])
        if (auto table = DecodeReplyTypes(*data[i])) types = std::move(table);
      continue;
    }
    formats.push_back(i);
  }
  if (types && types->size() != formats.size()) types.reset();
  auto local = [&](int32_t number, const QByteArray& name) -> uint32_t {
    if (!name.isEmpty()) return registerFormat(name);
    return number > 0 && static_cast<uint32_t>(number) <= kLastPredefinedFormat ? static_cast<uint32_t>(number) : 0;
  };
  TClipboardSnapshot snapshot;
  for (size_t k = 0; k < formats.size(); ++k) {
    const size_t i = formats[k];
    if (!data[i]) continue;  // a picture that cannot be made here
    TClipboardItem item;
    item.Format = local(read[i].Format, read[i].Name);
    if (item.Format == 0) continue;
    item.Name = read[i].Name;
    item.Data = std::move(data[i]);
    if (types) {
      item.Type = local((*types)[k].Type, (*types)[k].Name);
      item.Unit = (*types)[k].Unit;
    }
    snapshot.Items.push_back(std::move(item));
  }
  return snapshot;
}
