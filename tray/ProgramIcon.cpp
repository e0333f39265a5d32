/*
 * Draws the program's picture with vector calls at whatever pixel size is asked, and bundles eight
 * renderings from 16 to 256 pixels into an icon. The armed variant paints a badge over the
 * finished plain picture, so a change to the plain drawing shows in both.
 */
#include "tray/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QImage ProgramIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so the corners outside the shapes would show garbage
  // without this.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);  // drawn on a 64-unit grid, like the SVG

  p.setPen(QPen(QColor(0x24, 0x52, 0x8a), 2));
  p.setBrush(QColor(0x3b, 0x78, 0xc2));
  p.drawRoundedRect(QRectF(6, 8, 52, 54), 7, 7);

  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(14, 16, 36, 40), 2, 2);

  p.setPen(QPen(QColor(0x9a, 0xa7, 0xb8), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(20, 27), QPointF(44, 27));
  p.drawLine(QPointF(20, 35), QPointF(44, 35));
  p.drawLine(QPointF(20, 43), QPointF(36, 43));

  p.setPen(QPen(QColor(0x3a, 0x3e, 0x44), 1.5));
  p.setBrush(QColor(0x5a, 0x5f, 0x66));
  // The clip comes after the board and sheet because it overlaps the board's top edge: it spans y
  // 3 to 16, the board starts at 8.
  p.drawRoundedRect(QRectF(22, 3, 20, 13), 4, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3b, 0x78, 0xc2));
  p.drawRoundedRect(QRectF(28, 6, 8, 4), 2, 2);
  return image;
}

QIcon ProgramIcon() {
  // QPixmap needs a running QGuiApplication, so call this only after one exists.
  static const int sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
  QIcon icon;
  for (int s : sizes) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(s)));
  return icon;
}

QImage ArmedProgramIconImage(int size) {
  QImage image = ProgramIconImage(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The scale belongs to the painter, not the image, so this second painter must set it again.
  p.scale(size / 64.0, size / 64.0);
  // A badge in the lower right corner, large enough to see at 16 pixels.
  p.setPen(QPen(Qt::white, 3));
  p.setBrush(ArmedBadgeColour);
  // At size 16 the scale is 0.25, making the badge 8 pixels wide. Its outline reaches 63.5 units,
  // just inside the grid.
  p.drawEllipse(QRectF(30, 30, 32, 32));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // The dots start at x 36, 44 and 52, centring the row on 46.5, near the badge's centre of 46.
  for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(36 + i * 8, 43, 5, 5));
  return image;
}

QIcon ArmedProgramIcon() {
  static const int sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
  QIcon icon;
  for (int s : sizes) icon.addPixmap(QPixmap::fromImage(ArmedProgramIconImage(s)));
  return icon;
}
