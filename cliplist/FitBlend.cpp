/*
 * Integer pixel arithmetic for drawing a clip's thumbnail in its cell: the frame's cell painting
 * takes the centred rectangle from FitRect, then, for a selected row, passes BlendBitmap a
 * highlight-coloured overlay of that size.
 */
#include "cliplist/FitBlend.h"

#include <algorithm>

int FitRect(const QRect& bounds, QRect& rect) {
  // Half-open widths, as the drawing code uses them (right - left).
  const int bw = bounds.width();
  const int bh = bounds.height();
  int w = rect.width();
  int h = rect.height();
  if (w > bw) {
    h = h * bw / w;
    w = bw;
  }
  // Tests the height already reduced by the width step, so both limits hold: 400x100 in 200x22
  // becomes 200x50, then 88x22, placed 56 pixels from the left edge.
  if (h > bh) {
    w = w * bh / h;
    h = bh;
  }
  const int left = bounds.left() + (bw - w) / 2;
  const int top = bounds.top() + (bh - h) / 2;
  rect = QRect(left, top, w, h);
  return 0;
}

namespace {
void MakeThirtyTwoBits(QImage& image) {
  if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
}
}  // namespace

void BlendBitmap(QImage& thumbnail, QImage& overlay, QImage& target, uint8_t weight) {
  // Replaces the caller's image, so a clip's stored thumbnail is converted on its first blend and
  // later ones skip the work; the QRgb scan-line casts below need this format.
  MakeThirtyTwoBits(thumbnail);
  MakeThirtyTwoBits(overlay);
  MakeThirtyTwoBits(target);
  const int w = std::min(thumbnail.width(), overlay.width());
  const int h = std::min(thumbnail.height(), overlay.height());
  // White, fourth byte 0 like every written pixel (QImage::fill would force it to 255).
  for (int y = 0; y < target.height(); ++y) {
    QRgb* t = reinterpret_cast<QRgb*>(target.scanLine(y));
    std::fill(t, t + target.width(), 0x00FFFFFFu);
  }
  // Never write outside the target, whatever size the caller gave it.
  const int tw = std::min(w, target.width());
  const int th = std::min(h, target.height());
  const unsigned a = weight;
  // The weights add up to 255, so no channel can overflow into its neighbour when packed: weight
  // 128 with thumbnail 100 and overlay 200 gives 38200 / 255 = 149.
  const unsigned b = 255u - weight;
  for (int y = 0; y < th; ++y) {
    const QRgb* s = reinterpret_cast<const QRgb*>(thumbnail.constScanLine(y));
    const QRgb* o = reinterpret_cast<const QRgb*>(overlay.constScanLine(y));
    QRgb* t = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = 0; x < tw; ++x) {
      const QRgb sp = s[x];
      const QRgb op = o[x];
      const unsigned sb = sp & 0xFF, sg = (sp >> 8) & 0xFF, sr = (sp >> 16) & 0xFF;
      if (sb == 255 || sg == 255 || sr == 255) {
        t[x] = op & 0x00FFFFFFu;
        continue;
      }
      const unsigned ob = op & 0xFF, og = (op >> 8) & 0xFF, orr = (op >> 16) & 0xFF;
      const unsigned nb = (b * ob + a * sb) / 255;
      const unsigned ng = (b * og + a * sg) / 255;
      const unsigned nr = (b * orr + a * sr) / 255;
      t[x] = (nr << 16) | (ng << 8) | nb;
    }
  }
}
