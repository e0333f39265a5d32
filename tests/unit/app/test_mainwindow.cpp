#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>

#include "app/ufrmMain.h"
#include "app/umgrMain.h"
#include "clipboard/umgrClipboard.h"
#include "cliplist/ufmeMainVST.h"
#include "diag/OperationLog.h"
#include "platform/IClipboardService.h"
#include "store/umgrIni.h"
#include "tests/support/FakeClipboard.h"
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
// The stroke, then the hotkey's own modifiers pressed again.
std::vector<TKeyEventRecord> StrokeThen(uint8_t key, const std::vector<TKeyEventRecord>& modifiers) {
  std::vector<TKeyEventRecord> events = Stroke(key);
  events.insert(events.end(), modifiers.begin(), modifiers.end());
  return events;
}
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
    EXPECT_EQ(Keys->Events, StrokeThen(c.Key, c.Modifiers));
    EXPECT_TRUE(Window->Capturing());
    EXPECT_EQ(Window->TargetClip(), nullptr);
  }
}

TEST_F(MainWindowTest, EachHotKeyPutsBackTheModifiersOfItsOwnShortCut) {
  GetINIManager()->WriteShortCutSetting(0, 0xC031);  // Ctrl+Alt+1
  GetINIManager()->WriteShortCutSetting(1, 0x2076);  // Shift+F7
  TPvClipListRec* clip = Window->fmeMainVST->AddClip(QString());
  ASSERT_NE(clip, nullptr);
  clip->ShortCuts = {0x8031, 0x6032, 0xE033};  // Alt+1, Ctrl+Shift+2, Ctrl+Shift+Alt+3
  // The paste types only once the clip is on the clipboard: it needs a content file.
  GetPlatform().Clipboard = std::make_shared<TFakeClipboard>();
  {
    QFile content(clip->FileName);
    ASSERT_TRUE(content.open(QIODevice::WriteOnly));
    content.write(QByteArray::fromHex("0100"));
  }
  const struct {
    int Id;
    uint8_t Key;
    std::vector<TKeyEventRecord> Modifiers;
  } cases[] = {
      {GlobalHotKeyCopy, 'C', {Down(VK_CONTROL), Down(VK_MENU)}},
      {GlobalHotKeyCut, 'X', {Down(VK_SHIFT)}},
      {MakeHotKeyId(0, 0), 'C', {Down(VK_MENU)}},
      {MakeHotKeyId(0, 1), 'X', {Down(VK_CONTROL), Down(VK_SHIFT)}},
      {MakeHotKeyId(0, 2), 'V', {Down(VK_CONTROL), Down(VK_SHIFT), Down(VK_MENU)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Id);
    Keys->Events.clear();
    Window->WMHotKey(c.Id);
    EXPECT_EQ(Keys->Events, StrokeThen(c.Key, c.Modifiers));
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

namespace {
// A clipboard that cannot be watched: joining it throws.
class TUnwatchableClipboard : public TNullClipboardService {
public:
  bool StartMonitoring() override { throw std::runtime_error("no clipboard"); }
};

struct TLine {
  int Kind;
  int Code;
  QString Message;
  bool operator==(const TLine&) const = default;
};

std::vector<TLine> LinesFrom(int first) {
  std::vector<TLine> lines;
  for (int i = first; i < GetOperationLog().RowCount(); ++i) {
    const TLogInfo& row = GetOperationLog().Row(i);
    lines.push_back({row.Kind, row.Code, row.Message});
  }
  return lines;
}

bool Has(const std::vector<TLine>& lines, const TLine& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
}  // namespace

class MainWindowLifeTest : public TPlatformTest {};

TEST_F(MainWindowLifeTest, StartAndEndAreLoggedAlsoWhenStartUpFails) {
  const TLine ended{0, 0, QStringLiteral("소멸화를 정상적으로 실행하였습니다.")};
  const struct {
    bool Fails;
    TLine Started;
  } cases[] = {
      {false, {0, 0, QStringLiteral("초기화를 정상적으로 실행하였습니다.")}},
      {true, {2, -1, QStringLiteral("초기화 중 에러가 발생하였습니다.")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fails);
    GetPlatform().Clipboard = c.Fails ? std::make_shared<TUnwatchableClipboard>() : std::make_shared<TNullClipboardService>();
    const int before = GetOperationLog().RowCount();
    auto window = std::make_unique<TfrmMainPavlon>();
    EXPECT_TRUE(Has(LinesFrom(before), c.Started));
    const int created = GetOperationLog().RowCount();
    window.reset();
    const std::vector<TLine> teardown = LinesFrom(created);
    EXPECT_TRUE(Has(teardown, ended));
    EXPECT_FALSE(Has(teardown, {2, -2, QStringLiteral("소멸화 중 에러가 발생하였습니다.")}));
    FreeClipboardManager();
  }
}
