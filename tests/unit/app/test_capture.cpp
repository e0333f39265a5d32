// The capture road through the main window: hotkey, clipboard change, clip,
// store and balloon, with an in-memory clipboard and a recording tray.
#include <gtest/gtest.h>

#include <QBuffer>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QRandomGenerator>
#include <QThread>
#include <functional>
#include <map>

#include "app/MainNotices.h"
#include "app/ufrmMain.h"
#include "clipboard/umgrClipboard.h"
#include "cliplist/ClipHistory.h"
#include "cliplist/ClipListModel.h"
#include "cliplist/ufmeMainVST.h"
#include "platform/posix/AtomicFile.h"
#include "diag/ufrmLog.h"
#include "store/DataFolderSize.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/HistoryWrites.h"
#include "tests/support/FakeTray.h"
#include "tests/support/RecordingPlatform.h"

namespace {
QByteArray Png(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}
}  // namespace

class CaptureTest : public TPlatformTest {
protected:
  void SetUp() override {
    Extra.Clipboard = Clipboard;
    Extra.Tray = Tray;
    TPlatformTest::SetUp();
    Window = std::make_unique<TfrmMainPavlon>();
    Window->Localize();
    Window->fmeMainVST->LoadClips();  // as start-up does
  }
  void TearDown() override {
    Window.reset();
    TPlatformTest::TearDown();
  }
  void CopyText(const QByteArray& text) {
    Clipboard->Clear();
    Clipboard->Offer("UTF8_STRING", text);
    Clipboard->Offer("text/plain;charset=utf-8", text);
    Clipboard->Change();
    FinishWrites(Window->History);
  }
  std::vector<QString> BalloonTexts() const {
    std::vector<QString> texts;
    for (const auto& b : Tray->Balloons())
      if (!b.Info.isEmpty()) texts.push_back(b.Info);
    return texts;
  }
  int StoredClips() const {
    QFile f(DataFolder() + QStringLiteral("clipdata.xml"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return static_cast<int>(f.readAll().count("<data "));
  }
  TfmeMainVST* List() const { return Window->fmeMainVST; }

  std::shared_ptr<TFakeClipboard> Clipboard = std::make_shared<TFakeClipboard>();
  std::shared_ptr<TFakeTrayService> Tray = std::make_shared<TFakeTrayService>();
  std::unique_ptr<TfrmMainPavlon> Window;
};

TEST_F(CaptureTest, AChangeWhileIdleCapturesNothing) {
  CopyText("not wanted");
  EXPECT_EQ(List()->RowCount(), 0);
  EXPECT_FALSE(QFile::exists(DataFolder() + QStringLiteral("clipdata.xml")));
}

// Where no key can be typed (KWin withholding fake input), Copy and Cut
// make no program copy: they must not wait for, and take, the next change.
TEST_F(CaptureTest, CopyAndCutDoNotArmWhereNoKeyCanBeTyped) {
  Keys->Types = false;
  for (const int id : {GlobalHotKeyCopy, GlobalHotKeyCut}) {
    Window->WMHotKey(id);
    EXPECT_FALSE(Window->Capturing()) << id;
    CopyText("an unrelated copy");
    EXPECT_EQ(List()->RowCount(), 0) << id;
  }
  Keys->Types = true;
  Window->WMHotKey(GlobalHotKeyCopy);
  EXPECT_TRUE(Window->Capturing());
}

TEST_F(CaptureTest, GlobalCopyCapturesIntoANewLastClipStoresItAndShowsItsText) {
  const QByteArray text = "안녕 😀 ]]> hello";
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText(text);
  ASSERT_EQ(List()->RowCount(), 1);
  TPvClipListRec* clip = List()->FindClip(0);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->Content, QString::fromUtf8(text));
  EXPECT_TRUE(QFile::exists(clip->FileName));
  EXPECT_EQ(StoredClips(), 1);
  EXPECT_FALSE(Window->Capturing());

  // The same text again is a new clip and a new balloon.
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText(text);
  EXPECT_EQ(List()->RowCount(), 2);
  EXPECT_EQ(StoredClips(), 2);
  EXPECT_EQ(BalloonTexts(), (std::vector<QString>{QString::fromUtf8(text), QString::fromUtf8(text)}));
}

TEST_F(CaptureTest, BalloonsCanBeSwitchedOffAndBitmapsHaveTheirOwnText) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QByteArray png = Png(image);

  Window->WMHotKey(GlobalHotKeyCopy);
  Clipboard->Clear();
  Clipboard->Offer("image/png", png);
  Clipboard->Change();
  FinishWrites(Window->History);
  EXPECT_EQ(BalloonTexts(), std::vector<QString>{QStringLiteral("Bitmap 이미지 복사")});

  GetINIManager()->WriteBoolSetting(2, false);
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText("quiet");
  EXPECT_EQ(List()->RowCount(), 2);
  EXPECT_EQ(BalloonTexts().size(), 1u);
}

TEST_F(CaptureTest, AClipOfAnUnknownTypeShowsNoBitmapBalloon) {
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText("text");
  TPvClipListRec* clip = List()->FindClip(0);
  ASSERT_NE(clip, nullptr);
  clip->ClipType = 2;  // as a hand-edited clipdata.xml may give it

  // Nothing the capture can describe: the type stays as it was.
  Window->WMHotKey(MakeHotKeyId(0, 0));
  Clipboard->Clear();
  Clipboard->Offer("application/x-private", "bytes");
  Clipboard->Change();
  FinishWrites(Window->History);
  ASSERT_TRUE(List()->Contains(clip));
  EXPECT_EQ(BalloonTexts(), std::vector<QString>{QStringLiteral("text")});
}

TEST_F(CaptureTest, APasteRestoresTheClipTypesCtrlVAndNeverCaptures) {
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText("first");
  TPvClipListRec* clip = List()->FindClip(0);
  ASSERT_NE(clip, nullptr);
  clip->ShortCuts[2] = 0xC031;
  CopyText("something else");  // not armed: ignored

  Keys->Events.clear();
  Window->WMHotKey(MakeHotKeyId(0, 2));
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("first"));
  EXPECT_NE(std::find(Keys->Events.begin(), Keys->Events.end(), TKeyEventRecord{'V', 'V' + 100, 0}), Keys->Events.end());
  EXPECT_FALSE(Window->Capturing());
  EXPECT_EQ(Window->TargetClip(), nullptr);
  Clipboard->Change();  // the restore's own change
  FinishWrites(Window->History);
  EXPECT_EQ(List()->RowCount(), 1);
}

// A content file that does not read back whole is never half put on the
// clipboard, and no Ctrl+V follows it.
TEST_F(CaptureTest, APasteOfADamagedClipKeepsTheClipboardTypesNothingAndLogs) {
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText("first");
  TPvClipListRec* clip = List()->FindClip(0);
  ASSERT_NE(clip, nullptr);
  clip->ShortCuts[2] = 0xC031;
  QFile file(clip->FileName);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.resize(file.size() - 3));  // cut short
  file.close();

  CopyText("what the user has now");
  Keys->Events.clear();
  FreeLogForm();
  Window->WMHotKey(MakeHotKeyId(0, 2));
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("what the user has now"));
  EXPECT_TRUE(Keys->Events.empty());
  bool logged = false;
  for (int i = 0; i < GetLogForm()->RowCount(); ++i)
    logged |= GetLogForm()->Row(i).Kind == 2 && GetLogForm()->Row(i).Code == -13;
  EXPECT_TRUE(logged);

  // The same from the list (Apply / double click): nothing is pasted either.
  List()->vstDblClick();
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("what the user has now"));
}

// clipdata.xml that does not load lists nothing; a capture then writes
// nothing either, so no content file exists that no list names.
TEST_F(CaptureTest, AStoreThatDidNotLoadCapturesNothing) {
  const QString xml = DataFolder() + QStringLiteral("clipdata.xml");
  const QByteArray damaged = "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<velmorant><clip><data";
  {
    QFile f(xml);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
  }
  List()->LoadClips();
  FreeLogForm();
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText("lost?");
  EXPECT_EQ(List()->RowCount(), 0);
  EXPECT_FALSE(Window->Capturing());
  QStringList files = QDir(DataFolder()).entryList(QDir::Files | QDir::Hidden);
  files.removeAll(QStringLiteral("config.ini"));
  EXPECT_EQ(files, QStringList{QStringLiteral("clipdata.xml")});
  QFile f(xml);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), damaged);
  bool failed = false;
  for (int i = 0; i < GetLogForm()->RowCount(); ++i)
    failed |= GetLogForm()->Row(i).Kind == 2 && GetLogForm()->Row(i).Code == -12;
  EXPECT_TRUE(failed);
}

TEST_F(CaptureTest, ACaptureArmedForAClipThatWasDeletedGoesIntoANewClip) {
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText("zero");
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText("one");
  ASSERT_EQ(List()->RowCount(), 2);

  Window->WMHotKey(MakeHotKeyId(0, 0));  // arm for clip 0
  ASSERT_NE(Window->TargetClip(), nullptr);
  List()->DeleteClip(List()->RowOf(List()->FindClip(0)), true);
  CopyText("after the delete");
  ASSERT_EQ(List()->RowCount(), 2);
  EXPECT_EQ(List()->FindClip(1)->Content, QStringLiteral("one"));
  EXPECT_EQ(List()->FindClip(2)->Content, QStringLiteral("after the delete"));
  EXPECT_EQ(StoredClips(), 2);
}

TEST_F(CaptureTest, AClipboardMarkedSecretIsNeverStored) {
  Window->WMHotKey(GlobalHotKeyCopy);
  Clipboard->Clear();
  Clipboard->Offer("UTF8_STRING", "hunter2");
  Clipboard->Offer("x-kde-passwordManagerHint", "secret");
  Clipboard->Change();
  FinishWrites(Window->History);
  EXPECT_EQ(List()->RowCount(), 0);
  EXPECT_FALSE(Window->Capturing());
  EXPECT_FALSE(QFile::exists(DataFolder() + QStringLiteral("clipdata.xml")));
  QDir folder(DataFolder());
  for (const QString& name : folder.entryList(QDir::Files)) EXPECT_TRUE(name.endsWith(QStringLiteral(".ini"))) << name.toStdString();
}

TEST_F(CaptureTest, ShowWindowHotKeyDisarmsAPendingCapture) {
  Window->WMHotKey(GlobalHotKeyCopy);
  Window->WMHotKey(GlobalHotKeyPaste);
  CopyText("late");
  EXPECT_EQ(List()->RowCount(), 0);
}

// One capture reads the clipboard once: the list of formats once and each
// format once, for the content file, the shown text and the thumbnail alike.
TEST_F(CaptureTest, ACaptureAsksForTheFormatsOnceAndForEachFormatOnce) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const QByteArray png = Png(image);

  for (const bool bitmap : {false, true}) {
    SCOPED_TRACE(bitmap ? "bitmap" : "text");
    Clipboard->Clear();
    Clipboard->Offer("UTF8_STRING", "shown text");
    Clipboard->Offer("text/html", "<b>shown text</b>");
    if (bitmap) Clipboard->Offer("image/png", png);
    Clipboard->Offer("x-kde-passwordManagerHint", "no");
    Clipboard->Reads.clear();
    Clipboard->Enumerations = 0;
    const int started = Clipboard->ReadsStarted;
    Window->WMHotKey(GlobalHotKeyCopy);
    Clipboard->Change();
    FinishWrites(Window->History);
    TPvClipListRec* clip = List()->Row(List()->RowCount() - 1) ? &List()->Row(List()->RowCount() - 1)->Entry : nullptr;
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->ClipType, bitmap ? 1 : 0);
    if (!bitmap) {
      EXPECT_EQ(clip->Content, QStringLiteral("shown text"));
    }
    EXPECT_EQ(Clipboard->ReadsStarted - started, 1);
    EXPECT_EQ(Clipboard->Enumerations, 1);
    std::vector<uint32_t> reads = Clipboard->Reads;
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(std::adjacent_find(reads.begin(), reads.end()), reads.end()) << "a format read twice";
    EXPECT_EQ(reads.size(), bitmap ? 4u : 3u);
  }
}

// The capture waits for a slow owner without holding anything up, and what
// happens meanwhile is fixed: a hotkey lets it finish, a further change drops
// it (and starts the next one when armed), a reading that cannot be completed
// (deadline, size cap, owner gone) stores nothing, and never are two captures
// under way at once.
TEST_F(CaptureTest, ACaptureThatWaitsForItsOwnerEndsOneWayOnly) {
  struct TCase {
    const char* Name;
    bool PerClip;  // capture into the existing clip 0 instead of a new one
    std::function<void()> WhileReading;
    std::vector<QString> Rows;  // the clips' texts afterwards
    bool ArmedAfter;
  };
  const TCase cases[] = {
      {"the owner answers", false, [this] { Clipboard->FinishRead(true);
         FinishWrites(Window->History); }, {"old", "first"}, false},
      {"deadline, size cap or owner gone", false, [this] { Clipboard->FinishRead(false);
         FinishWrites(Window->History); }, {"old"}, false},
      {"into a clip, owner gone", true, [this] { Clipboard->FinishRead(false);
         FinishWrites(Window->History); }, {"old"}, false},
      {"a hotkey lets it finish and arms the next",
       false,
       [this] {
         Window->WMHotKey(GlobalHotKeyCopy);
         Clipboard->FinishRead(true);
         FinishWrites(Window->History);
       },
       {"old", "first"},
       true},
      {"a change while armed drops it and reads the new clipboard",
       false,
       [this] {
         Window->WMHotKey(GlobalHotKeyCopy);
         CopyText("second");
         EXPECT_TRUE(Clipboard->ReadPending());
         Clipboard->FinishRead(true);
         FinishWrites(Window->History);
       },
       {"old", "second"},
       false},
      {"the same clip armed again while it is read",
       true,
       [this] {
         Window->WMHotKey(MakeHotKeyId(0, 0));
         CopyText("second");
         Clipboard->FinishRead(true);
         FinishWrites(Window->History);
       },
       {"second"},
       false},
      {"a change while not armed drops it", false, [this] {
         CopyText("unwanted");
         Clipboard->FinishRead(true);
         FinishWrites(Window->History);
       },
       {"old"}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    while (List()->RowCount() > 0) List()->DeleteClip(List()->Row(0), true);
    Clipboard->SlowReads = false;
    Window->WMHotKey(GlobalHotKeyCopy);
    CopyText("old");
    ASSERT_EQ(List()->RowCount(), 1);
    TPvClipListRec* old = &List()->Row(0)->Entry;
    const QByteArray oldFile = [old] {
      QFile f(old->FileName);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    Clipboard->SlowReads = true;
    const int cancelled = Clipboard->ReadsCancelled;
    Window->WMHotKey(c.PerClip ? MakeHotKeyId(List()->Row(0)->ClipIndex, 0) : GlobalHotKeyCopy);
    CopyText("first");
    EXPECT_TRUE(Window->Reading());
    EXPECT_FALSE(Window->Capturing()) << "the change took the arming";
    EXPECT_EQ(List()->RowCount(), 1) << "nothing is made before the owner answered";
    c.WhileReading();

    EXPECT_FALSE(Clipboard->ReadPending());
    EXPECT_FALSE(Window->Reading());
    EXPECT_EQ(Window->Capturing(), c.ArmedAfter);
    std::vector<QString> rows;
    for (int p = 0; p < List()->RowCount(); ++p) rows.push_back(List()->Row(p)->Entry.Content);
    EXPECT_EQ(rows, c.Rows);
    EXPECT_EQ(StoredClips(), static_cast<int>(c.Rows.size()));
    if (c.Rows.size() == 1 && c.Rows[0] == QStringLiteral("old")) {
      QFile f(old->FileName);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), oldFile) << "a failed capture leaves the clip's content file whole";
    }
    // Every content file in the folder belongs to a listed clip: nothing half read was stored.
    int contentFiles = 0;
    for (const QString& name : QDir(DataFolder()).entryList(QDir::Files))
      if (!name.contains(QLatin1Char('.'))) ++contentFiles;
    EXPECT_EQ(contentFiles, List()->RowCount());
    EXPECT_LE(Clipboard->ReadsCancelled - cancelled, 1);
    if (Window->Capturing()) Window->WMHotKey(GlobalHotKeyPaste);  // disarm for the next case
  }
}

TEST_F(CaptureTest, AnEndWhileACaptureWaitsStoresNothing) {
  Clipboard->SlowReads = true;
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText("never stored");
  ASSERT_TRUE(Clipboard->ReadPending());
  Window.reset();
  EXPECT_FALSE(Clipboard->ReadPending()) << "the reading was cancelled";
  Clipboard->FinishRead(true);
  EXPECT_EQ(StoredClips(), -1);
}

// A change that the display server made before the key press that armed the
// capture, but that arrives after it (another connection), is no answer to
// the copy: the arming waits for the next change. Without times, every
// change counts, as before.
TEST_F(CaptureTest, AChangeFromBeforeTheHotKeyDoesNotTakeTheArming) {
  const struct {
    const char* Name;
    uint32_t Pressed, Changed;
    bool Taken;
  } cases[] = {
      {"an owner that went away before the press", 1000, 990, false},
      {"the copy after the press", 1000, 1010, true},
      {"in the same millisecond", 1000, 1000, true},
      {"no time for the change", 1000, 0, true},
      {"no time for the press", 0, 990, true},
      {"before the press, across the wrap of the server's clock", 0x10, 0xFFFFFFF0u, false},
      {"after the press, across the wrap", 0xFFFFFFF0u, 0x10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    while (List()->RowCount() > 0) List()->DeleteClip(List()->Row(0), true);
    HotKeys->Time = c.Pressed;
    Window->WMHotKey(GlobalHotKeyCopy);
    HotKeys->Time = 0;
    Clipboard->ChangedAt = c.Changed;
    CopyText("the change");
    EXPECT_EQ(List()->RowCount(), c.Taken ? 1 : 0);
    EXPECT_EQ(Window->Capturing(), !c.Taken) << "armed still";
    if (!c.Taken) {
      Clipboard->ChangedAt = c.Pressed + 5;
      CopyText("the copy");
      ASSERT_EQ(List()->RowCount(), 1);
      EXPECT_EQ(List()->Row(0)->Entry.Content, QStringLiteral("the copy"));
      EXPECT_FALSE(Window->Capturing());
    }
    Clipboard->ChangedAt = 0;
  }
}

// The clip's content file is durable before clipdata.xml names it, and the
// list and the balloon show the clip only once it is stored.
TEST_F(CaptureTest, ACaptureIsDurableContentFileFirstAndShownAfterItsSave) {
  const QString xml = DataFolder() + QStringLiteral("clipdata.xml");
  std::vector<std::pair<TAtomicStep, QString>> steps;
  size_t balloonsAtRename = 99;
  bool selectedAtRename = true;
  SetAtomicFileFault([&](TAtomicStep step, const QString& target) {
    steps.emplace_back(step, target);
    if (step == TAtomicStep::Rename && target == xml) {
      balloonsAtRename = BalloonTexts().size();
      selectedAtRename = List()->RowCount() > 0 && List()->IsSelected(List()->Row(0));
    }
    return true;
  });
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText("stored first");
  SetAtomicFileFault({});

  ASSERT_EQ(List()->RowCount(), 1);
  const QString content = List()->FindClip(0)->FileName;
  const auto at = [&](TAtomicStep step, const QString& target) {
    return std::find(steps.begin(), steps.end(), std::make_pair(step, target)) - steps.begin();
  };
  EXPECT_LT(at(TAtomicStep::FlushFolder, content), at(TAtomicStep::Rename, xml));
  EXPECT_LT(at(TAtomicStep::Rename, xml), static_cast<long>(steps.size()));
  EXPECT_EQ(balloonsAtRename, 0u);
  EXPECT_FALSE(selectedAtRename);
  EXPECT_EQ(BalloonTexts(), std::vector<QString>{QStringLiteral("stored first")});
  EXPECT_TRUE(List()->IsSelected(List()->Row(0)));
}

// A capture whose content file or clipdata.xml the disk refuses: what the
// list, the files and the log hold afterwards, for a new clip and for a clip
// captured again.
TEST_F(CaptureTest, ACaptureTheDiskRefusesLeavesTheOldClipWholeAndSaysSo) {
  struct TCase {
    const char* Name;
    TAtomicStep Step;
    bool OfContent;
    bool PerClip;
    std::vector<QString> Rows;  // the clips' texts afterwards
    int Stored;                 // clips in clipdata.xml on disk
    int32_t Logged;             // the failure line's code
  };
  const TCase cases[] = {
      {"the content file's flush, a new clip", TAtomicStep::Flush, true, false, {"old"}, 1, -12},
      {"the content file's rename, a new clip", TAtomicStep::Rename, true, false, {"old"}, 1, -12},
      {"the content file's flush, into the clip", TAtomicStep::Flush, true, true, {"old"}, 1, -12},
      {"the content file's rename, into the clip", TAtomicStep::Rename, true, true, {"old"}, 1, -12},
      // As before: the clip stays listed, and the next save stores it.
      {"clipdata.xml's flush", TAtomicStep::Flush, false, false, {"old", "new"}, 1, -19},
      {"clipdata.xml's rename", TAtomicStep::Rename, false, false, {"old", "new"}, 1, -19},
  };
  const QString xml = DataFolder() + QStringLiteral("clipdata.xml");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    while (List()->RowCount() > 0) List()->DeleteClip(List()->Row(0), true);
    Window->WMHotKey(GlobalHotKeyCopy);
    CopyText("old");
    ASSERT_EQ(List()->RowCount(), 1);
    TPvClipListRec* old = &List()->Row(0)->Entry;
    const QByteArray oldFile = [old] {
      QFile f(old->FileName);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QByteArray oldXml = [&xml] {
      QFile f(xml);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const size_t balloons = BalloonTexts().size();
    const int logRows = GetLogForm()->RowCount();

    SetAtomicFileFault([&](TAtomicStep step, const QString& target) {
      if (step != c.Step) return true;
      return c.OfContent ? target == xml || target.endsWith(QStringLiteral(".bmp")) : target != xml;
    });
    Window->WMHotKey(c.PerClip ? MakeHotKeyId(List()->Row(0)->ClipIndex, 0) : GlobalHotKeyCopy);
    CopyText("new");
    SetAtomicFileFault({});

    std::vector<QString> rows;
    for (int p = 0; p < List()->RowCount(); ++p) rows.push_back(List()->Row(p)->Entry.Content);
    EXPECT_EQ(rows, c.Rows);
    EXPECT_EQ(StoredClips(), c.Stored);
    if (c.OfContent) {
      QFile f(old->FileName);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), oldFile) << "the clip's content file is the old one, whole";
      QFile x(xml);
      ASSERT_TRUE(x.open(QIODevice::ReadOnly));
      EXPECT_EQ(x.readAll(), oldXml) << "clipdata.xml names nothing new";
      // No balloon for a clip; one, and only one, saying that the copy was not stored.
      ASSERT_EQ(BalloonTexts().size(), balloons + 1);
      EXPECT_TRUE(BalloonTexts().back().startsWith(StoreFailureText(QString()))) << BalloonTexts().back().toStdString();
    }
    bool logged = false;
    for (int i = logRows; i < GetLogForm()->RowCount(); ++i)
      logged |= GetLogForm()->Row(i).Kind == 2 && GetLogForm()->Row(i).Code == c.Logged;
    EXPECT_TRUE(logged);
    // No temporary file stays, and every content file belongs to a listed clip.
    int contentFiles = 0;
    for (const QString& name : QDir(DataFolder()).entryList(QDir::Files | QDir::Hidden)) {
      EXPECT_FALSE(name.contains(QStringLiteral(".tmp-"))) << name.toStdString();
      if (!name.contains(QLatin1Char('.'))) ++contentFiles;
    }
    EXPECT_EQ(contentFiles, List()->RowCount());
  }
}
// --- A picture's thumbnail is made after its clip is stored ---------------

namespace {
// A picture no thumbnail can be guessed from: noise, alpha included.
QByteArray NoisePng(int width, int height, quint32 seed) {
  QImage image(width, height, QImage::Format_ARGB32);
  QRandomGenerator random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, random.generate());
  return Png(image);
}

// A bitmap header naming 16,000 x 16,000 pixels: a thumbnail too large to
// make, which the placeholder stands for at once.
QByteArray HugeBmp() {
  QByteArray bmp("BM");
  const auto put = [&bmp](quint32 value, int width) {
    for (int i = 0; i < width; ++i) bmp.append(char((value >> (8 * i)) & 0xFF));
  };
  put(54 + 64, 4), put(0, 4), put(54, 4);
  put(40, 4), put(16000, 4), put(16000, 4), put(1, 2), put(32, 2);
  for (int i = 0; i < 6; ++i) put(0, 4);
  return bmp + QByteArray(64, '\0');
}

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class ThumbnailTest : public CaptureTest {
protected:
  void CopyPicture(const QByteArray& png) {
    Clipboard->Clear();
    Clipboard->Offer("image/png", png);
    Clipboard->Change();
    FinishWrites(Window->History);
  }
  // Lets the worker's results in until done holds (or 10 s have passed).
  static bool Until(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(1);
    }
    return done();
  }
  static QString Bmp(const TPvClipListRec* clip) { return clip->FileName + QStringLiteral(".bmp"); }
};

TEST_F(ThumbnailTest, TheClipIsStoredAtOnceAndItsThumbnailComesAsTheSynchronousOneWould) {
  const QByteArray first = NoisePng(300, 150, 1), second = NoisePng(80, 40, 2);
  // What each clip was like as it was shown.
  struct TShown {
    int Stored;
    uint8_t Type;
    uint64_t Ticket;
    QSize Size;
    bool Bmp;
  };
  std::map<TClipId, TShown> shown;
  QObject::connect(Window->History, &TClipHistory::ClipCaptured, [&](TClipId id, bool) {
    const TPvClipListRec* clip = Window->History->Find(id);
    shown[id] = {StoredClips(), clip->ClipType, clip->ThumbnailTicket, clip->Bitmap ? clip->Bitmap->size() : QSize(),
                 QFile::exists(Bmp(clip))};
  });
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyPicture(first);
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyPicture(second);
  ASSERT_EQ(List()->RowCount(), 2);
  TPvClipListRec* a = List()->FindClip(0);
  TPvClipListRec* b = List()->FindClip(1);
  EXPECT_EQ(StoredClips(), 2);
  // Stored and listed before any thumbnail: blank, at the thumbnail's size.
  ASSERT_EQ(shown.count(a->Id), 1u);
  EXPECT_EQ(shown[a->Id].Stored, 1);
  EXPECT_EQ(shown[a->Id].Type, 1);
  EXPECT_NE(shown[a->Id].Ticket, 0u);
  EXPECT_EQ(shown[a->Id].Size, QSize(200, 100));
  EXPECT_FALSE(shown[a->Id].Bmp);
  ASSERT_EQ(shown.count(b->Id), 1u);
  EXPECT_EQ(shown[b->Id].Stored, 2);

  ASSERT_TRUE(Until([&] { return a->ThumbnailTicket == 0 && b->ThumbnailTicket == 0; }));
  for (const auto& [clip, png] : {std::pair{a, first}, std::pair{b, second}}) {
    const TMadeThumbnail expected = MakePictureThumbnail(png);
    ASSERT_TRUE(expected.Ok);
    EXPECT_EQ(*clip->Bitmap, expected.Image);
    EXPECT_EQ(FileBytes(Bmp(clip)), expected.Bmp);
    EXPECT_EQ(List()->RowOf(clip)->Height, expected.Image.height());
  }
}

// Results arrive in order: once a later capture's thumbnail is in, the
// earlier one has been delivered too, and must have gone nowhere.
TEST_F(ThumbnailTest, AThumbnailNeverGoesToAClipDeletedOrCapturedAgainMeanwhile) {
  const QByteArray old = NoisePng(120, 60, 3), final = NoisePng(50, 30, 5);
  const auto last = [this] { return &List()->Model()->Last()->Entry; };
  const auto index = [](const TPvClipListRec* clip) { return static_cast<int>(clip->ClipIndex); };
  // Deleted before its thumbnail was made.
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyPicture(old);
  TPvClipListRec* deleted = last();
  const QString deletedBmp = Bmp(deleted);
  ASSERT_EQ(List()->DeleteClip(List()->RowOf(deleted), true), 0);
  // Captured again before its thumbnail was made: first a picture, then text.
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyPicture(old);
  TPvClipListRec* again = last();
  Window->WMHotKey(MakeHotKeyId(index(again), 0));
  Clipboard->Clear();
  Clipboard->Offer("image/bmp", HugeBmp());
  Clipboard->Change();
  FinishWrites(Window->History);
  ASSERT_EQ(*again->Bitmap, PlaceholderThumbnail());
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyPicture(old);
  TPvClipListRec* toText = last();
  Window->WMHotKey(MakeHotKeyId(index(toText), 0));
  CopyText("text now");
  // The one whose arrival says the others have come.
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyPicture(final);
  TPvClipListRec* marker = last();
  ASSERT_NE(marker, toText);
  ASSERT_TRUE(Until([&] { return marker->ThumbnailTicket == 0; }));

  EXPECT_FALSE(QFile::exists(deletedBmp));
  EXPECT_EQ(*again->Bitmap, PlaceholderThumbnail());
  EXPECT_EQ(FileBytes(Bmp(again)), MakePictureThumbnail(HugeBmp()).Bmp);
  EXPECT_EQ(toText->ClipType, 0);
  EXPECT_EQ(toText->Content, QStringLiteral("text now"));
  EXPECT_FALSE(QFile::exists(Bmp(toText)));
  EXPECT_EQ(List()->RowCount(), 3);
}

TEST_F(ThumbnailTest, ADamagedPictureKeepsItsClipAndGetsNoThumbnail) {
  QByteArray damaged = NoisePng(64, 64, 6);
  // The header stays readable; the pixel data behind it are garbage.
  const qsizetype data = damaged.indexOf("IDAT") + 8;
  ASSERT_GT(data, 8);
  for (qsizetype i = data; i < damaged.size() - 16; ++i) damaged[i] = char(i * 7);
  ASSERT_TRUE(QImage::fromData(damaged, "PNG").isNull());
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyPicture(damaged);
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyPicture(NoisePng(20, 20, 7));
  ASSERT_EQ(List()->RowCount(), 2);
  TPvClipListRec* clip = List()->FindClip(0);
  TPvClipListRec* marker = List()->FindClip(1);
  ASSERT_TRUE(Until([&] { return marker->ThumbnailTicket == 0; }));
  EXPECT_EQ(clip->ThumbnailTicket, 0u);
  EXPECT_TRUE(clip->Bitmap->isNull());
  EXPECT_FALSE(QFile::exists(Bmp(clip)));
  EXPECT_EQ(List()->RowOf(clip)->Height, TClipListModel::DefaultRowHeight);
  // The picture itself is kept, byte for byte.
  EXPECT_TRUE(FileBytes(clip->FileName).contains(damaged));
  EXPECT_EQ(StoredClips(), 2);
}

// Over config.ini's MaxClipMB: a warning balloon, the armed clip as it was;
// the status bar tells what the data folder holds, a capture included.
TEST_F(ThumbnailTest, ACopyOverMaxClipMBIsRefusedInABalloonAndTheStatusBarShowsTheFolder) {
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText("kept");
  ASSERT_EQ(List()->RowCount(), 1);
  const QString file = List()->FindClip(0)->FileName;
  const QByteArray before = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  QFile ini(DataFolder() + QStringLiteral("config.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Pavlon]\nMaxClipMB=1\n");
  ini.close();
  FreeINIManager();

  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText(QByteArray((1 << 20) + 10, 'x'));
  EXPECT_FALSE(Window->Capturing());
  EXPECT_EQ(List()->RowCount(), 1);
  EXPECT_EQ(List()->FindClip(0)->Content, QStringLiteral("kept"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  ASSERT_TRUE(Until([&] { return BalloonTexts().back() == TPvClipboardManager::TooLargeText(); }))
      << qPrintable(BalloonTexts().back());
  EXPECT_TRUE(BalloonTexts().back().contains(QStringLiteral("1 MB")));

  const QString shown = DataFolderSizeText(DataFolderBytes(DataFolder()));
  ASSERT_TRUE(Until([&] { return Window->lblDataSize->text() == shown; })) << qPrintable(Window->lblDataSize->text());
}
