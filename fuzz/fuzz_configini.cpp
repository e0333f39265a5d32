// config.ini: after a write of one key the file reads that value back, every
// other key of every section reads as before, and writing the same value
// again changes no byte.
#include <QFile>

#include "fuzz/FuzzSupport.h"
#include "platform/posix/ProfileFile.h"

namespace {
const QString kSections[] = {QStringLiteral("Pavlon"), QStringLiteral("Keys"), QStringLiteral("pavlon")};

QList<QPair<QString, QString>> Everything(const TProfileFile& file) {
  QList<QPair<QString, QString>> all;
  for (const QString& s : kSections)
    for (const auto& kv : file.ReadSection(s)) all.append({s + QLatin1Char('/') + kv.first, kv.second});
  return all;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UsePrivateDataFolder();
  const QString path = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/config.ini");
  WriteWhole(path, data, size);
  TProfileFile file(path);
  QList<QPair<QString, QString>> before;
  try {
    before = Everything(file);
    file.WriteInteger(QStringLiteral("Pavlon"), QStringLiteral("ShortCutCopy"), 24643);
  } catch (const EProfileError&) {
    return 0;
  }
  FUZZ_CHECK(file.ReadInteger(QStringLiteral("Pavlon"), QStringLiteral("ShortCutCopy"), -1) == 24643, "the written value reads back");
  QList<QPair<QString, QString>> after = Everything(file);
  // The same keys, the written one aside.
  auto others = [](QList<QPair<QString, QString>> list) {
    list.removeIf([](const QPair<QString, QString>& kv) {
      return kv.first.compare(QStringLiteral("Pavlon/ShortCutCopy"), Qt::CaseInsensitive) == 0 ||
             kv.first.startsWith(QStringLiteral("pavlon/"), Qt::CaseInsensitive);
    });
    return list;
  };
  FUZZ_CHECK(others(before) == others(after), "the other keys read as before");
  const QByteArray written = ReadWhole(path);
  file.WriteInteger(QStringLiteral("Pavlon"), QStringLiteral("ShortCutCopy"), 24643);
  FUZZ_CHECK(ReadWhole(path) == written, "writing the same value again changes nothing");
  return 0;
}
