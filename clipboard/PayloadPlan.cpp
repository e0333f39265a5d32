#include "clipboard/PayloadPlan.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <future>
#include <cstring>
#include <map>

#include "clipboard/PayloadCodec.h"
#include "clipboard/PictureEncodings.h"

namespace {
bool SameBytes(const QByteArray& a, const QByteArray& b) {
  return a.size() == b.size() && (a.constData() == b.constData() || std::memcmp(a.constData(), b.constData(), size_t(a.size())) == 0);
}

// The PNG's pixels and those of every target that may be a copy of them,
// all decoded at once on threads of their own (a large picture's decoders
// take most of a capture's time), and which encodings give them back.
class TPictureSource {
public:
  TPictureSource(const std::vector<TPlanItem>& items, const std::vector<int>& sameAs) {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].Name == kPictureSourceTarget && sameAs[i] < 0) {
        FItem = static_cast<int>(i);
        break;
      }
    if (FItem < 0) return;
    std::vector<int> copies;
    for (size_t i = 0; i < items.size(); ++i)
      if (int(i) != FItem && sameAs[i] < 0 && !LosslessEncodingOf(items[i].Name).isEmpty()) copies.push_back(int(i));
    if (copies.empty()) return;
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
    return size.isValid() ? qint64(size.width()) * size.height() * 4 : 0;
  }
  bool Decoded() {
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
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = 0; j < i && !items[i].Data.isEmpty(); ++j)
      if (sameAs[j] < 0 && SameBytes(items[j].Data, items[i].Data)) {
        sameAs[i] = static_cast<int>(j);
        break;
      }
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
    FTried = true;
    const QImage pixels = DecodePixels(FPng, "png");
    if (const auto made = pixels.isNull() ? std::nullopt : EncodePicture(pixels, FEncoding)) FMade = *made;
    FPng = QByteArray();
  }
  return FMade;
}

std::vector<TResolvedItem> ResolveItems(const std::vector<TStoredPayload>& payloads) {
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
    if (p.Item < 0 || p.Item >= count || p.Item == i ||
        (payloads[p.Item].Kind != TPayloadKind::Bytes && payloads[p.Item].Kind != TPayloadKind::Zstd))
      throw TContentError("a picture refers to an item that holds none");
    if (p.Encoding != "bmp" && p.Encoding != "tiff") throw TContentError("a picture names an unknown encoding");
    auto& picture = pictures[{p.Item, p.Encoding}];
    if (!picture) {
      // Decoded only when asked for; a PNG that names no size is damage now.
      const QByteArray& png = *items[p.Item].Data;
      QBuffer buffer;
      buffer.setData(png);
      buffer.open(QIODevice::ReadOnly);
      if (!QImageReader(&buffer, "png").size().isValid()) throw TContentError("the PNG of a picture is damaged");
      picture = std::make_shared<TDeferredPicture>(png, p.Encoding);
    }
    items[i].Picture = picture;
  }
  for (int i = 0; i < count; ++i) {
    const TStoredPayload& p = payloads[i];
    if (p.Kind != TPayloadKind::SameAs) continue;
    if (p.Item < 0 || p.Item >= i) throw TContentError("an item refers to one that is not before it");
    items[i] = items[p.Item];
  }
  return items;
}

std::vector<std::optional<QByteArray>> ResolvePayloads(const std::vector<TStoredPayload>& payloads) {
  std::vector<std::optional<QByteArray>> data;
  for (TResolvedItem& item : ResolveItems(payloads)) {
    if (item.Picture) {
      const QByteArray made = item.Picture->Make();
      if (!made.isEmpty()) item.Data = made;
    }
    data.push_back(std::move(item.Data));
  }
  return data;
}
