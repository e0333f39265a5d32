#include "clipboard/ContentPreview.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <vector>

#include "clipboard/ContentFile.h"
#include "clipboard/PayloadPlan.h"
#include "clipboard/umgrClipboard.h"
#include "platform/posix/OwnFile.h"
#include "store/DataFolderGuard.h"

namespace {

constexpr int32_t kAtomString = 31;  // XA_STRING

// The items of the file, their data not read. Predefined atoms have no
// stored name but the same number everywhere.
std::optional<std::vector<TContentEntry>> ListItems(QFile& file) {
  try {
    std::vector<TContentEntry> items = ReadContentList(file, false);
    for (TContentEntry& item : items)
      if (item.Name.isEmpty() && item.Format == kAtomString) item.Name = "STRING";
    return items;
  } catch (const TContentError&) {
    return std::nullopt;
  }
}

std::optional<size_t> Find(const std::vector<TContentEntry>& items, const QByteArray& name) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Name == name) return i;
  return std::nullopt;
}

// Nothing when the item's data are damaged (or it is a picture not made).
std::optional<QByteArray> ReadItem(QFile& file, const std::vector<TContentEntry>& items, size_t index, qint64 limit,
                                   bool makePicture) {
  try {
    return ReadEntryData(file, items, index, limit, makePicture);
  } catch (const TContentError&) {
    return std::nullopt;
  }
}

QByteArray UpToZero(const QByteArray& data) {
  const qsizetype zero = data.indexOf('\0');
  return zero < 0 ? data : data.left(zero);
}

QString Cut(QString text, int maxChars) {
  if (text.size() <= maxChars) return text;
  qsizetype n = maxChars;
  // Lengths are in UTF-16 units: "a" plus an emoji has 3, and a cut to 2 would leave half a pair,
  // so only "a" stays. The test for n > 0 covers a cut to nothing.
  if (n > 0 && text[n - 1].isHighSurrogate()) --n;
  text.truncate(n);
  return text;
}

bool OpenContentFile(QFile& file) {
  const QString name = file.fileName();
  return IsInsideDataFolder(name) && QFileInfo(name).isFile() && OpenOwnFile(file);
}

}  // namespace

std::optional<QString> ReadContentText(const QString& fileName, int maxChars) {
  QFile file(fileName);
  if (maxChars < 0 || !OpenContentFile(file)) return std::nullopt;
  const auto items = ListItems(file);
  if (!items) return std::nullopt;

  constexpr qint64 kFileListLimit = 4 << 20;
  for (bool gnome : {true, false}) {
    const auto item = Find(*items, gnome ? "x-special/gnome-copied-files" : "text/uri-list");
    if (!item) continue;
    const auto data = ReadItem(file, *items, *item, kFileListLimit, false);
    if (!data) return std::nullopt;
    const QStringList names = CopiedFileNames(*data, gnome);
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
    const auto item = Find(*items, form.Name);
    if (!item) continue;
    const auto data = ReadItem(file, *items, *item, limit, false);
    if (!data) return std::nullopt;
    return Cut(form.Decode(UpToZero(*data)), maxChars);
  }
  return std::nullopt;
}

QImage ReadContentImage(const QString& fileName, int maxSide) {
  QFile file(fileName);
  if (maxSide <= 0 || !OpenContentFile(file)) return {};
  const auto items = ListItems(file);
  if (!items) return {};

  static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
  std::vector<size_t> order;
  for (const char* name : {"image/png", "image/bmp", "image/x-bmp", "image/x-MS-bmp"})
    if (const auto item = Find(*items, name)) order.push_back(*item);
  for (size_t i = 0; i < items->size(); ++i)
    if ((*items)[i].Name.startsWith("image/") && !(*items)[i].Name.startsWith("image/svg")) order.push_back(i);

  for (size_t index : order) {
    if (!readable.contains((*items)[index].Name)) continue;
    std::optional<QByteArray> data = ReadItem(file, *items, index, INT32_MAX, true);
    if (!data) continue;
    QBuffer buffer(&*data);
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
