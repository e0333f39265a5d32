#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "platform/posix/AtomicFile.h"
#include "store/DataFolderGuard.h"
#include "tests/unit/store/StoreTestUtil.h"

namespace {

// A writer killed at any moment of a replace leaves one of the two whole
// versions, never a mix or a truncated file.
TEST(AtomicFile, AKilledWriterLeavesAWholeVersion) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/clipdata.xml");
  const QByteArray a(3 << 20, 'a');
  const QByteArray b(2 << 20, 'b');
  ASSERT_TRUE(WriteFileAtomic(path, a));
  for (int round = 0; round < 8; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) WriteFileAtomic(path, (i & 1) ? a : b);
      _exit(0);
    }
    usleep(static_cast<useconds_t>(3000 + round * 7000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const QByteArray now = ReadBytes(path);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    EXPECT_EQ(FileMode(path), 0600);
  }
}

TEST(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/config.ini");
  ASSERT_TRUE(WriteFileAtomic(path, "old"));
  QString error;
  EXPECT_FALSE(WriteFileAtomic(dir.path() + QStringLiteral("/missing/config.ini"), "x", &error));
  EXPECT_FALSE(error.isEmpty());
  {
    TAtomicFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("new, never committed"));
  }  // dropped without Commit
  EXPECT_EQ(ReadBytes(path), QByteArray("old"));
  EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("config.ini")});
}

TEST(DataFolderGuard, OnlyPathsThatResolveInsideTheFolderPass) {
  QTemporaryDir home;
  const QString data = home.path() + QStringLiteral("/share/pavlon/");
  const QString outside = home.path() + QStringLiteral("/outside");
  QDir().mkpath(data + QStringLiteral("sub"));
  QDir().mkpath(outside);
  WriteBytes(outside + QStringLiteral("/file"), "x");
  WriteBytes(data + QStringLiteral("clip"), "x");
  auto link = [](const QString& target, const QString& at) {
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
  };
  link(outside + QStringLiteral("/file"), data + QStringLiteral("filelink"));
  link(outside, data + QStringLiteral("dirlink"));
  link(data, home.path() + QStringLiteral("/datalink"));
  mkfifo(QFile::encodeName(data + QStringLiteral("pipe")).constData(), 0600);

  struct Case {
    QString Path;
    bool Inside;
  };
  const std::vector<Case> cases = {
      {data + QStringLiteral("clip"), true},
      {data + QStringLiteral("not-yet-there"), true},
      {data + QStringLiteral("sub/clip"), true},
      {data + QStringLiteral("sub/../clip"), true},
      {home.path() + QStringLiteral("/datalink/clip"), true},  // the folder reached through a link is the folder
      {data + QStringLiteral("../pavlon/clip"), true},
      {data + QStringLiteral("../clip"), false},
      {data + QStringLiteral("sub/../../clip"), false},
      {data + QStringLiteral("filelink"), false},
      {data + QStringLiteral("dirlink/file"), false},
      {data + QStringLiteral("dirlink/../clip"), false},  // ".." after a link climbs from the link's target
      {data + QStringLiteral("pipe"), false},
      {data + QStringLiteral("sub"), false},
      {data, false},
      {data + QStringLiteral("."), false},
      {outside + QStringLiteral("/file"), false},
      {QStringLiteral("clip"), false},
      {QString(), false},
      {data + QStringLiteral("missing/clip"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideFolder(c.Path, data), c.Inside) << c.Path.toStdString();

  // A load's guard answers from one listing of the folder: the same answers,
  // and the same presence, as a look at each file.
  TFolderGuard looking(data);
  TFolderGuard listed(data);
  ASSERT_TRUE(listed.TakeListing());
  ASSERT_TRUE(listed.Listing());
  for (const Case& c : cases) {
    bool lookedPresent = true, listedPresent = false;
    EXPECT_EQ(listed.Contains(c.Path, &listedPresent), looking.Contains(c.Path, &lookedPresent)) << c.Path.toStdString();
    EXPECT_EQ(listedPresent, lookedPresent) << c.Path.toStdString();
  }
  // What came after the listing is not there yet for it; without it, it is.
  WriteBytes(data + QStringLiteral("later"), "x");
  bool present = true;
  EXPECT_TRUE(listed.Contains(data + QStringLiteral("later"), &present));
  EXPECT_FALSE(present);
  listed.DropListing();
  EXPECT_TRUE(listed.Contains(data + QStringLiteral("later"), &present));
  EXPECT_TRUE(present);
  EXPECT_FALSE(TFolderGuard(home.path() + QStringLiteral("/none")).TakeListing());
}

}  // namespace
