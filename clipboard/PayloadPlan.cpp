#include "clipboard/PayloadPlan.h"

#include <QImage>
#include <cstring>
#include <map>

#include "clipboard/PayloadCodec.h"
#include "clipboard/PictureEncodings.h"

namespace {
bool SameBytes(const QByteArray& a, const QByteArray& b) {
  return a.size() == b.size() && (a.constData() == b.constData() || std::memcmp(a.constData(), b.constData(), size_t(a.size())) == 0);
}

// The PNG's pixels, decoded when first needed, and which encodings give
// them back.
class TPictureSource {
public:
  TPictureSource(const std::vector<TPlanItem>& items) {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].Name == kPictureSourceTarget) {
        FItem = static_cast<int>(i);
        FData = items[i].Data;
        break;
      }
  }
  int Item() const { return FItem; }
  // Only opaque pictures are made again: BMP and TIFF then keep every pixel
  // (known from one probe a run, not a second encoding of each capture).
  // An ICO is small, or GTK gives none: it is checked itself.
  bool Derives(const QByteArray& data, const QByteArray& encoding) {
    if (FItem < 0 || !Decoded() || !FOpaque) return false;
    auto kept = FLossless.find(encoding);
    if (kept == FLossless.end())
      kept = FLossless.emplace(encoding, encoding == "ico" ? EncodesLosslessly(FPixels, encoding)
                                                            : EncodesOpaqueLosslessly(encoding)).first;
    return kept->second && SamePicture(FPixels, data, encoding);
  }

private:
  bool Decoded() {
    if (!FTried) {
      FTried = true;
      FPixels = DecodePixels(FData, "png");
      FOpaque = IsOpaquePicture(FPixels);
    }
    return !FPixels.isNull();
  }
  int FItem = -1;
  QByteArray FData;
  bool FTried = false;
  bool FOpaque = false;
  QImage FPixels;
  std::map<QByteArray, bool> FLossless;
};
}  // namespace

std::vector<TStoredPayload> PlanPayloads(const std::vector<TPlanItem>& items) {
  std::vector<TStoredPayload> plan(items.size());
  TPictureSource source(items);
  for (size_t i = 0; i < items.size(); ++i) {
    const QByteArray& data = items[i].Data;
    TStoredPayload& p = plan[i];
    for (size_t j = 0; j < i; ++j)
      if (SameBytes(items[j].Data, data)) {
        p.Kind = TPayloadKind::SameAs;
        p.Item = static_cast<int32_t>(j);
        break;
      }
    if (p.Kind == TPayloadKind::SameAs) continue;
    const QByteArray encoding = LosslessEncodingOf(items[i].Name);
    if (!encoding.isEmpty() && source.Item() >= 0 && source.Item() != int(i) && source.Derives(data, encoding)) {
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

std::vector<std::optional<QByteArray>> ResolvePayloads(const std::vector<TStoredPayload>& payloads) {
  const int count = static_cast<int>(payloads.size());
  std::vector<std::optional<QByteArray>> data(payloads.size());
  // Stored data first, then the pictures made from them, then the copies of
  // either, so that no order of items needs a second look.
  for (int i = 0; i < count; ++i) {
    const TStoredPayload& p = payloads[i];
    if (p.Kind == TPayloadKind::Bytes) {
      data[i] = p.Bytes;
    } else if (p.Kind == TPayloadKind::Zstd) {
      data[i] = DecompressPayload(p.Bytes, p.Size);
      if (!data[i]) throw TContentError("a compressed item is damaged");
    }
  }
  std::map<std::pair<int, QByteArray>, std::optional<QByteArray>> made;
  std::map<int, QImage> pixels;
  for (int i = 0; i < count; ++i) {
    const TStoredPayload& p = payloads[i];
    if (p.Kind != TPayloadKind::PictureAs) continue;
    if (p.Item < 0 || p.Item >= count || p.Item == i ||
        (payloads[p.Item].Kind != TPayloadKind::Bytes && payloads[p.Item].Kind != TPayloadKind::Zstd))
      throw TContentError("a picture refers to an item that holds none");
    if (p.Encoding != "bmp" && p.Encoding != "tiff" && p.Encoding != "ico")
      throw TContentError("a picture names an unknown encoding");
    auto it = made.find({p.Item, p.Encoding});
    if (it == made.end()) {
      auto px = pixels.find(p.Item);
      if (px == pixels.end()) px = pixels.emplace(p.Item, DecodePixels(*data[p.Item], "png")).first;
      if (px->second.isNull()) throw TContentError("the PNG of a picture does not decode");
      it = made.emplace(std::make_pair(p.Item, p.Encoding), EncodePicture(px->second, p.Encoding)).first;
    }
    data[i] = it->second;
  }
  for (int i = 0; i < count; ++i) {
    const TStoredPayload& p = payloads[i];
    if (p.Kind != TPayloadKind::SameAs) continue;
    if (p.Item < 0 || p.Item >= i) throw TContentError("an item refers to one that is not before it");
    data[i] = data[p.Item];
  }
  return data;
}
