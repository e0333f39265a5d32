#include "cliplist/ClipToolTip.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include "clipboard/ContentPreview.h"
#include "store/PvClipListRec.h"

QString TClipToolTips::TextToolTip(const QString& text) {
  if (text.isEmpty()) return QString();
  // Rich text always, so a clip holding "<b>" shows "<b>"; pre-wrap keeps
  // line breaks and runs of spaces.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString TClipToolTips::OriginToolTip(const QString& machine) {
  if (machine.isEmpty()) return QString();
  return QStringLiteral("<p><i>") + QCoreApplication::translate("ClipToolTip", "%1 에서 온 클립").arg(machine).toHtmlEscaped() +
         QStringLiteral("</i></p>");
}

QString TClipToolTips::PictureToolTip(const QImage& picture) {
  if (picture.isNull()) return QString();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG")) return QString();
  return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\">")
      .arg(QString::fromLatin1(png.toBase64()))
      .arg(picture.width())
      .arg(picture.height());
}

QString TClipToolTips::ToolTip(const TPvClipListRec& entry) {
  if (entry.ClipType != 0 && entry.ClipType != 1) return QString();
  const QFileInfo info(entry.FileName);
  // A capture into the clip rewrites its file: a new time, a new tooltip.
  const QString key = QString::number(entry.ClipType) + u'|' + entry.FileName + u'|' +
                      QString::number(info.lastModified().toMSecsSinceEpoch()) + u'|' + QString::number(info.size());
  if (const QString* cached = FCache.object(key)) return *cached + OriginToolTip(entry.Origin);

  QString tip;
  if (entry.ClipType == 0) {
    const std::optional<QString> text = ReadContentText(entry.FileName, kToolTipTextLength);
    tip = TextToolTip(text ? *text : entry.Content);
  } else {
    QImage picture = ReadContentImage(entry.FileName, kToolTipPictureSide);
    if (picture.isNull() && entry.Bitmap) picture = *entry.Bitmap;  // the thumbnail at least
    tip = PictureToolTip(picture);
    // The text copied with the picture, under it.
    if (const std::optional<QString> text = ReadContentText(entry.FileName, kToolTipTextLength); text && !text->trimmed().isEmpty())
      tip += TextToolTip(*text);
  }
  FCache.insert(key, new QString(tip));
  return tip + OriginToolTip(entry.Origin);
}
