/*
 * Paints small log pictures from vector shapes, picked by a list number and an index.
 * DrawLogPicture checks the pair, clears an image to transparent and runs one painter function
 * from a table. The shapes use fixed coordinates around (8, 8), so they don't follow a change of
 * LogPictureSize.
 */
#include "diag/LogImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace {
const QColor kWhite(255, 255, 255);

// Leaves its own pen and brush set on the painter, so a caller must set new ones before drawing
// its symbol on top.
void Disc(QPainter& p, const QColor& fill, const QColor& rim) {
  p.setPen(QPen(rim, 1));
  p.setBrush(fill);
  p.drawEllipse(QRectF(1, 1, 14, 14));
}

void Check(QPainter& p) {
  Disc(p, QColor(46, 170, 70), QColor(24, 110, 40));
  QPen pen(kWhite, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPointF tick[] = {{4.5, 8.3}, {7.0, 10.8}, {11.5, 5.3}};
  p.drawPolyline(tick, 3);
}

void Cross(QPainter& p) {
  QPolygonF octagon;
  for (int i = 0; i < 8; ++i) {
    // The 22.5 degree offset gives the octagon flat sides at top and bottom: corners 1 and 2 lie
    // at 67.5 and 112.5 degrees.
    const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
    octagon << QPointF(8 + 7.3 * std::cos(a), 8 + 7.3 * std::sin(a));
  }
  p.setPen(QPen(QColor(150, 20, 20), 1));
  p.setBrush(QColor(215, 40, 40));
  p.drawPolygon(octagon);
  p.setPen(QPen(kWhite, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
  p.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
}

void Salmon(QPainter& p) { Disc(p, QColor(250, 128, 114), QColor(205, 92, 80)); }

const QColor kBlue(40, 100, 210);
const QColor kBlueRim(20, 60, 150);

void Info(QPainter& p) {
  Disc(p, kBlue, kBlueRim);
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawEllipse(QRectF(6.9, 3.2, 2.2, 2.2));
  p.drawRoundedRect(QRectF(6.9, 6.4, 2.2, 6.4), 0.6, 0.6);
}

void Question(QPainter& p) {
  Disc(p, kBlue, kBlueRim);
  QPainterPath hook;
  hook.moveTo(5.6, 6.2);
  // A negative sweep runs clockwise: from the left over the top and right to the bottom at (8,
  // 8.2), where the stem begins.
  hook.arcTo(QRectF(5.6, 3.6, 4.8, 4.6), 180, -270);
  hook.quadTo(8.0, 8.4, 8.0, 9.6);
  p.setPen(QPen(kWhite, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(hook);
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawEllipse(QRectF(6.95, 11.0, 2.1, 2.1));
}

void Star(QPainter& p) {
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    // Even corners are tips, odd ones notches; corner 0 at -90 degrees points up, to (8, 1).
    const double r = i % 2 == 0 ? 7.4 : 3.1;
    const double a = (-90.0 + 36.0 * i) * M_PI / 180.0;
    star << QPointF(8 + r * std::cos(a), 8.4 + r * std::sin(a));
  }
  p.setPen(QPen(QColor(190, 140, 0), 1));
  p.setBrush(QColor(255, 210, 30));
  p.drawPolygon(star);
}
}  // namespace

// Must match the lengths of the tables in DrawLogPicture, whose index check relies on it; other
// lists give 0, hence a null image.
int LogPictureCount(int list) { return list == 1 || list == 2 ? 3 : 0; }

QImage DrawLogPicture(int list, int index) {
  if (index < 0 || index >= LogPictureCount(list)) return {};
  QImage image(LogPictureSize, LogPictureSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  using TDraw = void (*)(QPainter&);
  static constexpr TDraw kList1[] = {Check, Cross, Salmon};
  static constexpr TDraw kList2[] = {Info, Question, Star};
  (list == 1 ? kList1 : kList2)[index](p);
  return image;
}
