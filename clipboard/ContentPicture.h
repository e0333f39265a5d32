#pragma once
// Where a content file holds its picture, found without reading the data of
// its formats: a thumbnail lost with a run that ended before writing it is
// made again from there.
#include <QByteArray>
#include <QIODevice>
#include <optional>

struct TContentPicture {
  QByteArray Name;  // the picture's format: image/png, image/bmp, ...
  qint64 Offset = 0;
  qint64 Size = 0;
};

// The picture a capture would have made the thumbnail from (image/png,
// image/bmp and its variants first, then any other raster image type the
// image readers know). Nothing when the file holds none or does not read
// (the same checks as the restore's).
std::optional<TContentPicture> FindContentPicture(QIODevice& file);
