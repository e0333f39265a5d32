#include "clipboard/ContentPreview.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <vector>

#include "clipboard/ContentFile.h"
#include "clipboard/umgrClipboard.h"
#include "store/DataFolderGuard.h"

namespace {

constexpr int32_t kAtomString = 31;  // XA_STRING

struct TItemPlace {
  QByteArray Name;
  qint64 Offset;
  qint64 Size;
};

// Where each named format's bytes lie, read without loading them.
std::optional<std::vector<TItemPlace>> ListItems(QFile& file) {
  std::vector<TItemPlace> items;
  try {
    TContentReader reader(file);
    if (reader.ReadByte() != kContentListStart) return std::nullopt;
    while (reader.PeekByte() != kContentListEnd) {
      const int32_t format = reader.ReadInteger();
      TItemPlace item;
      item.Name = reader.ReadString();
      // Predefined atoms have no stored name but the same number everywhere.
      if (item.Name.isEmpty() && format == kAtomString) item.Name = "STRING";
      const int32_t size = reader.ReadInteger();
      if (size < 0 || size > reader.Left()) return std::nullopt;
      item.Offset = file.pos();
      item.Size = size;
      if (!file.seek(item.Offset + size)) return std::nullopt;
      items.push_back(item);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return items;
}

const TItemPlace* Find(const std::vector<TItemPlace>& items, const char* name) {
  for (const TItemPlace& item : items)
    if (item.Name == name) return &item;
  return nullptr;
}

QByteArray ReadPlace(QFile& file, const TItemPlace& item, qint64 limit) {
  if (!file.seek(item.Offset)) return {};
  return file.read(std::min(item.Size, limit));
}

QByteArray UpToZero(const QByteArray& data) {
  const qsizetype zero = data.indexOf('\0');
  return zero < 0 ? data : data.left(zero);
}

QString Cut(QString text, int maxChars) {
  if (text.size() <= maxChars) return text;
  qsizetype n = maxChars;
  if (n > 0 && text[n - 1].isHighSurrogate()) --n;
  text.truncate(n);
  return text;
}

bool OpenContentFile(QFile& file) {
  const QString name = file.fileName();
  return IsInsideDataFolder(name) && QFileInfo(name).isFile() && file.open(QIODevice::ReadOnly);
}

}  // namespace

std::optional<QString> ReadContentText(const QString& fileName, int maxChars) {
  QFile file(fileName);
  if (maxChars < 0 || !OpenContentFile(file)) return std::nullopt;
  const auto items = ListItems(file);
  if (!items) return std::nullopt;

  constexpr qint64 kFileListLimit = 4 << 20;
  for (bool gnome : {true, false}) {
    const TItemPlace* item = Find(*items, gnome ? "x-special/gnome-copied-files" : "text/uri-list");
    if (!item) continue;
    const QStringList names = CopiedFileNames(ReadPlace(file, *item, kFileListLimit), gnome);
    if (!names.isEmpty()) return Cut(names.join(u'\n'), maxChars);
  }

  struct TTextForm {
    const char* Name;
    QString (*Decode)(const QByteArray&);
  };
  static const TTextForm forms[] = {
      {"UTF8_STRING", [](const QByteArray& b) { return QString::fromUtf8(b); }},
      {"text/plain;charset=utf-8", [](const QByteArray& b) { return QString::fromUtf8(b); }},
      {"STRING", [](const QByteArray& b) { return QString::fromLatin1(b); }},
      {"text/plain", [](const QByteArray& b) { return QString::fromLocal8Bit(b); }},
  };
  // Up to four bytes a character; the one cut in half is dropped with the rest.
  const qint64 limit = qint64(maxChars) * 4 + 4;
  for (const TTextForm& form : forms) {
    const TItemPlace* item = Find(*items, form.Name);
    if (!item) continue;
    return Cut(form.Decode(UpToZero(ReadPlace(file, *item, limit))), maxChars);
  }
  return std::nullopt;
}

QImage ReadContentImage(const QString& fileName, int maxSide) {
  QFile file(fileName);
  if (maxSide <= 0 || !OpenContentFile(file)) return {};
  const auto items = ListItems(file);
  if (!items) return {};

  static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
  std::vector<const TItemPlace*> order;
  for (const char* name : {"image/png", "image/bmp", "image/x-bmp", "image/x-MS-bmp"})
    if (const TItemPlace* item = Find(*items, name)) order.push_back(item);
  for (const TItemPlace& item : *items)
    if (item.Name.startsWith("image/") && !item.Name.startsWith("image/svg")) order.push_back(&item);

  for (const TItemPlace* item : order) {
    if (!readable.contains(item->Name)) continue;
    QByteArray data = ReadPlace(file, *item, item->Size);
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
      reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) continue;
    if (image.width() > maxSide || image.height() > maxSide)
      image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
  }
  return {};
}

QString PictureClipText(const QString& fileName, int maxChars) {
  struct TKnown {
    qint64 Size;
    qint64 Modified;
    int MaxChars;
    QString Text;
  };
  // Clips are few thousands at most; a list that grows past it starts anew.
  constexpr qsizetype kMaxKnown = 20000;
  static QHash<QString, TKnown> known;
  const QFileInfo info(fileName);
  if (!info.isFile()) return QString();
  const qint64 size = info.size();
  const qint64 modified = info.lastModified().toMSecsSinceEpoch();
  if (const auto it = known.constFind(fileName);
      it != known.constEnd() && it->Size == size && it->Modified == modified && it->MaxChars == maxChars)
    return it->Text;
  QString text = ReadContentText(fileName, maxChars).value_or(QString());
  for (QChar& c : text)
    if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
  text = text.trimmed();
  if (known.size() >= kMaxKnown) known.clear();
  known.insert(fileName, {size, modified, maxChars, text});
  return text;
}
