/*
 * Chooses a stored form for each clipboard item, and turns stored forms back into data.
 * PlanPayloads tries the forms in order: a copy of an earlier item, a picture derived from the
 * PNG, a zstd frame, and last the raw bytes. On the way back CheckReferences runs before any
 * reference is followed, and the later steps index items without checking again. Readers can take
 * everything at once through ReadContentItems, or list a file with ReadContentList and fetch
 * single items by offset with ReadEntryData. Damage is thrown as TContentError, while a picture
 * that cannot be made just yields no data.
 */
#include "clipboard/PayloadPlan.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <future>
#include <algorithm>
#include <cstring>
#include <map>

#include "clipboard/PayloadCodec.h"
#include "clipboard/PictureEncodings.h"

namespace {
// Byte arrays that share one buffer are equal without a comparison, which spares reading large
// data offered under several names.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
  return a.size() == b.size() && (a.constData() == b.constData() || std::memcmp(a.constData(), b.constData(), size_t(a.size())) == 0);
}

// The PNG's pixels and those of every target that may be a copy of them,
// all decoded at once on threads of their own (a large picture's decoders
// take most of a capture's time), and which encodings give them back.
class TPictureSource {
public:
  TPictureSource(const std::vector<TPlanItem>& items, const std::vector<int>& sameAs) {
    // Takes the first PNG that is not itself a copy, since a derived picture must refer to an item
    // that holds its own data.
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].Name == kPictureSourceTarget && sameAs[i] < 0) {
        FItem = static_cast<int>(i);
        break;
      }
    if (FItem < 0) return;
    std::vector<int> copies;
    for (size_t i = 0; i < items.size(); ++i)
      if (int(i) != FItem && sameAs[i] < 0 && !LosslessEncodingOf(items[i].Name).isEmpty()) copies.push_back(int(i));
    // Without a candidate the PNG is not decoded at all, and FPixels stays without a result to
    // wait for.
    if (copies.empty()) return;
    // Each thread captures its own QByteArray, which shares the bytes and keeps them alive, so no
    // thread depends on the items vector.
    const QByteArray png = items[FItem].Data;
    FPixels = std::async(std::launch::async, [png] { return DecodePixels(png, "png"); });
    // The targets may take as much as the PNG's pixels, whatever their size.
    const qint64 budget = PictureBytes(png);
    for (int i : copies) {
      const QByteArray data = items[i].Data, encoding = LosslessEncodingOf(items[i].Name);
      FCopies[i] = std::async(std::launch::async, [data, encoding, budget] {
        return DecodePixels(data, encoding.constData(), budget);
      });
    }
  }
  int Item() const { return FItem; }
  // Only opaque pictures are made again: BMP and TIFF then keep every pixel
  // (known from one probe a run, not a second encoding of each capture).
  bool Derives(int item, const QByteArray& encoding) {
    // Call it at most once per item: get() on a copy's future empties it. Items without a future
    // are turned down first, so Decoded waits for the PNG only when a candidate exists. Futures
    // left unread, as for a picture that is not opaque, are still waited for when the map is
    // destroyed.
    const auto copy = FCopies.find(item);
    if (copy == FCopies.end() || !Decoded() || !FOpaque) return false;
    auto kept = FLossless.find(encoding);
    if (kept == FLossless.end())
      kept = FLossless.emplace(encoding, EncodesOpaqueLosslessly(encoding)).first;
    return kept->second && SamePixels(copy->second.get(), FSource);
  }

private:
  static qint64 PictureBytes(const QByteArray& png) {
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer, "png").size();
    // Four bytes per pixel, read from the header without decoding: 1920 x 1080 gives 8294400. The
    // widening to qint64 comes first, so large dimensions do not overflow an int.
    return size.isValid() ? qint64(size.width()) * size.height() * 4 : 0;
  }
  bool Decoded() {
    // The future gives its result once, so the pixels move to FSource and FTried guards the second
    // call. A failed decode is remembered too, as a null image.
    if (!FTried) {
      FTried = true;
      FSource = FPixels.get();
      FOpaque = IsOpaquePicture(FSource);
    }
    return !FSource.isNull();
  }
  int FItem = -1;
  std::future<QImage> FPixels;
  std::map<int, std::future<QImage>> FCopies;
  bool FTried = false;
  bool FOpaque = false;
  QImage FSource;
  std::map<QByteArray, bool> FLossless;
};
}  // namespace

std::vector<TStoredPayload> PlanPayloads(const std::vector<TPlanItem>& items) {
  std::vector<TStoredPayload> plan(items.size());
  std::vector<int> sameAs(items.size(), -1);
  // Only an item that is no copy can be referred to, so references do not chain: of three equal
  // items 0, 1 and 2, both 1 and 2 point to 0. Empty items are left as they are.
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = 0; j < i && !items[i].Data.isEmpty(); ++j)
      if (sameAs[j] < 0 && SameBytes(items[j].Data, items[i].Data)) {
        sameAs[i] = static_cast<int>(j);
        break;
      }
  // Needs the finished sameAs, since copies are neither decoded nor chosen as the source.
  TPictureSource source(items, sameAs);
  for (size_t i = 0; i < items.size(); ++i) {
    const QByteArray& data = items[i].Data;
    TStoredPayload& p = plan[i];
    if (sameAs[i] >= 0) {
      p.Kind = TPayloadKind::SameAs;
      p.Item = sameAs[i];
      continue;
    }
    const QByteArray encoding = LosslessEncodingOf(items[i].Name);
    // Tried before compressing, because a derived picture stores no bytes of its own.
    if (!encoding.isEmpty() && source.Derives(int(i), encoding)) {
      p.Kind = TPayloadKind::PictureAs;
      p.Item = source.Item();
      p.Encoding = encoding;
      continue;
    }
    // The PNG stays as it is: the thumbnail is read from it in place.
    if (int(i) != source.Item())
      if (auto frame = CompressPayload(data)) {
        p.Kind = TPayloadKind::Zstd;
        // The unpacked size is kept beside the frame; DecompressPayload refuses a frame that names
        // another.
        p.Size = static_cast<int32_t>(data.size());
        p.Bytes = std::move(*frame);
        continue;
      }
    p.Bytes = data;
  }
  return plan;
}

QByteArray TDeferredPicture::Make() {
  if (!FTried) {
    // Set before the attempt, so a failure is final too: later calls return the empty FMade. The
    // PNG is let go afterwards, as nothing needs it again.
    FTried = true;
    const QImage pixels = DecodePixels(FPng, "png");
    if (const auto made = pixels.isNull() ? std::nullopt : EncodePicture(pixels, FEncoding)) FMade = *made;
    FPng = QByteArray();
  }
  return FMade;
}

namespace {
// What every reader of a list refuses before it looks at any data: a picture
// made from an item that holds no stored data, an unknown encoding, a copy
// of an item that is not before it.
void CheckReferences(const std::vector<TStoredPayload>& payloads) {
  const int count = static_cast<int>(payloads.size());
  for (int i = 0; i < count; ++i) {
    const TStoredPayload& p = payloads[i];
    if (p.Kind == TPayloadKind::PictureAs) {
      // The PNG may stand after the picture, since ResolveItems fills in stored data first. It
      // must hold bytes itself, so a picture cannot lead to another picture or to a copy.
      if (p.Item < 0 || p.Item >= count || p.Item == i ||
          (payloads[p.Item].Kind != TPayloadKind::Bytes && payloads[p.Item].Kind != TPayloadKind::Zstd))
        throw TContentError("a picture refers to an item that holds none");
      if (p.Encoding != "bmp" && p.Encoding != "tiff") throw TContentError("a picture names an unknown encoding");
    } else if (p.Kind == TPayloadKind::SameAs) {
      // Strictly earlier, which rules out loops and lets a single forward pass resolve copies of
      // copies.
      if (p.Item < 0 || p.Item >= i) throw TContentError("an item refers to one that is not before it");
    }
  }
}

bool PngNamesSize(const QByteArray& png) {
  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  // Asks for the size in the header only; damage in the pixel data shows up later, when the
  // picture is made.
  return QImageReader(&buffer, "png").size().isValid();
}
}  // namespace

std::vector<TResolvedItem> ResolveItems(const std::vector<TStoredPayload>& payloads) {
  CheckReferences(payloads);
  const int count = static_cast<int>(payloads.size());
  std::vector<TResolvedItem> items(payloads.size());
  // Stored data first, then the pictures made from them, then the copies of
  // either, so that no order of items needs a second look.
  for (int i = 0; i < count; ++i) {
    const TStoredPayload& p = payloads[i];
    if (p.Kind == TPayloadKind::Bytes) {
      items[i].Data = p.Bytes;
    } else if (p.Kind == TPayloadKind::Zstd) {
      items[i].Data = DecompressPayload(p.Bytes, p.Size);
      if (!items[i].Data) throw TContentError("a compressed item is damaged");
    }
  }
  std::map<std::pair<int, QByteArray>, std::shared_ptr<TDeferredPicture>> pictures;
  for (int i = 0; i < count; ++i) {
    const TStoredPayload& p = payloads[i];
    if (p.Kind != TPayloadKind::PictureAs) continue;
    // Items with the same PNG and encoding share one object, so the picture is encoded once for
    // all of them.
    auto& picture = pictures[{p.Item, p.Encoding}];
    if (!picture) {
      // Decoded only when asked for; a PNG that names no size is damage now.
      const QByteArray& png = *items[p.Item].Data;
      if (!PngNamesSize(png)) throw TContentError("the PNG of a picture is damaged");
      picture = std::make_shared<TDeferredPicture>(png, p.Encoding);
    }
    items[i].Picture = picture;
  }
  for (int i = 0; i < count; ++i) {
    const TStoredPayload& p = payloads[i];
    if (p.Kind != TPayloadKind::SameAs) continue;
    // Going forward, the item referred to is already complete, even when it is a copy itself.
    // Copying it shares its data or its deferred picture.
    items[i] = items[p.Item];
  }
  return items;
}

std::vector<std::optional<QByteArray>> ResolvePayloads(const std::vector<TStoredPayload>& payloads) {
  std::vector<std::optional<QByteArray>> data;
  for (TResolvedItem& item : ResolveItems(payloads)) {
    if (item.Picture) {
      // Make gives an empty array on failure; Data then stays unset, which tells a failed picture
      // from an item stored empty.
      const QByteArray made = item.Picture->Make();
      if (!made.isEmpty()) item.Data = made;
    }
    data.push_back(std::move(item.Data));
  }
  return data;
}

std::vector<TContentEntry> ReadContentList(QIODevice& file, bool withData) {
  TContentReader reader(file);
  const uint8_t start = reader.ReadByte();
  if (start != kContentListStart && start != kContentListStartKinds) throw TContentError("not a content file");
  const bool kinds = start == kContentListStartKinds;
  std::vector<TContentEntry> entries;
  while (reader.PeekByte() != kContentListEnd) {
    TContentEntry entry;
    entry.Format = static_cast<uint32_t>(reader.ReadInteger());
    entry.Name = reader.ReadString();
    // Receives the number of stored bytes stepped over when the list is read without data;
    // Stored.Bytes stays empty then.
    qint64 stepped = 0;
    entry.Stored = reader.ReadPayload(kinds, withData ? nullptr : &stepped);
    if (entry.Stored.Kind == TPayloadKind::Bytes || entry.Stored.Kind == TPayloadKind::Zstd) {
      entry.Size = withData ? entry.Stored.Bytes.size() : stepped;
      // The file now stands just behind the stored bytes, so their start is found by going back:
      // at position 500 with 120 bytes stored, Offset is 380. For a frame, Size is its packed
      // length, while Stored.Size is the unpacked one.
      entry.Offset = file.pos() - entry.Size;
    }
    entries.push_back(std::move(entry));
  }
  // The loop only peeked at the end mark; it has to be consumed before Left can tell whether
  // anything follows.
  reader.ReadByte();
  if (reader.Left() != 0) throw TContentError("bytes after the end of the list");
  // CheckReferences looks at kind, item and encoding alone, so it gets entries without their
  // bytes. Their order must stay that of the list, because Item is a position in it.
  std::vector<TStoredPayload> forms;
  forms.reserve(entries.size());
  for (const TContentEntry& entry : entries) {
    TStoredPayload form;
    form.Kind = entry.Stored.Kind;
    form.Item = entry.Stored.Item;
    form.Encoding = entry.Stored.Encoding;
    forms.push_back(std::move(form));
  }
  CheckReferences(forms);
  return entries;
}

std::vector<TContentItem> ReadContentItems(QIODevice& file, TDerivedPictures pictures) {
  std::vector<TContentEntry> entries = ReadContentList(file, true);
  std::vector<TStoredPayload> payloads;
  payloads.reserve(entries.size());
  // Moves out the stored part only; the format and name are still taken from entries below.
  for (TContentEntry& entry : entries) payloads.push_back(std::move(entry.Stored));
  std::vector<TResolvedItem> resolved = ResolveItems(payloads);
  // Drops the list's hold on the frames before any picture is made, to keep the peak of memory
  // down.
  payloads.clear();
  std::vector<TContentItem> items(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    TContentItem& item = items[i];
    item.Format = entries[i].Format;
    item.Name = std::move(entries[i].Name);
    item.Data = std::move(resolved[i].Data);
    // An item with a picture has no Data yet. When pictures are skipped it stays that way, and the
    // item still appears in the result with its format and name.
    if (!resolved[i].Picture) continue;
    if (pictures == TDerivedPictures::Deferred) {
      item.Picture = std::move(resolved[i].Picture);
    } else if (pictures == TDerivedPictures::Made) {
      const QByteArray made = resolved[i].Picture->Make();
      if (!made.isEmpty()) item.Data = made;
    }
    // Lets go of this item's share, so a made picture is freed from here once the last item using
    // it has passed.
    resolved[i].Picture.reset();
  }
  return items;
}

namespace {
QByteArray ReadStored(QIODevice& file, const TContentEntry& entry, qint64 limit) {
  // With 1000 bytes stored and a limit of 100, 100 are read; a negative limit counts as 0.
  const qint64 size = std::min(entry.Size, std::max<qint64>(limit, 0));
  if (entry.Offset < 0 || !file.seek(entry.Offset)) throw TContentError("content file cannot be read");
  QByteArray bytes = file.read(size);
  if (bytes.size() != size) throw TContentError("content file ends early");
  return bytes;
}
}  // namespace

std::optional<QByteArray> ReadEntryData(QIODevice& file, const std::vector<TContentEntry>& entries, size_t index,
                                        qint64 limit, bool makePicture) {
  if (index >= entries.size()) throw TContentError("no such item");
  // From here on entry is the item that really holds the data, while index may name a copy of it.
  const TContentEntry* entry = &entries[index];
  // A copy refers to an earlier item (ReadContentList checks it): the chain ends.
  while (entry->Stored.Kind == TPayloadKind::SameAs) entry = &entries[size_t(entry->Stored.Item)];
  const TStoredPayload& stored = entry->Stored;
  switch (stored.Kind) {
    case TPayloadKind::Bytes:
      return ReadStored(file, *entry, limit);
    case TPayloadKind::Zstd: {
      // The whole frame is read whatever the limit, since a cut frame would fail the size checks;
      // the limit is applied to the unpacked data.
      const std::optional<QByteArray> data = DecompressPayload(ReadStored(file, *entry, entry->Size), stored.Size);
      if (!data) throw TContentError("a compressed item is damaged");
      return data->size() > limit ? data->left(std::max<qint64>(limit, 0)) : *data;
    }
    case TPayloadKind::PictureAs: {
      // Goes one level deep: CheckReferences lets a picture refer to a Bytes or Zstd item only.
      // The PNG is read without the caller's limit, because a cut one would not decode.
      const std::optional<QByteArray> png = ReadEntryData(file, entries, size_t(stored.Item), INT32_MAX, false);
      if (!png || !PngNamesSize(*png)) throw TContentError("the PNG of a picture is damaged");
      // The PNG is checked before this, so a damaged one throws even when the caller wants no
      // picture.
      if (!makePicture) return std::nullopt;
      const QByteArray made = TDeferredPicture(*png, stored.Encoding).Make();
      if (made.isEmpty()) return std::nullopt;
      return made;
    }
    // The loop above has already followed every copy; this case completes the switch.
    case TPayloadKind::SameAs:
      break;
  }
  throw TContentError("unknown payload kind");
}
