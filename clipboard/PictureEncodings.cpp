#include "clipboard/PictureEncodings.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {
bool IsOpaque(const QImage& image) {
  if (!image.hasAlphaChannel()) return true;
  const QImage argb = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(row[x]) != 255) return false;
  }
  return true;
}
}  // namespace

QByteArray LosslessEncodingOf(const QByteArray& targetName) {
  static const struct {
    const char* Target;
    const char* Encoding;
  } names[] = {
      {"image/bmp", "bmp"}, {"image/x-bmp", "bmp"}, {"image/x-MS-bmp", "bmp"}, {"image/tiff", "tiff"},
  };
  for (const auto& n : names)
    if (targetName == n.Target) return n.Encoding;
  return {};
}

namespace {
// Qt's BMP reader fills what a cut-short file holds and leaves the rest of
// the image as the allocator gave it, which may be the very pixels of a
// picture freed a moment ago: only a file that holds every row it names is
// read. (Compressed BMPs are not taken at all.)
bool WholeBmp(const QByteArray& data) {
  if (data.size() < 54 || !data.startsWith("BM")) return false;
  auto le = [&](int at, int n) {
    int64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | uint8_t(data[at + i]);
    return v;
  };
  const int64_t offset = le(10, 4), header = le(14, 4), compression = le(30, 4);
  if (header < 40 || (compression != 0 && compression != 3)) return false;
  const int64_t width = int32_t(le(18, 4)), height = int32_t(le(22, 4)), bits = le(28, 2);
  if (width <= 0 || height == 0 || bits == 0) return false;
  const int64_t stride = (width * bits + 31) / 32 * 4;
  return offset + stride * (height < 0 ? -height : height) <= data.size();
}
}  // namespace

QImage DecodePixels(const QByteArray& data, const char* format, qint64 budget) {
  if (qstrcmp(format, "bmp") == 0 && !WholeBmp(data)) return {};
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  const qint64 limit = std::max({qint64(64) << 20, qint64(16) * data.size(), budget});
  reader.setAllocationLimit(static_cast<int>(std::min<qint64>((limit >> 20) + 1, 1 << 20)));
  const QSize size = reader.size();
  if (size.isValid() && qint64(size.width()) * size.height() * 4 > limit) return {};
  QImage image = reader.read();
  if (image.isNull()) return {};
  // 32-bit RGB holds 0xFF in its alpha byte: the same bytes as opaque ARGB,
  // so it needs no copy.
  if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) return image;
  return image.convertToFormat(QImage::Format_ARGB32);
}

bool SamePixels(const QImage& a, const QImage& b) {
  if (a.isNull() || b.isNull() || a.size() != b.size()) return false;
  auto argb = [](const QImage& i) {
    return i.format() == QImage::Format_ARGB32 || i.format() == QImage::Format_RGB32 ? i : i.convertToFormat(QImage::Format_ARGB32);
  };
  const QImage x = argb(a), y = argb(b);
  const size_t row = size_t(x.width()) * 4;
  for (int line = 0; line < x.height(); ++line)
    if (std::memcmp(x.constScanLine(line), y.constScanLine(line), row) != 0) return false;
  return true;
}

std::optional<QByteArray> EncodePicture(const QImage& pixels, const QByteArray& encoding) {
  if (pixels.isNull() || encoding.isEmpty()) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, encoding);
  // LZW: lossless, and a screenshot's TIFF a fraction of its raw pixels.
  if (encoding == "tiff") writer.setCompression(1);
  // An opaque picture needs no alpha channel, and is smaller without.
  if (!writer.write(IsOpaque(pixels) ? pixels.convertToFormat(QImage::Format_RGB32) : pixels)) return std::nullopt;
  return bytes;
}

bool SamePicture(const QImage& source, const QByteArray& target, const QByteArray& encoding) {
  if (source.isNull() || encoding.isEmpty()) return false;
  return SamePixels(DecodePixels(target, encoding.constData(), qint64(source.width()) * source.height() * 4), source);
}

bool EncodesLosslessly(const QImage& source, const QByteArray& encoding) {
  const auto made = EncodePicture(source, encoding);
  return made && SamePicture(source, *made, encoding);
}

bool IsOpaquePicture(const QImage& image) { return !image.isNull() && IsOpaque(image); }

bool EncodesOpaqueLosslessly(const QByteArray& encoding) {
  static std::mutex mutex;
  static std::map<QByteArray, bool> known;
  const std::lock_guard<std::mutex> lock(mutex);
  auto it = known.find(encoding);
  if (it == known.end()) {
    // Every level of every channel, in no regular order.
    QImage probe(256, 64, QImage::Format_RGB32);
    uint32_t state = 1;
    for (int y = 0; y < probe.height(); ++y)
      for (int x = 0; x < probe.width(); ++x) {
        state = state * 1103515245u + 12345u;
        probe.setPixel(x, y, qRgb(x, (x + y * 4) % 256, int(state >> 24)));
      }
    it = known.emplace(encoding, EncodesLosslessly(probe, encoding)).first;
  }
  return it->second;
}
