// The commands a client sends to the running instance: clip numbers are the
// numbers the list shows, and paste takes the clip's own Paste road.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/RemoteCommands.h"
#include "app/ufrmMain.h"
#include "clipboard/umgrClipboard.h"
#include "cliplist/ClipListModel.h"
#include "cliplist/ufmeMainVST.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/HistoryWrites.h"
#include "tests/support/RecordingPlatform.h"

class RemoteCommandsTest : public TPlatformTest {
protected:
  void SetUp() override {
    Extra.Clipboard = Clipboard;
    TPlatformTest::SetUp();
    Window = std::make_unique<TfrmMainPavlon>();
    Window->fmeMainVST->LoadClips();
    for (const char* text : {"zero", "one", "two", "three"}) Capture(text);
  }
  void TearDown() override {
    Window.reset();
    TPlatformTest::TearDown();
  }
  void Capture(const QByteArray& text) {
    Window->WMHotKey(GlobalHotKeyCopy);
    Clipboard->Clear();
    Clipboard->Offer("UTF8_STRING", text);
    Clipboard->Change();
    FinishWrites(Window->History);
  }
  bool StrokeWas(uint8_t key) const {
    for (const auto& e : Keys->Events)
      if (e.Key == key && e.Flags == 0) return true;
    return false;
  }
  std::shared_ptr<TFakeClipboard> Clipboard = std::make_shared<TFakeClipboard>();
  std::unique_ptr<TfrmMainPavlon> Window;
};

TEST_F(RemoteCommandsTest, ListAndPasteUseTheShownNumbersAfterADeletion) {
  // Delete "one": the clip indexes are 0, 2, 3; the numbers 1, 2, 3.
  TfmeMainVST* list = Window->fmeMainVST;
  list->DeleteClip(list->Row(1), true);
  TRemoteCommands commands(Window.get());

  const TListedClips clips = commands.List();
  ASSERT_EQ(clips.size(), 3);
  // The number is the row plus one: "two" has the clip index 2, stands in row 1 and so shows 2.
  EXPECT_EQ(clips[1].Number, 2);
  EXPECT_EQ(clips[1].Type, QStringLiteral("text"));
  EXPECT_EQ(clips[1].Text, QStringLiteral("two"));

  // Emptied, together with the recorded keys, so that the text and the stroke found below can come
  // only from the paste.
  Clipboard->Clear();
  Keys->Events.clear();
  QString error;
  // The second argument picks the action: 2 pastes, 0 copies.
  ASSERT_TRUE(commands.RunClipAction(2, 2, error));
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("two"));
  EXPECT_TRUE(StrokeWas('V'));
  EXPECT_EQ(list->RowCount(), 3) << "a paste makes no clip";
}

TEST_F(RemoteCommandsTest, ANumberWithoutAClipDoesNothingAndSaysSo) {
  TRemoteCommands commands(Window.get());
  // The numbers in use are 1 to 4, so 0 and 5 are the nearest ones outside on either side.
  for (int number : {0, -1, 5, 99}) {
    SCOPED_TRACE(number);
    Keys->Events.clear();
    QString error;
    EXPECT_FALSE(commands.RunClipAction(number, 2, error));
    EXPECT_TRUE(error.contains(QString::number(number)));
    EXPECT_TRUE(Keys->Events.empty());
  }
}

TEST_F(RemoteCommandsTest, CopyArmsTheCaptureForThatClip) {
  TRemoteCommands commands(Window.get());
  QString error;
  Keys->Events.clear();
  ASSERT_TRUE(commands.RunClipAction(3, 0, error));
  EXPECT_TRUE(StrokeWas('C'));
  EXPECT_TRUE(Window->Capturing());
  Clipboard->Clear();
  Clipboard->Offer("UTF8_STRING", "new two");
  Clipboard->Change();
  FinishWrites(Window->History);
  EXPECT_EQ(Window->fmeMainVST->Row(2)->Entry.Content, QStringLiteral("new two"));
  EXPECT_EQ(Window->fmeMainVST->RowCount(), 4);
}

TEST_F(RemoteCommandsTest, AnActionWaitsForTheUsersKeysToComeUp) {
  TRemoteCommands commands(Window.get());
  Keys->Events.clear();
  Keys->HeldPolls = 3;  // the binding's keys are still down for three looks
  int done = 0;
  QString error;
  // True means accepted, not finished: the paste is still pending. The callback holds done by
  // reference, so done has to live until the wait below is over.
  ASSERT_TRUE(commands.RunClipAction(1, 2, error, [&] { ++done; }));
  EXPECT_FALSE(StrokeWas('V')) << "nothing typed while keys are held";
  EXPECT_EQ(done, 0);
  QElapsedTimer t;
  t.start();
  while (done == 0 && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(StrokeWas('V'));
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("zero"));

  // Nothing held: at once.
  Keys->Events.clear();
  ASSERT_TRUE(commands.RunClipAction(2, 2, error, [&] { ++done; }));
  // No events are processed between the call and this check, so the callback must have run before
  // RunClipAction returned.
  EXPECT_EQ(done, 2);
  EXPECT_TRUE(StrokeWas('V'));
}

TEST(RemoteTypeNames, EveryClipTypeHasAName) {
  EXPECT_EQ(TRemoteCommands::TypeName(0), QStringLiteral("text"));
  EXPECT_EQ(TRemoteCommands::TypeName(1), QStringLiteral("bitmap"));
  // 7 is a type without a name of its own and gets the general one.
  EXPECT_EQ(TRemoteCommands::TypeName(7), QStringLiteral("other"));
}
