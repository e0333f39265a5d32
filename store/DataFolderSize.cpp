/*
 * Sums file sizes by a fresh recursive walk on each call, and words a byte count for display.
 */
#include "store/DataFolderSize.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

qint64 DataFolderBytes(const QString& folder) {
  qint64 total = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    total += it.fileInfo().size();
  }
  return total;
}

QString DataFolderSizeText(qint64 bytes) {
  const double kib = double(bytes) / 1024;
  QString size;
  // The unit is picked before rounding: 1536 bytes gives "1.5 KB", while 1048575 bytes still gives
  // "1024 KB".
  if (kib < 1024)
    size = QStringLiteral("%1 KB").arg(kib, 0, 'f', kib < 10 ? 1 : 0);
  else if (kib < 1024 * 1024)
    size = QStringLiteral("%1 MB").arg(kib / 1024, 0, 'f', 1);
  else
    size = QStringLiteral("%1 GB").arg(kib / 1024 / 1024, 0, 'f', 2);
  return QCoreApplication::translate("DataFolderSize", "데이터 폴더 : %1").arg(size);
}
