#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>

#include "app/ufrmMain.h"
#include "app/umgrMain.h"
#include "cliplist/ufmeMainVST.h"
#include "tests/support/RecordingPlatform.h"

namespace {
constexpr uint8_t VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12;
constexpr uint32_t UP = IKeyInjector::KeyUp;

std::vector<TKeyEventRecord> Stroke(uint8_t key) {
  // Every modifier lifted, Ctrl held around the key.
  return {{VK_MENU, VK_MENU + 100, UP},  {VK_SHIFT, VK_SHIFT + 100, UP}, {VK_CONTROL, VK_CONTROL + 100, UP},
          {VK_CONTROL, VK_CONTROL + 100, 0}, {key, uint8_t(key + 100), 0},   {key, uint8_t(key + 100), UP},
          {VK_CONTROL, VK_CONTROL + 100, UP}};
}
TKeyEventRecord Down(uint8_t key) { return {key, uint8_t(key + 100), 0}; }
}  // namespace

class MainWindowTest : public TPlatformTest {
protected:
  void SetUp() override {
    TPlatformTest::SetUp();
    Window = std::make_unique<TfrmMainPavlon>();
    Keys->Events.clear();
  }
  void TearDown() override {
    Window.reset();
    TPlatformTest::TearDown();
  }
  std::unique_ptr<TfrmMainPavlon> Window;
};

TEST_F(MainWindowTest, GlobalCopyAndCutArmANewClipAndPutTheirOwnModifiersBackDown) {
  struct Case {
    int Id;
    uint8_t Key;
    std::vector<TKeyEventRecord> Modifiers;  // from the default settings Ctrl+Shift+C / Ctrl+Shift+X
  } cases[] = {
      {GlobalHotKeyCopy, 'C', {Down(VK_CONTROL), Down(VK_SHIFT)}},
      {GlobalHotKeyCut, 'X', {Down(VK_CONTROL), Down(VK_SHIFT)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    Keys->Events.clear();
    Window->WMHotKey(c.Id);
    std::vector<TKeyEventRecord> want = Stroke(c.Key);
    want.insert(want.end(), c.Modifiers.begin(), c.Modifiers.end());
    EXPECT_EQ(Keys->Events, want);
    EXPECT_TRUE(Window->Capturing());
    EXPECT_EQ(Window->TargetClip(), nullptr);
  }
}

TEST_F(MainWindowTest, ShowWindowHotKeyShowsTheWindowAndDisarms) {
  Window->WMHotKey(GlobalHotKeyCopy);
  ASSERT_TRUE(Window->Capturing());
  Keys->Events.clear();
  Window->WMHotKey(GlobalHotKeyPaste);
  EXPECT_FALSE(Window->Capturing());
  EXPECT_TRUE(Window->isVisible());
  EXPECT_TRUE(Keys->Events.empty());
}

TEST_F(MainWindowTest, HotKeyOfAClipThatDoesNotExistDoesNothing) {
  Window->WMHotKey(MakeHotKeyId(7, 0));
  EXPECT_FALSE(Window->Capturing());
  EXPECT_TRUE(Keys->Events.empty());
}

TEST_F(MainWindowTest, CloseBoxHidesAndOnlyExitEndsTheProgram) {
  Window->show();
  QCloseEvent close;
  QCoreApplication::sendEvent(Window.get(), &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_FALSE(Window->isVisible());
  EXPECT_FALSE(Window->Exiting());
}

TEST_F(MainWindowTest, ReRegisteringTwiceLeavesEachGlobalHotKeyOnce) {
  GetMainManager()->ReRegisterGlobalHotKeys();
  GetMainManager()->ReRegisterGlobalHotKeys();
  std::vector<int> active = HotKeys->Active();
  std::sort(active.begin(), active.end());
  EXPECT_EQ(active, (std::vector<int>{GlobalHotKeyCopy, GlobalHotKeyCut, GlobalHotKeyPaste}));
}
