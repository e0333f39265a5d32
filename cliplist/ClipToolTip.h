#pragma once
// The tooltip of a clip's Content cell, as rich text: a text clip's whole
// text (its first 2,000 characters, line breaks kept), a bitmap clip's
// picture at up to 400 pixels. Read from the content file when first asked
// and kept for the clips asked about last.
#include <QCache>
#include <QImage>
#include <QString>

struct TPvClipListRec;

inline constexpr int kToolTipTextLength = 2000;
inline constexpr int kToolTipPictureSide = 400;

class TClipToolTips {
public:
  QString ToolTip(const TPvClipListRec& entry);

  // The rich-text forms (markup in a clip's text stays text).
  static QString TextToolTip(const QString& text);
  static QString PictureToolTip(const QImage& picture);
  // The line naming the machine a clip came from; empty for clips made here.
  static QString OriginToolTip(const QString& machine);

private:
  QCache<QString, QString> FCache{16};
};
