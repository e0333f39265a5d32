// What the tray tells of the hotkeys: an armed capture (icon, tip, the item
// that cancels it) and shortcuts the system refused (one balloon).
#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>

#include "app/MainNotices.h"
#include "app/ufrmMain.h"
#include "clipboard/umgrGlobalHotKey.h"
#include "cliplist/ufmeMainVST.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/HistoryWrites.h"
#include "tests/support/FakeTray.h"
#include "tests/support/RecordingPlatform.h"
#include "tray/NotifyIcon.h"
#include "tray/ProgramIcon.h"

namespace {

class TrayArmingTest : public TPlatformTest {
protected:
  void SetUp() override {
    Extra.Clipboard = Clipboard;
    Extra.Tray = Tray;
    TPlatformTest::SetUp();
    Window = std::make_unique<TfrmMainPavlon>();
    Window->Localize();
    Window->fmeMainVST->LoadClips();
    Title = Window->NotifyIcon->Title();
  }
  void TearDown() override {
    Window.reset();
    TPlatformTest::TearDown();
  }
  void CopyText(const QByteArray& text) {
    Clipboard->Clear();
    Clipboard->Offer("UTF8_STRING", text);
    Clipboard->Change();
    FinishWrites(Window->History);
  }
  QAction* CancelItem() const {
    for (QAction* a : Window->NotifyIcon->PopupMenu()->actions())
      if (a->text() == QStringLiteral("복사 대기 취소")) return a;
    return nullptr;
  }
  // The icon record the tray holds now: tip and whether the icon is the armed one.
  QString Tip() const { return Window->NotifyIcon->Title(); }
  bool ArmedIconShown() const {
    const QImage shown = Window->NotifyIcon->Icon().pixmap(32, 32).toImage();
    const QImage armed = ArmedProgramIcon().pixmap(32, 32).toImage();
    return !shown.isNull() && shown == armed;
  }
  static void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }
  std::vector<QString> Balloons() const {
    std::vector<QString> texts;
    for (const auto& b : Tray->Balloons())
      if (!b.Info.isEmpty()) texts.push_back(b.Info);
    return texts;
  }

  std::shared_ptr<TFakeClipboard> Clipboard = std::make_shared<TFakeClipboard>();
  std::shared_ptr<TFakeTrayService> Tray = std::make_shared<TFakeTrayService>();
  std::unique_ptr<TfrmMainPavlon> Window;
  QString Title;
};

TEST_F(TrayArmingTest, AnArmedCaptureShowsOnTheTrayUntilAClipboardChange) {
  ASSERT_NE(CancelItem(), nullptr);
  EXPECT_FALSE(CancelItem()->isVisible()) << "nothing to cancel while idle";
  Window->WMHotKey(GlobalHotKeyCopy);  // the copy copied nothing yet
  EXPECT_TRUE(ArmedIconShown());
  EXPECT_EQ(Tip(), Title + QStringLiteral("\n복사하기 대기 중: 새 클립"));
  EXPECT_TRUE(CancelItem()->isVisible());
  const TTrayCall* modify = Tray->Last(NIM_MODIFY);
  ASSERT_NE(modify, nullptr);
  // One of the two flags is enough for this check; the icon and the tip themselves are compared
  // above.
  EXPECT_TRUE(modify->Data.Flags & (NIF_ICON | NIF_TIP));

  CopyText("lands in a new clip");
  EXPECT_EQ(Window->fmeMainVST->RowCount(), 1);
  EXPECT_FALSE(ArmedIconShown());
  EXPECT_EQ(Tip(), Title);
  EXPECT_FALSE(CancelItem()->isVisible());

  // A clip's own cut names the clip that waits; another hotkey disarms.
  RegisterGlobalHotKey(0, 1, 0x4058 | 0x8000);
  // The id joins clip index 0 and action 1, the cut. The tip names the clip by its shown number,
  // 1, not by its index.
  Window->WMHotKey(MakeHotKeyId(0, 1));
  EXPECT_EQ(Tip(), Title + QStringLiteral("\n잘라내기 대기 중: 번호 1"));
  Window->WMHotKey(GlobalHotKeyPaste);
  EXPECT_EQ(Tip(), Title);
  EXPECT_FALSE(ArmedIconShown());
}

TEST_F(TrayArmingTest, TheCancelItemEndsTheArmingSoALaterCopyIsNotCaptured) {
  Window->WMHotKey(GlobalHotKeyCopy);
  ASSERT_TRUE(Window->Capturing());
  // trigger() acts like a click on the menu item.
  CancelItem()->trigger();
  EXPECT_FALSE(Window->Capturing());
  EXPECT_EQ(Window->TargetClip(), nullptr);
  EXPECT_EQ(Tip(), Title);
  EXPECT_FALSE(CancelItem()->isVisible());
  // The same kind of change made a clip in the test above; after the cancel it must leave the list
  // empty.
  CopyText("a password copied minutes later");
  EXPECT_EQ(Window->fmeMainVST->RowCount(), 0);
}

TEST_F(TrayArmingTest, RefusedShortCutsAreToldOnceInOneBalloon) {
  // From here on the fake refuses each registration until this is set back to true.
  HotKeys->RegisterResult = false;
  RegisterGlobalHotKey(GlobalHotKeyCopy, -1, 0x6043);  // as start-up registers them
  RegisterGlobalHotKey(GlobalHotKeyPaste, -1, 0x6056);
  // Both refusals happen before the wait, so they can be gathered into one balloon that comes a
  // little later.
  Wait(400);
  ASSERT_EQ(Balloons().size(), 1u);
  // The lines stand in the order of the registrations.
  EXPECT_EQ(Balloons()[0], RefusedHotKeysText({QStringLiteral("Shift+Ctrl+C: 복사하기"), QStringLiteral("Shift+Ctrl+V: 붙여넣기")}));
  // The mask leaves the part of the flags that tells the icon of the balloon.
  EXPECT_EQ(Tray->Balloons().back().InfoFlags & NIIF_ICON_MASK, NIIF_WARNING);

  // Tried again (a new keyboard mapping, the next save): no second balloon.
  RegisterGlobalHotKey(GlobalHotKeyCopy, -1, 0x6043);
  // Waits as long as the first time, so that a late second balloon would be counted.
  Wait(400);
  EXPECT_EQ(Balloons().size(), 1u);
  // New clips keep their information balloon.
  HotKeys->RegisterResult = true;
  Window->WMHotKey(GlobalHotKeyCopy);
  CopyText("next");
  ASSERT_EQ(Balloons().size(), 2u);
  EXPECT_EQ(Tray->Balloons().back().InfoFlags & NIIF_ICON_MASK, NIIF_INFO);
}

TEST_F(TrayArmingTest, ABalloonWaitsForTheTrayHost) {
  Tray->Available = false;
  HotKeys->RegisterResult = false;
  RegisterGlobalHotKey(GlobalHotKeyCut, -1, 0x6058);
  Wait(400);
  EXPECT_TRUE(Balloons().empty());
  // Nothing is registered again after this, so the balloon found below is the one held back while
  // the tray was away.
  Tray->Available = true;
  Wait(400);
  ASSERT_EQ(Balloons().size(), 1u);
  EXPECT_TRUE(Balloons()[0].endsWith(QStringLiteral("\nShift+Ctrl+X: 잘라내기")));
}

TEST(MainNotices, RefusalLinesNameTheShortCutAndWhatItWasFor) {
  // Stands in for the list: clip index 4 shows the number 2, and other indexes have no number. The
  // empty answer means the clip is gone, and the line then ends after the keys.
  const auto number = [](int clipIndex) { return clipIndex == 4 ? QStringLiteral("2") : QString(); };
  struct TCase {
    int Id, ShortCut;
    const char* Line;
  } const cases[] = {
      {GlobalHotKeyCopy, 0x6043, "Shift+Ctrl+C: 복사하기"},
      {GlobalHotKeyCut, 0x6058, "Shift+Ctrl+X: 잘라내기"},
      {GlobalHotKeyPaste, 0x6056, "Shift+Ctrl+V: 붙여넣기"},
      {MakeHotKeyId(4, 0), 0x4031, "Ctrl+1: 번호 2 복사하기"},
      {MakeHotKeyId(4, 2), 0x77, "F8: 번호 2 붙여넣기"},
      {MakeHotKeyId(9, 2), 0x77, "F8"},  // a clip gone meanwhile: the keys alone
  };
  // In the table 0x6043 is Shift (0x2000) plus Ctrl (0x4000) plus 0x43, the letter C; 0x77 has no
  // modifier and is F8 alone.
  for (const TCase& c : cases) EXPECT_EQ(RefusedHotKeyLine(c.Id, c.ShortCut, number), QString::fromUtf8(c.Line)) << c.Line;
}

}  // namespace
