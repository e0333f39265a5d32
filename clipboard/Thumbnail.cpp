#include "clipboard/Thumbnail.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace {
void PutLE(QByteArray& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Source coordinate of a target pixel centre, pixel centres of both images
// aligned at the edges of the whole picture.
struct TTap {
  int I0, I1;
  float F;
};

std::vector<TTap> Taps(int source, int target) {
  std::vector<TTap> taps(static_cast<size_t>(target));
  const float scale = float(source) / float(target);
  for (int i = 0; i < target; ++i) {
    float s = (float(i) + 0.5f) * scale - 0.5f;
    s = std::clamp(s, 0.0f, float(source - 1));
    const int i0 = static_cast<int>(std::floor(s));
    taps[size_t(i)] = {i0, std::min(i0 + 1, source - 1), s - float(i0)};
  }
  return taps;
}
}  // namespace

int MakeThumbnail(QImage& bitmap, int width, int height) {
  if (bitmap.isNull() || width < 0 || height < 0) return 1;
  if (width == 0 || height == 0) {
    bitmap = QImage();
    return 0;
  }
  // An opaque 32-bit picture already holds premultiplied pixels (alpha 0xFF):
  // a copy of a large capture would only double its memory.
  const QImage source = bitmap.format() == QImage::Format_RGB32 || bitmap.format() == QImage::Format_ARGB32_Premultiplied
                            ? bitmap
                            : bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
  if (source.isNull() || target.isNull()) return 1;
  // The fourth byte of an opaque picture carries nothing (decoders may leave
  // anything there): the result is opaque.
  const uint32_t opaque = source.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
  const std::vector<TTap> xs = Taps(source.width(), width);
  const std::vector<TTap> ys = Taps(source.height(), height);
  for (int y = 0; y < height; ++y) {
    const TTap& ty = ys[size_t(y)];
    const auto* r0 = reinterpret_cast<const QRgb*>(source.constScanLine(ty.I0));
    const auto* r1 = reinterpret_cast<const QRgb*>(source.constScanLine(ty.I1));
    auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const TTap& tx = xs[size_t(x)];
      const QRgb p[4] = {r0[tx.I0], r0[tx.I1], r1[tx.I0], r1[tx.I1]};
      const float w[4] = {(1 - tx.F) * (1 - ty.F), tx.F * (1 - ty.F), (1 - tx.F) * ty.F, tx.F * ty.F};
      uint32_t pixel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        float v = 0;
        for (int k = 0; k < 4; ++k) v += w[k] * float((p[k] >> shift) & 0xFF);
        pixel |= uint32_t(std::clamp(std::lround(v), 0L, 255L)) << shift;
      }
      out[x] = pixel | opaque;
    }
  }
  bitmap = target;
  return 0;
}

bool ThumbnailSize(int bitmapWidth, int bitmapHeight, int& width, int& height) {
  if (bitmapHeight <= 0) return false;
  height = std::clamp(bitmapHeight, 22, 100);
  width = static_cast<int>(std::min<int64_t>(int64_t(bitmapWidth) * height / bitmapHeight, kMaxThumbnailWidth));
  return true;
}

QByteArray EncodeBmp32(const QImage& image, int width, int height) {
  const uint32_t pixelBytes = uint32_t(width) * uint32_t(height) * 4;
  QByteArray out;
  out.reserve(54 + qsizetype(pixelBytes));
  // BITMAPFILEHEADER
  out.append("BM", 2);
  PutLE(out, 54 + pixelBytes, 4);
  PutLE(out, 0, 4);
  PutLE(out, 54, 4);
  // BITMAPINFOHEADER: bottom-up, one plane, 32 bits, BI_RGB
  PutLE(out, 40, 4);
  PutLE(out, uint32_t(width), 4);
  PutLE(out, uint32_t(height), 4);
  PutLE(out, 1, 2);
  PutLE(out, 32, 2);
  PutLE(out, 0, 4);
  PutLE(out, pixelBytes, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  if (width > 0 && height > 0) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = height - 1; y >= 0; --y) {
      const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
      for (int x = 0; x < width; ++x) PutLE(out, row[x], 4);  // B G R A in memory order
    }
  }
  return out;
}

QImage DecodeImageBounded(const QByteArray& data, bool* tooLarge) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  return DecodeImageBounded(buffer, data.size(), tooLarge);
}

QImage DecodeImageBounded(QIODevice& device, qint64 size, bool* tooLarge) {
  if (tooLarge) *tooLarge = false;
  const qint64 limit = std::max<qint64>(qint64(64) << 20, qint64(16) * size);
  QImageReader reader(&device);
  // Qt's own cap (in MiB) also covers a format that names no size up front.
  reader.setAllocationLimit(static_cast<int>(std::min<qint64>((limit >> 20) + 1, 1 << 20)));
  const QSize pixels = reader.size();
  if (pixels.isValid() && qint64(pixels.width()) * pixels.height() * 4 > limit) {
    if (tooLarge) *tooLarge = true;
    return {};
  }
  return reader.read();
}
