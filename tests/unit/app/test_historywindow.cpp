// The main window keeping every copy ([History] Enabled=1): what each kind of
// change does to the list, how a waiting shortcut ends, the tray's pause item
// and the clipboard manager's hand-over, without a display.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>

#include "app/ufrmMain.h"
#include "clipboard/umgrGlobalHotKey.h"
#include "cliplist/ClipHistory.h"
#include "cliplist/ufmeMainVST.h"
#include "tests/support/ClipboardRead.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeClipboardOwners.h"
#include "tests/support/FakeTray.h"
#include "tests/support/RecordingPlatform.h"
#include "tray/NotifyIcon.h"

namespace {

class HistoryWindowTest : public TPlatformTest {
protected:
  void SetUp() override {
    Extra.Clipboard = Clipboard;
    Extra.Tray = Tray;
    Extra.ClipboardOwners = Owners;
    TPlatformTest::SetUp();
  }
  void Start(const QByteArray& history) {
    QDir().mkpath(DataFolder());
    QFile ini(DataFolder() + QStringLiteral("config.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[History]\r\n" + history);
    ini.close();
    Window = std::make_unique<TfrmMainPavlon>();
    Window->Localize();
    Window->fmeMainVST->LoadClips();
  }
  void TearDown() override {
    Window.reset();
    TPlatformTest::TearDown();
  }
  void CopyText(const QByteArray& text, QStringList owner = {QStringLiteral("gedit")}) {
    Clipboard->Clear();
    Clipboard->Offer("UTF8_STRING", text);
    Owners->OwnedBy(std::move(owner));
    Change();
  }
  // A change, and whatever it starts, to its end.
  void Change() {
    Clipboard->Change();
    Settle();
  }
  void Settle() {
    QDeadlineTimer deadline(10000);
    while ((Window->Reading() || Window->History->Writing() > 0) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
  }
  std::vector<QString> Texts() const {
    std::vector<QString> out;
    for (int p = 0; p < Window->History->Count(); ++p) out.push_back(Window->History->At(p)->Content);
    return out;
  }
  QAction* TrayItem(const QString& text) const {
    for (QAction* a : Window->NotifyIcon->PopupMenu()->actions())
      if (a->text() == text) return a;
    return nullptr;
  }

  std::shared_ptr<TFakeClipboard> Clipboard = std::make_shared<TFakeClipboard>();
  std::shared_ptr<TFakeTrayService> Tray = std::make_shared<TFakeTrayService>();
  std::shared_ptr<TFakeClipboardOwners> Owners = std::make_shared<TFakeClipboardOwners>();
  std::unique_ptr<TfrmMainPavlon> Window;
};

using S = std::vector<QString>;

TEST_F(HistoryWindowTest, EachKindOfChangeDoesItsOwnThingToTheList) {
  Start("Enabled=1\r\nLimit=3\r\nIgnore=keepassxc\r\n");
  CopyText("one");
  CopyText("two");
  CopyText("one");  // a repeat moves
  EXPECT_EQ(Texts(), (S{"two", "one"}));
  CopyText("password", {QStringLiteral("KeePassXC")});  // an ignored owner
  EXPECT_EQ(Texts(), (S{"two", "one"}));
  Clipboard->Clear();
  Clipboard->Offer("UTF8_STRING", "own restore");
  Owners->Owner = {};
  Owners->Owner.Known = true;
  Owners->Owner.Own = true;
  Change();
  EXPECT_EQ(Texts(), (S{"two", "one"}));
  CopyText("three");
  CopyText("four");  // the limit: three clips without shortcuts
  EXPECT_EQ(Texts(), (S{"one", "three", "four"}));
  // The owner went away: the last clip is offered at once.
  Clipboard->Clear();
  Owners->Owner = {};
  Owners->Owner.Known = true;
  Owners->Owner.Gone = true;
  Change();
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("four"));
  EXPECT_EQ(Texts(), (S{"one", "three", "four"}));
}

TEST_F(HistoryWindowTest, AWaitingShortcutEndsOnAnotherProgramsCopyWithHistoryOnOnly) {
  for (const bool history : {true, false}) {
    SCOPED_TRACE(history ? "history on" : "history off");
    Start(history ? "Enabled=1\r\n" : "Enabled=0\r\n");
    // A clip with a Copy shortcut of its own, armed with nothing selected.
    Clipboard->Clear();
    Clipboard->Offer("UTF8_STRING", "armed clip");
    TClipId armed = 0;
    ASSERT_EQ(Window->History->Capture(0, ReadClipboardNow(), [&](int8_t, TClipId c) { armed = c; }), 0);
    Settle();
    ASSERT_NE(armed, 0u);
    Window->History->Find(armed)->ShortCuts[0] = 0xC000 | '5';
    Window->History->Store(armed);
    const int copyId = MakeHotKeyId(int(Window->History->Find(armed)->ClipIndex), 0);
    Owners->Focused = {{QStringLiteral("zenity")}, QStringLiteral("zenity"), 50};
    Window->WMHotKey(copyId);
    ASSERT_TRUE(Window->Capturing());
    Clipboard->Clear();
    Clipboard->Offer("UTF8_STRING", "from xclip");
    Owners->OwnedBy({}, QStringLiteral("xclip"), 60);
    Change();
    EXPECT_FALSE(Window->Capturing());
    if (history) {
      // It ended, and the copy is a history clip of its own.
      EXPECT_EQ(Texts(), (S{"armed clip", "from xclip"}));
      // Its own program's copy goes to the waiting clip.
      Window->WMHotKey(copyId);
      Clipboard->Clear();
      Clipboard->Offer("UTF8_STRING", "from zenity");
      Owners->OwnedBy({QStringLiteral("zenity"), QStringLiteral("Zenity")}, QStringLiteral("zenity"), 50);
      Change();
      EXPECT_FALSE(Window->Capturing());
      EXPECT_EQ(Texts(), (S{"from zenity", "from xclip"}));
    } else {
      // Off: any next change is the waiting clip's, and nothing else is kept.
      EXPECT_EQ(Texts(), (S{"from xclip"}));
      CopyText("not recorded");
      EXPECT_EQ(Texts(), (S{"from xclip"}));
    }
    Window.reset();
    QFile::remove(DataFolder() + QStringLiteral("clipdata.xml"));
  }
}

TEST_F(HistoryWindowTest, AnIgnoredOwnersCopyEndsAWaitingShortcutUnread) {
  Start("Enabled=1\r\nIgnore=keepassxc\r\n");
  Owners->Focused = {{QStringLiteral("keepassxc")}, QStringLiteral("keepassxc"), 70};
  Window->WMHotKey(GlobalHotKeyCopy);
  const int readsBefore = Clipboard->ReadsStarted;
  CopyText("hunter2", {QStringLiteral("keepassxc")});
  EXPECT_FALSE(Window->Capturing());
  EXPECT_EQ(Clipboard->ReadsStarted, readsBefore) << "not even read";
  EXPECT_TRUE(Texts().empty());
}

TEST_F(HistoryWindowTest, TheTrayPausesAndResumesAndTheManagerFollows) {
  Start("Enabled=0\r\n");
  QAction* pause = TrayItem(QStringLiteral("기록 일시 중지"));
  ASSERT_NE(pause, nullptr);
  EXPECT_FALSE(pause->isVisible()) << "history off: no item";
  EXPECT_FALSE(Owners->Keeping);
  Window.reset();

  Start("Enabled=1\r\n");
  pause = TrayItem(QStringLiteral("기록 일시 중지"));
  ASSERT_NE(pause, nullptr);
  EXPECT_TRUE(pause->isVisible());
  EXPECT_TRUE(Owners->Keeping);
  pause->trigger();
  EXPECT_EQ(pause->text(), QStringLiteral("기록 다시 시작"));
  EXPECT_FALSE(Owners->Keeping);
  CopyText("while paused");
  EXPECT_TRUE(Texts().empty());
  pause->trigger();
  EXPECT_EQ(pause->text(), QStringLiteral("기록 일시 중지"));
  ASSERT_TRUE(Owners->Keeping);
  // A program hands its clipboard over as it exits: kept and offered.
  EXPECT_FALSE(Owners->Wanted({{QStringLiteral("KeePassXC")}, QString(), 0}));
  EXPECT_TRUE(Owners->Wanted({{QStringLiteral("gedit")}, QString(), 0}));
  Clipboard->Clear();
  Clipboard->Offer("UTF8_STRING", "handed over");
  TClipboardSnapshot snapshot = ReadClipboardNow();
  Clipboard->Clear();
  Owners->HandedOver(std::move(snapshot));
  Settle();
  EXPECT_EQ(Texts(), (S{"handed over"}));
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("handed over"));
}

}  // namespace
