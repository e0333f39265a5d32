// Thumbnails: any image the bounded decoder accepts (BMP, PNG and the other
// built-in formats) makes a thumbnail within the size caps, and the 32-bit
// BMP written of it reads back to the same pixels.
#include <QImage>

#include "clipboard/Thumbnail.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QImage image = DecodeImageBounded(bytes);
  if (image.isNull()) return 0;
  FUZZ_CHECK(qint64(image.width()) * image.height() * 4 <= std::max<qint64>(qint64(64) << 20, qint64(16) * bytes.size()),
             "a decoded image stays within the memory bound");
  int w = 0, h = 0;
  if (!ThumbnailSize(image.width(), image.height(), w, h)) return 0;
  FUZZ_CHECK(w >= 0 && w <= kMaxThumbnailWidth && h >= 22 && h <= 100, "the thumbnail size is within its caps");
  FUZZ_CHECK(MakeThumbnail(image, w, h) == 0, "a thumbnail is made");
  if (w == 0) {
    FUZZ_CHECK(image.isNull(), "a thumbnail of width 0 is empty");
    return 0;
  }
  FUZZ_CHECK(image.width() == w && image.height() == h, "the thumbnail has the size asked for");
  const QByteArray bmp = EncodeBmp32(image, w, h);
  FUZZ_CHECK(bmp.size() == 54 + qsizetype(w) * h * 4, "the BMP holds every pixel");
  const QImage back = QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_ARGB32);
  const QImage want = image.convertToFormat(QImage::Format_ARGB32);
  FUZZ_CHECK(back.size() == want.size(), "the BMP reads back at its size");
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) FUZZ_CHECK(back.pixel(x, y) == want.pixel(x, y), "the BMP reads back to the same pixels");
  return 0;
}
