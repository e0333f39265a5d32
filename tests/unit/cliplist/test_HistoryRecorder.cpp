// Keeping every copy in the clip history: repeats, the limit, a clipboard
// found empty, a waiting shortcut's clip, secrets and the hand-over of an
// exiting program, checked against the list, the files and clipdata.xml.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include "cliplist/ClipHistory.h"
#include "cliplist/HistoryRecorder.h"
#include "store/umgrXML.h"
#include "tests/support/ClipboardRead.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/RecordingPlatform.h"

namespace {

class HistoryRecorderTest : public TPlatformTest {
protected:
  void SetUp() override {
    Extra.Clipboard = Clipboard;
    TPlatformTest::SetUp();
    QDir().mkpath(DataFolder());
    History = std::make_unique<TClipHistory>();
    ASSERT_EQ(History->Load(), 0);
    Recorder = std::make_unique<THistoryRecorder>(*History);
    THistorySettings settings;
    settings.Enabled = true;
    settings.Limit = 3;
    Recorder->Rules().SetSettings(settings);
  }
  void TearDown() override {
    Recorder.reset();
    History.reset();
    TPlatformTest::TearDown();
  }
  TClipboardSnapshot Text(const QByteArray& text, bool secret = false) {
    Clipboard->Clear();
    Clipboard->Offer("UTF8_STRING", text);
    if (secret) Clipboard->Offer("x-kde-passwordManagerHint", "secret");
    return ReadClipboardNow();
  }
  // A reading recorded to its end (the writer's answer, and the limit's deletions after it).
  int8_t Recorded(THistoryAction action, TClipId target, TClipboardSnapshot snapshot, TClipId* recorded = nullptr) {
    bool ended = false;
    int8_t result = 1;
    TClipId id = 0;
    Recorder->Record(action, target, std::move(snapshot), [&](int8_t r, TClipId c) {
      ended = true;
      result = r;
      id = c;
    });
    EXPECT_TRUE(WaitFor([&] { return ended; }));
    if (recorded) *recorded = id;
    return result;
  }
  TClipId Copy(const QByteArray& text, THistoryAction action = THistoryAction::Add, TClipId target = 0) {
    TClipId id = 0;
    EXPECT_EQ(Recorded(action, target, Text(text), &id), 0) << text.constData();
    return id;
  }
  static bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  std::vector<QString> Texts() const {
    std::vector<QString> out;
    for (int p = 0; p < History->Count(); ++p) out.push_back(History->At(p)->Content);
    return out;
  }
  // The content files in the data folder.
  QStringList ContentFiles() const {
    QStringList files = QDir(DataFolder()).entryList(QDir::Files, QDir::Name);
    files.removeAll(QStringLiteral("clipdata.xml"));
    files.removeAll(QStringLiteral("config.ini"));
    return files;
  }
  QStringList ListedFiles() const {
    QStringList files;
    for (int p = 0; p < History->Count(); ++p) files << QFileInfo(History->At(p)->FileName).fileName();
    files.sort();
    return files;
  }
  std::shared_ptr<TFakeClipboard> Clipboard = std::make_shared<TFakeClipboard>();
  std::unique_ptr<TClipHistory> History;
  std::unique_ptr<THistoryRecorder> Recorder;
};

using S = std::vector<QString>;

TEST_F(HistoryRecorderTest, RepeatsMoveToTheEndKeepingTheirIdAndFile) {
  const TClipId a = Copy("alpha");
  Copy("beta");
  Copy("gamma");
  const QString file = History->Find(a)->FileName;
  EXPECT_EQ(Copy("alpha"), a);
  EXPECT_EQ(Texts(), (S{"beta", "gamma", "alpha"}));
  EXPECT_EQ(History->Find(a)->FileName, file);
  EXPECT_EQ(ContentFiles(), ListedFiles());
  // Only the same bytes are a repeat; one more byte is a new clip (and the limit takes the oldest).
  Copy("alpha ");
  EXPECT_EQ(Texts(), (S{"gamma", "alpha", "alpha "}));
  // clipdata.xml keeps the order: a reload gives the same list.
  History = std::make_unique<TClipHistory>();
  Recorder = std::make_unique<THistoryRecorder>(*History);
  ASSERT_EQ(History->Load(), 0);
  EXPECT_EQ(Texts(), (S{"gamma", "alpha", "alpha "}));
}

TEST_F(HistoryRecorderTest, TheLimitDeletesTheOldestClipsWithoutShortcutsAndTheirFiles) {
  History->SetUndoable(true);  // as the program runs it
  const TClipId kept = Copy("has a shortcut");
  History->Find(kept)->ShortCuts[2] = 0xC000 | '1';
  History->Store(kept);
  for (const char* text : {"one", "two", "three", "four", "five"}) Copy(text);
  EXPECT_EQ(Texts(), (S{"has a shortcut", "three", "four", "five"}));
  EXPECT_EQ(ContentFiles(), ListedFiles());
  // For good: nothing kept aside, nothing an undo of the user's deletions would bring back.
  EXPECT_FALSE(History->CanUndoDelete());
  EXPECT_TRUE(QDir(DataFolder() + QString::fromLatin1(TClipHistory::kUndoFolder)).isEmpty());
  // A shortcut's own capture into its clip never deletes anything.
  Copy("into the shortcut's clip", THistoryAction::ToArmed, kept);
  EXPECT_EQ(Texts(), (S{"into the shortcut's clip", "three", "four", "five"}));
}

TEST_F(HistoryRecorderTest, AWaitingShortcutsCaptureIsNoRepeat) {
  const TClipId a = Copy("same");
  const TClipId b = Copy("other");
  EXPECT_EQ(Copy("same", THistoryAction::ToArmed, b), b);
  EXPECT_EQ(Texts(), (S{"same", "same"}));
  EXPECT_NE(History->Find(a)->FileName, History->Find(b)->FileName);
}

// An empty reading can be a reading that went wrong: it makes no clip, and
// offers nothing over whatever the clipboard holds (an owner that went away
// is told by the platform, and offered for then).
TEST_F(HistoryRecorderTest, AClipboardFoundEmptyMakesNoClipAndOffersNothing) {
  Copy("first");
  Copy("last one");
  Clipboard->Clear();
  Clipboard->Offer("UTF8_STRING", "the user's newer copy");
  TClipboardSnapshot empty;
  ASSERT_TRUE(empty.Complete);
  EXPECT_EQ(Recorded(THistoryAction::Add, 0, std::move(empty)), 0);
  EXPECT_EQ(Texts(), (S{"first", "last one"}));
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("the user's newer copy"));
  // The owner gone: the last clip comes back.
  Clipboard->Clear();
  EXPECT_TRUE(Recorder->OfferLast());
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("last one"));
}

TEST_F(HistoryRecorderTest, SecretsAndIncompleteReadingsLeaveNothing) {
  Copy("visible");
  EXPECT_EQ(Recorded(THistoryAction::Add, 0, Text("hunter2", true)), 0);
  TClipboardSnapshot cut = Text("half read");
  cut.Complete = false;
  EXPECT_EQ(Recorded(THistoryAction::Add, 0, std::move(cut)), -12);
  EXPECT_EQ(Texts(), (S{"visible"}));
  EXPECT_EQ(ContentFiles(), ListedFiles());
  for (const QString& name : QDir(DataFolder()).entryList(QDir::Files)) {
    QFile f(DataFolder() + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("hunter2")) << name.toStdString();
  }
}

TEST_F(HistoryRecorderTest, AHandedOverClipboardIsKeptAndOfferedOnlyWhileTheHistoryRuns) {
  Copy("copied before");
  Recorder->Rules().SetPaused(true);
  Recorder->HandOver(Text("while paused"));
  EXPECT_TRUE(WaitFor([&] { return History->Writing() == 0; }));
  EXPECT_EQ(Texts(), (S{"copied before"}));
  Recorder->Rules().SetPaused(false);
  Copy("handed over");
  Copy("newer");
  Clipboard->Clear();
  Recorder->HandOver(Text("handed over"));
  EXPECT_TRUE(WaitFor([&] { return History->Writing() == 0; }));
  EXPECT_EQ(Texts(), (S{"copied before", "newer", "handed over"}));
  Clipboard->Clear();
  EXPECT_TRUE(Recorder->OfferLast());
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("handed over"));
}

}  // namespace
