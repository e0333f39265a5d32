// Repeats: a content file compared with the same bytes on disk is a repeat
// exactly when it reads as a content file, and any bytes, read as a file
// and as the new content, end the comparison cleanly.
#include <QTemporaryDir>

#include "clipboard/HistoryRules.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString path = dir.filePath(QStringLiteral("clip"));
  QFile f(path);
  FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(), "the file");
  f.close();
  // Both halves of the input, as the new content and as a stored file.
  const QByteArray half = bytes.left(bytes.size() / 2);
  TRepeatFinder finder;
  const int self = finder.Find(bytes, {path});
  FUZZ_CHECK(self == -1 || self == 0, "an index into the list");
  FUZZ_CHECK(finder.Find(half, {path}) <= 0, "an index into the list");
  // What repeats itself once repeats itself again (from what was kept).
  FUZZ_CHECK(finder.Find(bytes, {path}) == self, "the same answer twice");
  return 0;
}
