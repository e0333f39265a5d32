// The capture road through the main window: hotkey, clipboard change, clip,
// store and balloon, with an in-memory clipboard and a recording tray.
#include <gtest/gtest.h>

#include <QBuffer>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QImage>

#include "app/ufrmMain.h"
#include "clipboard/umgrClipboard.h"
#include "cliplist/ufmeMainVST.h"
#include "diag/ufrmLog.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeTray.h"
#include "tests/support/RecordingPlatform.h"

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
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");

  Window->WMHotKey(GlobalHotKeyCopy);
  Clipboard->Clear();
  Clipboard->Offer("image/png", png);
  Clipboard->Change();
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
  List()->DeleteClip(List()->FindClip(0)->Node, true);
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
