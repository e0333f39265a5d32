// How much the data folder holds, as the status bar shows it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "store/DataFolderSize.h"

// Checks how the folder's bytes are summed and how the total is worded. One test writes real files
// into a temporary folder, 1000 + 24 + 3000 = 4024 bytes, and the other hands byte counts straight
// to the formatter.
TEST(DataFolderSize, EveryFileCountsSubfoldersAndHiddenOnesToo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto write = [&](const QString& name, qsizetype size) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
  };
  EXPECT_EQ(DataFolderBytes(dir.path()), 0);
  write("clipdata.xml", 1000);
  write(".clipdata.xml.tmp", 24);
  ASSERT_TRUE(QDir(dir.path()).mkdir("old"));
  write("old/clip", 3000);
  EXPECT_EQ(DataFolderBytes(dir.path()), 4024);
  EXPECT_EQ(DataFolderBytes(dir.filePath("missing")), 0);
}

// The unit is picked before rounding: 1048575 bytes is still below 1 MB, so it reads 1024 KB. 5 MB
// and 300 KB is 5.29 MB, shown as 5.3.
TEST(DataFolderSize, TextTakesTheUnitThatFits) {
  const struct {
    qint64 Bytes;
    const char* Size;
  } cases[] = {
      {0, "0.0 KB"},
      {1536, "1.5 KB"},
      {200 * 1024, "200 KB"},
      {1024 * 1024 - 1, "1024 KB"},
      {1024 * 1024, "1.0 MB"},
      {qint64(5) * 1024 * 1024 + 300 * 1024, "5.3 MB"},
      {qint64(3) * 1024 * 1024 * 1024, "3.00 GB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DataFolderSizeText(c.Bytes), QStringLiteral("데이터 폴더 : ") + QString::fromLatin1(c.Size)) << c.Bytes;
}
