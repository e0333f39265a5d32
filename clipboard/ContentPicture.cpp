#include "clipboard/ContentPicture.h"

#include <QImageReader>
#include <QList>
#include <vector>

#include "clipboard/ContentFile.h"

std::optional<TContentPicture> FindContentPicture(QIODevice& file) {
  std::vector<TContentPicture> pictures;
  try {
    TContentReader reader(file);
    if (reader.ReadByte() != kContentListStart) return std::nullopt;
    while (reader.PeekByte() != kContentListEnd) {
      reader.ReadInteger();  // the format's number in the run that wrote it
      const QByteArray name = reader.ReadString();
      const int32_t size = reader.ReadInteger();
      if (size < 0 || size > reader.Left()) return std::nullopt;
      const qint64 offset = file.pos();
      if (name.startsWith("image/") && size > 0) pictures.push_back({name, offset, size});
      if (!file.seek(offset + size)) return std::nullopt;
    }
    reader.ReadByte();
    if (reader.Left() != 0) return std::nullopt;
  } catch (const TContentError&) {
    return std::nullopt;
  }
  static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
  for (const char* preferred : {"image/png", "image/bmp", "image/x-bmp", "image/x-MS-bmp"})
    for (const TContentPicture& p : pictures)
      if (p.Name == preferred && readable.contains(p.Name)) return p;
  for (const TContentPicture& p : pictures)
    if (!p.Name.startsWith("image/svg") && readable.contains(p.Name)) return p;
  return std::nullopt;
}
