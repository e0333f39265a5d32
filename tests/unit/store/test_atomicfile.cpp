#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <vector>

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

// The steps a test saw, in order, and a chance to fail one of them.
struct TStepRecorder {
  struct TStep {
    TAtomicStep Step;
    QString Target;
  };
  TStepRecorder() {
    SetAtomicFileFault([this](TAtomicStep step, const QString& target) {
      Steps.push_back({step, target});
      if (Before) Before(step, target);
      return !(step == FailStep && target == FailTarget);
    });
  }
  ~TStepRecorder() { SetAtomicFileFault({}); }
  // Where a step of target comes in the record; -1 when it never came.
  int At(TAtomicStep step, const QString& target) const {
    for (size_t i = 0; i < Steps.size(); ++i)
      if (Steps[i].Step == step && Steps[i].Target == target) return static_cast<int>(i);
    return -1;
  }
  std::vector<TStep> Steps;
  TAtomicStep FailStep = TAtomicStep::Create;
  QString FailTarget;  // none: nothing fails
  std::function<void(TAtomicStep, const QString&)> Before;
};

// A commit made in steps ends as one Commit does, and is done once: asked
// again it holds, and an abandoned file never commits.
TEST(AtomicFile, ACommitInStepsEndsAsOneCommitAndIsDoneOnce) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/clip");
  ASSERT_TRUE(WriteFileAtomic(path, "old"));
  {
    TAtomicFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("new"));
    file.StartWriteOut();
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(ReadBytes(path), QByteArray("old")) << "flushed, not yet renamed";
    EXPECT_TRUE(file.Commit());
    EXPECT_TRUE(file.Committed());
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(ReadBytes(path), QByteArray("new"));
  {
    TAtomicFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("never"));
    file.Abort();
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.Committed());
  }
  EXPECT_EQ(ReadBytes(path), QByteArray("new"));
  EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("clip")});
  EXPECT_EQ(FileMode(path), 0600);
}

// A content file (first) and the clipdata.xml that names it (then), in the
// same folder or the content file in a subfolder, with one step of either
// failing: what each target holds afterwards, and never a temporary file.
TEST(AtomicFile, ACommitAfterAnotherFileLeavesOnlyWholeAgreeingVersions) {
  struct TCase {
    const char* Name;
    TAtomicStep Step;
    bool OfFirst;
    TOrderedCommit Result;
    bool FirstNew, ThenNew;
  };
  const TCase cases[] = {
      {"nothing fails", TAtomicStep::Create, true, TOrderedCommit::Done, true, true},
      {"first's flush", TAtomicStep::Flush, true, TOrderedCommit::FirstFailed, false, false},
      {"first's rename", TAtomicStep::Rename, true, TOrderedCommit::FirstFailed, false, false},
      {"then's flush", TAtomicStep::Flush, false, TOrderedCommit::ThenFailed, true, false},
      {"then's rename", TAtomicStep::Rename, false, TOrderedCommit::ThenFailed, true, false},
  };
  // first committed before (a picture's content file, read back for its
  // thumbnail): then follows it alone.
  {
    QTemporaryDir dir;
    TAtomicFile first, then;
    ASSERT_TRUE(first.Open(dir.path() + QStringLiteral("/clip")) && first.Write("new clip") && first.Commit());
    ASSERT_TRUE(then.Open(dir.path() + QStringLiteral("/clipdata.xml")) && then.Write("new list"));
    EXPECT_EQ(CommitAfter(first, then), TOrderedCommit::Done);
    EXPECT_EQ(ReadBytes(dir.path() + QStringLiteral("/clipdata.xml")), QByteArray("new list"));
  }
  for (const bool subfolder : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (subfolder ? ", first in a subfolder" : ""));
      QTemporaryDir dir;
      const QString firstPath = dir.path() + (subfolder ? QStringLiteral("/sub/clip") : QStringLiteral("/clip"));
      const QString thenPath = dir.path() + QStringLiteral("/clipdata.xml");
      if (subfolder) QDir().mkpath(dir.path() + QStringLiteral("/sub"));
      ASSERT_TRUE(WriteFileAtomic(firstPath, "old clip"));
      ASSERT_TRUE(WriteFileAtomic(thenPath, "old list"));

      TStepRecorder steps;
      if (c.Result != TOrderedCommit::Done) {
        steps.FailStep = c.Step;
        steps.FailTarget = c.OfFirst ? firstPath : thenPath;
      }
      TAtomicFile first, then;
      ASSERT_TRUE(first.Open(firstPath) && first.Write("new clip"));
      ASSERT_TRUE(then.Open(thenPath) && then.Write("new list"));
      EXPECT_EQ(CommitAfter(first, then), c.Result);
      EXPECT_EQ(first.Committed(), c.FirstNew);

      EXPECT_EQ(ReadBytes(firstPath), QByteArray(c.FirstNew ? "new clip" : "old clip"));
      EXPECT_EQ(ReadBytes(thenPath), QByteArray(c.ThenNew ? "new list" : "old list"));
      EXPECT_EQ(Entries(dir.path()), subfolder ? (QStringList{QStringLiteral("clipdata.xml"), QStringLiteral("sub")})
                                               : (QStringList{QStringLiteral("clip"), QStringLiteral("clipdata.xml")}));
      if (subfolder) {
        EXPECT_EQ(Entries(dir.path() + QStringLiteral("/sub")), QStringList{QStringLiteral("clip")});
      }
    }
  }
}

// Every moment of a commit after another file is a possible crash: seen from
// the files on disk at each step, then's new version is never there without
// first's; and for a power cut, then is renamed only after first's folder
// (the subfolder, when first lives there) was flushed, and after then's own
// data were. Both files are flushed before either is renamed.
TEST(AtomicFile, NoMomentOfACommitAfterAnotherFileHasThenNamingWhatIsNotOnDisk) {
  for (const bool subfolder : {false, true}) {
    SCOPED_TRACE(subfolder ? "first in a subfolder" : "one folder");
    QTemporaryDir dir;
    const QString firstPath = dir.path() + (subfolder ? QStringLiteral("/sub/clip") : QStringLiteral("/clip"));
    const QString thenPath = dir.path() + QStringLiteral("/clipdata.xml");
    QDir().mkpath(dir.path() + QStringLiteral("/sub"));
    ASSERT_TRUE(WriteFileAtomic(thenPath, "old list"));

    std::vector<std::pair<QByteArray, QByteArray>> states;  // (first, then) before each step
    TStepRecorder steps;
    steps.Before = [&](TAtomicStep, const QString&) { states.emplace_back(ReadBytes(firstPath), ReadBytes(thenPath)); };
    TAtomicFile first, then;
    ASSERT_TRUE(first.Open(firstPath) && first.Write("new clip"));
    ASSERT_TRUE(then.Open(thenPath) && then.Write("new list"));
    ASSERT_EQ(CommitAfter(first, then), TOrderedCommit::Done);
    states.emplace_back(ReadBytes(firstPath), ReadBytes(thenPath));

    for (const auto& [clip, list] : states) {
      EXPECT_TRUE(clip == "<missing>" || clip == "new clip");
      EXPECT_TRUE(list == "old list" || list == "new list");
      if (list == "new list") {
        EXPECT_EQ(clip, QByteArray("new clip"));
      }
    }
    EXPECT_EQ(states.back(), std::make_pair(QByteArray("new clip"), QByteArray("new list")));

    const int firstDurable = steps.At(TAtomicStep::FlushFolder, firstPath);
    const int thenRenamed = steps.At(TAtomicStep::Rename, thenPath);
    ASSERT_GE(firstDurable, 0);
    ASSERT_GE(thenRenamed, 0);
    EXPECT_LT(steps.At(TAtomicStep::Flush, firstPath), steps.At(TAtomicStep::Rename, firstPath));
    EXPECT_LT(steps.At(TAtomicStep::Rename, firstPath), firstDurable);
    EXPECT_LT(firstDurable, thenRenamed);
    EXPECT_LT(steps.At(TAtomicStep::Flush, thenPath), steps.At(TAtomicStep::Rename, firstPath)) << "flushed together";
    EXPECT_LT(steps.At(TAtomicStep::Flush, thenPath), thenRenamed);
    EXPECT_GT(steps.At(TAtomicStep::FlushFolder, thenPath), thenRenamed);
  }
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
