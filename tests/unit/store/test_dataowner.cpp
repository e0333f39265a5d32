// The data folder and the files kept in it are this user's, never a link:
// what Pavlon stores there it types back into programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "store/DataFolderGuard.h"
#include "tests/unit/store/StoreTestUtil.h"

namespace {

// Runs DataFolderProblem over a table of prepared homes and compares its answer with the text each
// row expects. Every row that runs gets a fresh temporary home, where its Make sets up the folder
// before the check looks at it. Rows that hand something to this other user id run only as root,
// since changing an owner takes that privilege.
constexpr uid_t kOtherUser = 65534;

TEST(DataFolderOwner, AFolderOrFileOfAnotherUserOrALinkStopsTheStart) {
  const bool root = geteuid() == 0;
  struct TCase {
    const char* What;
    std::function<void(const QString& home, const QString& folder)> Make;
    const char* Problem;  // empty: no problem
    bool NeedsRoot = false;
  };
  auto link = [](const QString& to, const QString& at) {
    ASSERT_EQ(symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0);
  };
  // lchown acts on the path itself and does not follow a link at its end.
  auto give = [](const QString& path) { ASSERT_EQ(lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser), 0); };
  const TCase cases[] = {
      {"missing: made, this user's", [](const QString&, const QString&) {}, ""},
      {"this user's, with its files", [](const QString&, const QString& f) {
         QDir().mkpath(f);
         for (const char* name : {"clipdata.xml", "config.ini", "form.dat"}) WriteBytes(f + name, "x");
       }, ""},
      {"open to others: left for GetDataFolder to close", [](const QString&, const QString& f) {
         QDir().mkpath(f);
         chmod(QFile::encodeName(f).constData(), 0777);
       }, ""},
      {"a link to a folder of this user", [&](const QString& h, const QString& f) {
         QDir().mkpath(h + "/elsewhere");
         QDir().mkpath(h + "/data");
         // The folder path ends in a slash; chopped(1) takes it off so that the link itself gets
         // the name pavlon inside data.
         link(h + "/elsewhere", f.chopped(1));
       }, "is a symbolic link"},
      {"clipdata.xml a link", [&](const QString& h, const QString& f) {
         QDir().mkpath(f);
         WriteBytes(h + "/other.xml", "x");
         link(h + "/other.xml", f + "clipdata.xml");
       }, "clipdata.xml is a symbolic link"},
      {"config.ini a folder", [](const QString&, const QString& f) { QDir().mkpath(f + "config.ini"); }, "config.ini is a folder"},
      {"the folder of another user", [&](const QString&, const QString& f) {
         QDir().mkpath(f);
         // The same mode as in the row that passes, so the owner is what makes the difference
         // here.
         chmod(QFile::encodeName(f).constData(), 0777);
         give(f);
       }, "belongs to another user", true},
      {"form.dat of another user", [&](const QString&, const QString& f) {
         QDir().mkpath(f);
         WriteBytes(f + "form.dat", "x");
         give(f + "form.dat");
       }, "form.dat belongs to another user", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.NeedsRoot && !root) continue;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Neither data nor pavlon exists yet, so the first row shows that the check itself makes the
    // whole path. The closing slash lets Make append file names directly.
    const QString folder = home.path() + QStringLiteral("/data/pavlon/");
    c.Make(home.path(), folder);
    const QString problem = DataFolderProblem(folder);
    // An expected problem need only appear somewhere in the answer; a row without one demands an
    // empty answer and a folder that exists afterwards.
    if (*c.Problem) {
      EXPECT_TRUE(problem.contains(QLatin1String(c.Problem))) << problem.toStdString();
    } else {
      EXPECT_EQ(problem, QString());
      EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    EXPECT_TRUE(Entries(home.path() + QStringLiteral("/elsewhere")).isEmpty());  // nothing made through a link
  }
}

}  // namespace
