/*
 * Calls the main window's WMHotKey with hotkey ids and compares the key events it sends, whether
 * it is now capturing, and whether it is visible. The test platform records keys and hotkey
 * registrations instead of acting on the desktop, and one fixture builds the window on top of it
 * and discards the events of start-up. A derived fixture adds a fake clipboard and a clip with
 * three shortcuts, then varies the focused program, which changes the strokes expected. The
 * start-up and shutdown test creates its own windows, because it reads the operation log around
 * both moments.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>

#include "app/ufrmMain.h"
#include "app/umgrMain.h"
#include "clipboard/umgrClipboard.h"
#include "store/PvClipListRec.h"
#include "cliplist/ufmeMainVST.h"
#include "diag/OperationLog.h"
#include "platform/IClipboardService.h"
#include "store/umgrIni.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/RecordingPlatform.h"

namespace {
// Expected events pair a key code with that code plus 100 as the second value, for example 0x11
// with 117.
constexpr uint8_t VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12;
constexpr uint32_t UP = IKeyInjector::KeyUp;

// The cast on key + 100 is required because braces forbid narrowing an int that is not constant.
// VK_MENU + 100 is a constant that fits into a byte, so it needs none.
std::vector<TKeyEventRecord> Stroke(uint8_t key) {
  // Every modifier lifted, Ctrl held around the key.
  return {{VK_MENU, VK_MENU + 100, UP},  {VK_SHIFT, VK_SHIFT + 100, UP}, {VK_CONTROL, VK_CONTROL + 100, UP},
          {VK_CONTROL, VK_CONTROL + 100, 0}, {key, uint8_t(key + 100), 0},   {key, uint8_t(key + 100), UP},
          {VK_CONTROL, VK_CONTROL + 100, UP}};
}
TKeyEventRecord Down(uint8_t key) { return {key, uint8_t(key + 100), 0}; }
// The hotkey's own (held) key lifted, the stroke, then the hotkey's own
// modifiers pressed again.
std::vector<TKeyEventRecord> StrokeThen(uint8_t hotKeyKey, uint8_t key, const std::vector<TKeyEventRecord>& modifiers) {
  // The lift comes first because the user is still holding the hotkey when the stroke is sent. For
  // Ctrl+Shift+C the list is C up, the seven events of Ctrl+C, then Ctrl and Shift down.
  std::vector<TKeyEventRecord> events{{hotKeyKey, uint8_t(hotKeyKey + 100), UP}};
  const std::vector<TKeyEventRecord> stroke = Stroke(key);
  events.insert(events.end(), stroke.begin(), stroke.end());
  events.insert(events.end(), modifiers.begin(), modifiers.end());
  return events;
}
}  // namespace

class MainWindowTest : public TPlatformTest {
protected:
  // The base class sets up the platform first, since the window is built on it. Clearing the
  // events afterwards makes the comparisons in the tests start from an empty record.
  void SetUp() override {
    TPlatformTest::SetUp();
    Window = std::make_unique<TfrmMainPavlon>();
    Keys->Events.clear();
  }
  // The window goes first, while the platform its destructor may use is still in place.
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
    EXPECT_EQ(Keys->Events, StrokeThen(c.Key, c.Key, c.Modifiers));
    EXPECT_TRUE(Window->Capturing());
    // A null target together with Capturing() means that the next copy becomes a new clip instead
    // of replacing one.
    EXPECT_EQ(Window->TargetClip(), nullptr);
  }
}

TEST_F(MainWindowTest, EachHotKeyPutsBackTheModifiersOfItsOwnShortCut) {
  // A shortcut holds the key in its low byte and the modifiers above it: 0x2000 Shift, 0x4000
  // Ctrl, 0x8000 Alt. 0xC031 is therefore 0x8000 + 0x4000 + 0x31, Ctrl+Alt+1. Setting 0 belongs to
  // the copy hotkey and setting 1 to cut.
  GetINIManager()->WriteShortCutSetting(0, 0xC031);  // Ctrl+Alt+1
  GetINIManager()->WriteShortCutSetting(1, 0x2076);  // Shift+F7
  TPvClipListRec* clip = Window->fmeMainVST->AddClip(QString());
  ASSERT_NE(clip, nullptr);
  // The position decides the action: 0 copies, 1 cuts and 2 pastes, which is also the second
  // argument of MakeHotKeyId below.
  clip->ShortCuts = {0x8031, 0x6032, 0xE033};  // Alt+1, Ctrl+Shift+2, Ctrl+Shift+Alt+3
  // The paste types only once the clip is on the clipboard: it needs a content file.
  GetPlatform().Clipboard = std::make_shared<TFakeClipboard>();
  {
    // The surrounding block closes the file, so its bytes are written out before the paste hotkey
    // reads it.
    QFile content(clip->FileName);
    ASSERT_TRUE(content.open(QIODevice::WriteOnly));
    content.write(QByteArray::fromHex("0100"));
  }
  const struct {
    int Id;
    // HotKeyKey is the key the user holds and Key is the one sent to the program. They differ
    // here, so a mix-up of the two shows, unlike with the default Ctrl+Shift+C.
    uint8_t HotKeyKey, Key;
    std::vector<TKeyEventRecord> Modifiers;
  } cases[] = {
      {GlobalHotKeyCopy, '1', 'C', {Down(VK_CONTROL), Down(VK_MENU)}},
      {GlobalHotKeyCut, 0x76, 'X', {Down(VK_SHIFT)}},
      {MakeHotKeyId(0, 0), '1', 'C', {Down(VK_MENU)}},
      {MakeHotKeyId(0, 1), '2', 'X', {Down(VK_CONTROL), Down(VK_SHIFT)}},
      {MakeHotKeyId(0, 2), '3', 'V', {Down(VK_CONTROL), Down(VK_SHIFT), Down(VK_MENU)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Id);
    Keys->Events.clear();
    Window->WMHotKey(c.Id);
    EXPECT_EQ(Keys->Events, StrokeThen(c.HotKeyKey, c.Key, c.Modifiers));
  }
}

TEST_F(MainWindowTest, ShowWindowHotKeyShowsTheWindowAndDisarms) {
  // Arms a capture first, so that the disarming by the show hotkey can be observed.
  Window->WMHotKey(GlobalHotKeyCopy);
  ASSERT_TRUE(Window->Capturing());
  Keys->Events.clear();
  Window->WMHotKey(GlobalHotKeyPaste);
  EXPECT_FALSE(Window->Capturing());
  EXPECT_TRUE(Window->isVisible());
  EXPECT_TRUE(Keys->Events.empty());
}

TEST_F(MainWindowTest, HotKeyOfAClipThatDoesNotExistDoesNothing) {
  // No clip has been added, so index 7 points past the end of the list and the id has to be
  // ignored.
  Window->WMHotKey(MakeHotKeyId(7, 0));
  EXPECT_FALSE(Window->Capturing());
  EXPECT_TRUE(Keys->Events.empty());
}

TEST_F(MainWindowTest, CloseBoxHidesAndOnlyExitEndsTheProgram) {
  Window->show();
  QCloseEvent close;
  // sendEvent delivers at once, so the results can be read on the next line. A QCloseEvent starts
  // out accepted; finding it unaccepted shows that the window refused to close and hid itself
  // instead.
  QCoreApplication::sendEvent(Window.get(), &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_FALSE(Window->isVisible());
  EXPECT_FALSE(Window->Exiting());
}

TEST_F(MainWindowTest, ReRegisteringTwiceLeavesEachGlobalHotKeyOnce) {
  GetMainManager()->ReRegisterGlobalHotKeys();
  GetMainManager()->ReRegisterGlobalHotKeys();
  std::vector<int> active = HotKeys->Active();
  // Sorting makes the comparison independent of registration order, and duplicates stay in the
  // list, so a hotkey registered twice would still fail.
  std::sort(active.begin(), active.end());
  EXPECT_EQ(active, (std::vector<int>{GlobalHotKeyCopy, GlobalHotKeyCut, GlobalHotKeyPaste}));
}

namespace {
// A clipboard that cannot be watched: joining it throws.
class TUnwatchableClipboard : public TNullClipboardService {
public:
  // Throws instead of returning false, which drives the window's constructor into its error path.
  bool StartMonitoring() override { throw std::runtime_error("no clipboard"); }
};

// Holds the parts of a log row that the test compares; the defaulted operator== needs all three to
// match.
struct TLine {
  int Kind;
  int Code;
  QString Message;
  bool operator==(const TLine&) const = default;
};

// first is a RowCount() taken earlier, so the result holds just the rows added since then and is
// empty if there were none.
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

// Derives from the platform fixture directly, because each case has to choose its clipboard before
// a window exists and destroy the window itself.
class MainWindowLifeTest : public TPlatformTest {};

// A failed start-up is logged with kind 2 and code -1 but does not escape the constructor, and the
// window can still be destroyed with the normal closing line.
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
    // Has to be set before the window is created, since start-up is when the clipboard is joined.
    GetPlatform().Clipboard = c.Fails ? std::make_shared<TUnwatchableClipboard>() : std::make_shared<TNullClipboardService>();
    const int before = GetOperationLog().RowCount();
    auto window = std::make_unique<TfrmMainPavlon>();
    EXPECT_TRUE(Has(LinesFrom(before), c.Started));
    // Splits the log at this point, so that rows written during start-up cannot satisfy the checks
    // on the teardown.
    const int created = GetOperationLog().RowCount();
    window.reset();
    const std::vector<TLine> teardown = LinesFrom(created);
    EXPECT_TRUE(Has(teardown, ended));
    EXPECT_FALSE(Has(teardown, {2, -2, QStringLiteral("소멸화 중 에러가 발생하였습니다.")}));
    // Keeps the clipboard manager of this row from carrying over into the next, which runs with a
    // different clipboard.
    FreeClipboardManager();
  }
}

namespace {
// A stroke of key with the modifiers of shift (Ctrl, Shift, Alt bits as in
// a shift state), as SendKeyStroke sends it.
std::vector<TKeyEventRecord> StrokeOf(uint8_t key, TShiftState shift, uint32_t extended = 0) {
  // Modifiers go down as Ctrl, Shift, Alt and come up in reverse, after all three were lifted once
  // so that held keys cannot mix in. The extended flag is set on the key's own press and release,
  // not on the modifiers. With ssCtrl alone this gives the same seven events as Stroke.
  std::vector<TKeyEventRecord> events = {
      {VK_MENU, VK_MENU + 100, UP}, {VK_SHIFT, VK_SHIFT + 100, UP}, {VK_CONTROL, VK_CONTROL + 100, UP}};
  if (shift & ssCtrl) events.push_back(Down(VK_CONTROL));
  if (shift & ssShift) events.push_back(Down(VK_SHIFT));
  if (shift & ssAlt) events.push_back(Down(VK_MENU));
  events.push_back({key, uint8_t(key + 100), extended});
  events.push_back({key, uint8_t(key + 100), extended | UP});
  if (shift & ssAlt) events.push_back({VK_MENU, VK_MENU + 100, UP});
  if (shift & ssShift) events.push_back({VK_SHIFT, VK_SHIFT + 100, UP});
  if (shift & ssCtrl) events.push_back({VK_CONTROL, VK_CONTROL + 100, UP});
  return events;
}
// Takes the first list by value, so appending leaves the caller's copy unchanged.
std::vector<TKeyEventRecord> Then(std::vector<TKeyEventRecord> a, const std::vector<TKeyEventRecord>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The hotkey's own key, still held, goes up before everything else.
std::vector<TKeyEventRecord> Lifted(uint8_t hotKeyKey, const std::vector<TKeyEventRecord>& rest) {
  return Then({{hotKeyKey, uint8_t(hotKeyKey + 100), UP}}, rest);
}
}  // namespace

// The keys of the focused program, with the default global shortcuts
// (Ctrl+Shift+C copy, Ctrl+Shift+X cut, Ctrl+Shift+V show).
class ProgramKeysMainWindowTest : public MainWindowTest {
protected:
  void SetUp() override {
    // Has to come before the base SetUp, which sets up the platform and then builds the window on
    // it.
    Extra.Clipboard = Clipboard;
    MainWindowTest::SetUp();
    Clip = Window->fmeMainVST->AddClip(QString());
    ASSERT_NE(Clip, nullptr);
    Clip->ShortCuts = {0xC031, 0xC032, 0xC033};  // Ctrl+Alt+1, 2, 3
    QFile content(Clip->FileName);  // a paste types only once the clip is on the clipboard
    ASSERT_TRUE(content.open(QIODevice::WriteOnly));
    content.write(QByteArray::fromHex("0100"));
    // Drops whatever adding the clip may have sent, so that the tests see their own hotkeys only.
    Keys->Events.clear();
  }
  std::shared_ptr<TFakeClipboard> Clipboard = std::make_shared<TFakeClipboard>();
  // Points to the record that the window's list returned; the fixture does not delete it.
  TPvClipListRec* Clip = nullptr;
};

TEST_F(ProgramKeysMainWindowTest, EachActionSendsTheKeysOfTheFocusedProgram) {
  // auto deduces an initializer_list here, which converts to the vector that Then expects wherever
  // a row uses it.
  const auto ctrlShift = {Down(VK_CONTROL), Down(VK_SHIFT)};
  const auto ctrlAlt = {Down(VK_CONTROL), Down(VK_MENU)};
  const TWindowClass xfce{QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce4-terminal")};
  const TWindowClass xterm{QStringLiteral("xterm"), QStringLiteral("XTerm")};
  const TWindowClass editor{QStringLiteral("mousepad"), QStringLiteral("Mousepad")};
  const struct {
    const char* What;
    // In a row, Window is the class of the focused program; in the loop, the plain name Window is
    // the fixture's main window.
    TWindowClass Window;
    int Id;
    std::vector<TKeyEventRecord> Events;
    bool Capturing, Shown;
    int PrimaryCopies, PrimaryOffers;
  } cases[] = {
      {"copy in a terminal", xfce, GlobalHotKeyCopy, Lifted('C', Then(StrokeOf('C', ssCtrl | ssShift), ctrlShift)), true, false, 0, 0},
      {"cut in a terminal copies", xfce, GlobalHotKeyCut, Lifted('X', Then(StrokeOf('C', ssCtrl | ssShift), ctrlShift)), true, false, 0, 0},
      {"show key is the terminal's paste", xfce, GlobalHotKeyPaste, Lifted('V', Then(StrokeOf('V', ssCtrl | ssShift), ctrlShift)), false, false, 0, 0},
      {"clip copy in a terminal", xfce, MakeHotKeyId(0, 0), Lifted('1', Then(StrokeOf('C', ssCtrl | ssShift), ctrlAlt)), true, false, 0, 0},
      {"clip paste in a terminal", xfce, MakeHotKeyId(0, 2), Lifted('3', Then(StrokeOf('V', ssCtrl | ssShift), ctrlAlt)), false, false, 0, 0},
      // xterm copies on selection: no key at all, so no modifier goes down again.
      {"copy in xterm", xterm, GlobalHotKeyCopy, {}, true, false, 1, 0},
      {"clip cut in xterm", xterm, MakeHotKeyId(0, 1), {}, true, false, 1, 0},
      {"clip paste in xterm", xterm, MakeHotKeyId(0, 2), Lifted('3', Then(StrokeOf(0x2D, ssShift, IKeyInjector::ExtendedKey), ctrlAlt)), false, false, 0, 1},
      {"show in xterm", xterm, GlobalHotKeyPaste, {}, false, true, 0, 0},
      {"copy in an editor", editor, GlobalHotKeyCopy, Lifted('C', Then(StrokeOf('C', ssCtrl), ctrlShift)), true, false, 0, 0},
      {"show in an editor", editor, GlobalHotKeyPaste, {}, false, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The "show" rows leave the window visible, so it is hidden again before each case; otherwise
    // the next row's Shown check would see the old state.
    Window->hide();
    Keys->Events.clear();
    Clipboard->PrimaryCopies = Clipboard->PrimaryOffers = 0;
    // Set before the hotkey arrives, because the focused program decides the stroke. The same copy
    // hotkey sends Ctrl+Shift+C to xfce4-terminal and Ctrl+C to mousepad, and for xterm it sends
    // nothing and takes the primary selection instead.
    Focus->Window = c.Window;
    Window->WMHotKey(c.Id);
    EXPECT_EQ(Keys->Events, c.Events);
    EXPECT_EQ(Window->Capturing(), c.Capturing);
    EXPECT_EQ(Window->isVisible(), c.Shown);
    EXPECT_EQ(Clipboard->PrimaryCopies, c.PrimaryCopies);
    EXPECT_EQ(Clipboard->PrimaryOffers, c.PrimaryOffers);
  }
}

// A stroke equal to one of our own hotkeys is let past our grab: the
// hotkey layer is asked for every stroke, with its combination.
TEST_F(ProgramKeysMainWindowTest, EveryStrokeGoesPastOurOwnGrabOfIt) {
  Focus->Window = {QStringLiteral("kitty"), QStringLiteral("kitty")};
  // Leaves just the strokes of the three hotkeys below, recorded in the order they were sent.
  HotKeys->PassedThrough.clear();
  Window->WMHotKey(GlobalHotKeyCopy);
  Window->WMHotKey(GlobalHotKeyPaste);
  // With no window class known, the clip's paste falls back to plain Ctrl+V. That equals none of
  // the registered hotkeys, yet the hotkey layer is still told of it, as the third pair expects.
  Focus->Window = {};
  Window->WMHotKey(MakeHotKeyId(0, 2));
  EXPECT_EQ(HotKeys->PassedThrough, (std::vector<std::pair<uint32_t, uint32_t>>{
                                        {MOD_CONTROL | MOD_SHIFT, 'C'}, {MOD_CONTROL | MOD_SHIFT, 'V'}, {MOD_CONTROL, 'V'}}));
}
