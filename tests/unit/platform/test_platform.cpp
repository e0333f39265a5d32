/*
 * Checks the single-instance guard and the opening of own files against real folders, links, modes
 * and owners made in temporary folders. The guard looks for its folder through XDG_RUNTIME_DIR or
 * SetPrivateRuntimeFolder, and both last for the whole process, so each guard test starts with a
 * TRuntimeEnvironment that cleans up after it. The table tests build one situation per row and
 * compare both the outcome and the reason given for a refusal. Rows with another user's files run
 * only as root, because only root can give a file away.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "platform/IInstanceGuard.h"
#include "platform/posix/InstanceGuard.h"
#include "platform/posix/OwnFile.h"

namespace {

// Another user for files a test hands over (only root can).
constexpr uid_t kOtherUser = 65534;

// XDG_RUNTIME_DIR as a test sets it, and as it was again afterwards.
class TRuntimeEnvironment {
public:
  TRuntimeEnvironment() : FHad(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), FOld(qgetenv("XDG_RUNTIME_DIR")) {}
  ~TRuntimeEnvironment() {
    if (FHad) qputenv("XDG_RUNTIME_DIR", FOld);
    else qunsetenv("XDG_RUNTIME_DIR");
    // Goes back to none, not to a former value: only the environment variable is remembered.
    SetPrivateRuntimeFolder({});
  }

private:
  // Kept beside the value because an empty result of qgetenv does not tell an unset variable from
  // one set to nothing, and the two are restored differently.
  bool FHad;
  QByteArray FOld;
};

// Uses lstat, so a link reports itself and not what it points at. A path that cannot be examined
// gives -1, which equals no real mode, and the mask drops the file type.
int Mode(const QString& path) {
  struct stat st {};
  return lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Both guards live in one process, so the lock has to belong to the guard and not to the process;
// a classic fcntl record lock would let the second one through.
TEST(InstanceGuard, SecondHolderIsRefusedUntilTheFirstReleases) {
  TRuntimeEnvironment restore;
  QTemporaryDir run;
  ASSERT_TRUE(run.isValid());
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run.path()));
  auto first = CreatePosixInstanceGuard();
  auto second = CreatePosixInstanceGuard();
  const QString name = QStringLiteral("pavlon-test-guard");
  ASSERT_EQ(first->Acquire(name), IInstanceGuard::TResult::Acquired);
  EXPECT_EQ(second->Acquire(name), IInstanceGuard::TResult::AlreadyRunning);
  first->Release();
  EXPECT_EQ(second->Acquire(name), IInstanceGuard::TResult::Acquired);
  second->Release();
}

// Where the guard may live: only a folder of this user that no link points
// at and nobody else may write into; without $XDG_RUNTIME_DIR, the private
// folder inside the data folder, never a name in /tmp.
TEST(InstanceGuard, LivesOnlyInAFolderOfThisUser) {
  TRuntimeEnvironment restore;
  const bool root = geteuid() == 0;
  struct TCase {
    const char* What;
    // Gets the row's temporary folder. An ASSERT that fails in here leaves only this function, and
    // the row is still tried.
    std::function<void(const QString& root)> Make;  // makes "root/run" (or not)
    bool SetXdg;                                   // XDG_RUNTIME_DIR=root/run, else the private folder is root/run
    bool Acquired;
    const char* Problem;  // part of the reason given, for a refusal
    // Last and with a default, so that only the rows that give a folder away have to name it.
    bool NeedsRoot = false;
  };
  // The two sources are treated differently: a folder from $XDG_RUNTIME_DIR that others may write
  // into is refused, while the private folder is made if absent and closed if open. A link or
  // another owner is refused for both.
  const TCase cases[] = {
      {"$XDG_RUNTIME_DIR of this user", [](const QString& r) { QDir().mkdir(r + "/run"); chmod(QFile::encodeName(r + "/run"), 0700); }, true, true, ""},
      {"$XDG_RUNTIME_DIR as a link to a folder of this user",
       [](const QString& r) {
         // The link leads to a proper folder, so the link itself is the only ground for refusal.
         QDir().mkdir(r + "/real");
         ASSERT_EQ(symlink(QFile::encodeName(r + "/real").constData(), QFile::encodeName(r + "/run").constData()), 0);
       },
       true, false, "symbolic link"},
      {"$XDG_RUNTIME_DIR others may write into", [](const QString& r) { QDir().mkdir(r + "/run"); chmod(QFile::encodeName(r + "/run"), 0777); }, true,
       false, "written by other users"},
      {"$XDG_RUNTIME_DIR of another user",
       [](const QString& r) {
         QDir().mkdir(r + "/run");
         // Mode 0700 leaves the owner as the only thing wrong.
         chmod(QFile::encodeName(r + "/run"), 0700);
         ASSERT_EQ(chown(QFile::encodeName(r + "/run").constData(), kOtherUser, kOtherUser), 0);
       },
       true, false, "another user", true},
      {"no $XDG_RUNTIME_DIR: the private folder is made", [](const QString&) {}, false, true, ""},
      {"no $XDG_RUNTIME_DIR: a private folder open to others is closed",
       [](const QString& r) { QDir().mkdir(r + "/run"); chmod(QFile::encodeName(r + "/run"), 0777); }, false, true, ""},
      {"no $XDG_RUNTIME_DIR: another user made the private folder first",
       [](const QString& r) {
         QDir().mkdir(r + "/run");
         ASSERT_EQ(chown(QFile::encodeName(r + "/run").constData(), kOtherUser, kOtherUser), 0);
       },
       false, false, "another user", true},
      {"no $XDG_RUNTIME_DIR: the private folder is a link",
       [](const QString& r) {
         QDir().mkdir(r + "/real");
         ASSERT_EQ(symlink(QFile::encodeName(r + "/real").constData(), QFile::encodeName(r + "/run").constData()), 0);
       },
       false, false, "symbolic link"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.NeedsRoot && !root) continue;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/run");
    c.Make(dir.path());
    // One source is set and the other cleared, or the row before would still have a say.
    if (c.SetXdg) {
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
      SetPrivateRuntimeFolder({});
    } else {
      qunsetenv("XDG_RUNTIME_DIR");
      SetPrivateRuntimeFolder(folder);
    }
    auto guard = CreatePosixInstanceGuard();
    const IInstanceGuard::TResult result = guard->Acquire(QStringLiteral("Pavlon"));
    QString problem;
    // Acquire answers only NoGuard, so the reason is fetched separately. After a success this also
    // shows that the folder still counts as good with the guard's file in it.
    RuntimeFolder(&problem);
    if (c.Acquired) {
      EXPECT_EQ(result, IInstanceGuard::TResult::Acquired);
      EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
      EXPECT_EQ(Mode(folder + QStringLiteral("/Pavlon")), 0600);
      if (!c.SetXdg) {
        EXPECT_EQ(Mode(folder), 0700);
      }
    } else {
      EXPECT_EQ(result, IInstanceGuard::TResult::NoGuard);
      EXPECT_TRUE(problem.contains(QLatin1String(c.Problem))) << problem.toStdString();
      // Says something in the link rows: no guard file was made through the link.
      EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/real/Pavlon")));
    }
    guard->Release();
    if (c.NeedsRoot) {
      EXPECT_EQ(chown(QFile::encodeName(folder).constData(), 0, 0), 0);  // so that the temporary folder goes
    }
  }
  // No environment and no private folder: no guard, and nothing in /tmp.
  qunsetenv("XDG_RUNTIME_DIR");
  SetPrivateRuntimeFolder({});
  QString problem;
  EXPECT_TRUE(RuntimeFolder(&problem).isEmpty());
  EXPECT_TRUE(problem.contains(QLatin1String("not set")));
}

// Files are opened only when they are regular files of this user, looked at
// on the opened descriptor.
TEST(OwnFile, OpensOnlyRegularFilesOfThisUser) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString d = dir.path() + QLatin1Char('/');
  {
    // The end of the block closes the file, so its four bytes are written before anything reads
    // them.
    QFile f(d + "own");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
  }
  ASSERT_EQ(symlink(QFile::encodeName(d + "own").constData(), QFile::encodeName(d + "link").constData()), 0);
  // Nobody writes to this fifo, so a plain blocking open for reading would hang here; the opener
  // has to refuse it without waiting.
  ASSERT_EQ(mkfifo(QFile::encodeName(d + "fifo").constData(), 0600), 0);
  QDir().mkdir(d + "folder");
  const bool root = geteuid() == 0;
  if (root) {
    QFile f(d + "foreign");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("theirs");
    f.close();
    ASSERT_EQ(chown(QFile::encodeName(d + "foreign").constData(), kOtherUser, kOtherUser), 0);
  }
  const struct {
    const char* Name;
    int Errno;  // 0: opens
    const char* Problem;
  } cases[] = {
      {"own", 0, ""},         {"link", ELOOP, "symbolic link"}, {"fifo", EINVAL, "not a regular file"},
      {"folder", EISDIR, "is a folder"}, {"missing", ENOENT, ""}, {"foreign", EPERM, "another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (std::string(c.Name) == "foreign" && !root) continue;
    // Cleared so that a value left by the row before cannot pass for this one's.
    errno = 0;
    const int fd = OpenOwnFile(d + c.Name, O_RDONLY);
    if (c.Errno == 0) {
      ASSERT_GE(fd, 0);
      char buffer[8] = {};
      // Four is the length of "mine"; the buffer has room for more, so a longer file would show.
      EXPECT_EQ(read(fd, buffer, sizeof buffer), 4);  // the descriptor reads (it does not stay non-blocking for nothing)
      close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.Errno);
    }
    // An empty Problem is contained in any text, so "own" and "missing" are judged by the opening
    // alone.
    EXPECT_TRUE(OwnFileProblem(d + c.Name).contains(QLatin1String(c.Problem)));
    QFile file(d + c.Name);
    // The QFile overload has to agree with the descriptor one in each row.
    EXPECT_EQ(OpenOwnFile(file), c.Errno == 0);
  }
  EXPECT_EQ(OwnFolderProblem(d + "folder", TOpenToOthers::Leave), QString());
  // Either reason is right, since a link to a file is both a link and no folder.
  EXPECT_TRUE(OwnFolderProblem(d + "link", TOpenToOthers::Leave).contains(QLatin1String("is not a folder")) ||
              OwnFolderProblem(d + "link", TOpenToOthers::Leave).contains(QLatin1String("symbolic link")));
  ASSERT_EQ(symlink(QFile::encodeName(d + "folder").constData(), QFile::encodeName(d + "folderlink").constData()), 0);
  // With a trailing slash the system follows the link even for lstat, so the check has to look at
  // the name without the slash.
  EXPECT_TRUE(OwnFolderProblem(d + "folderlink/", TOpenToOthers::Leave).contains(QLatin1String("symbolic link")));
  EXPECT_TRUE(OwnFolderProblem(d + "missing", TOpenToOthers::Leave).contains(QLatin1String("does not exist")));
}

}  // namespace
