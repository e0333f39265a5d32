// Repeats: any bytes read as a stored clip end the comparison cleanly, a
// content file written for a copy repeats that copy, and what was kept of a
// file gives the same answer again.
#include <QBuffer>
#include <QTemporaryDir>

#include "clipboard/ContentFile.h"
#include "clipboard/HistoryRules.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString path = dir.filePath(QStringLiteral("clip"));
  const auto store = [&](const QByteArray& content) {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size(), "the file");
  };
  // A copy made of the input: its halves as two formats.
  TClipboardSnapshot copy;
  const QByteArray halves[] = {bytes.left(bytes.size() / 2), bytes.mid(bytes.size() / 2)};
  for (int i = 0; i < 2; ++i) {
    TClipboardItem item;
    item.Format = uint32_t(300 + i);
    item.Name = i == 0 ? QByteArray("UTF8_STRING") : QByteArray("application/x-fuzz");
    item.Data = halves[i];
    copy.Items.push_back(item);
  }
  // The input as a stored file.
  store(bytes);
  TRepeatFinder finder;
  const int answer = finder.Find(copy, {path});
  FUZZ_CHECK(answer == -1 || answer == 0, "an index into the list");
  FUZZ_CHECK(finder.Find(copy, {path}) == answer, "the same answer twice");
  QBuffer in;
  in.setData(bytes);
  in.open(QIODevice::ReadOnly);
  (void)TRepeatFinder::ReadItems(in, true);
  // The copy's own content file is a repeat of it.
  QByteArray content;
  {
    QBuffer out(&content);
    out.open(QIODevice::WriteOnly);
    TContentWriter w(out);
    w.WriteByte(kContentListStart);
    for (const TClipboardItem& item : copy.Items) {
      w.WriteInteger(int32_t(item.Format));
      w.WriteString(item.Name);
      w.WriteInteger(int32_t(item.Data->size()));
      w.WriteBytes(item.Data->constData(), item.Data->size());
    }
    w.WriteByte(kContentListEnd);
  }
  TRepeatFinder fresh;
  store(content);
  FUZZ_CHECK(fresh.Find(copy, {path}) == 0, "a copy repeats its own content file");
  return 0;
}
