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
  // The picture's bytes when the file does not keep them as they are (a
  // compressed item, a picture made from the PNG); Offset and Size are then
  // 0: there is no place in the file to read them from.
  std::optional<QByteArray> Data;
};

// The picture a capture would have made the thumbnail from (image/png,
// image/bmp and its variants first, then any other raster image type the
// image readers know). Its data are read only when they are not stored as
// they are. Nothing when the file holds none or does not read (the list's
// checks are the restore's; only the picture's own data are looked into).
std::optional<TContentPicture> FindContentPicture(QIODevice& file);
