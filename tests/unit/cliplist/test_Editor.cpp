/*
 * Drives the in-place editing of shortcut cells in the clip grid, from opening the editor to
 * storing, registering or refusing what was entered. A typical test adds clips, opens a cell with
 * Open, sets or types a combination and ends the edit with Leave or a key. It then compares the
 * clip's ShortCuts, the recorded hotkey calls, the message boxes, the log and clipdata.xml with
 * what is expected. The recordings only grow during a test, so a mark taken just before the step
 * under test separates its calls and log lines from earlier ones. The later tests replace the
 * message box or remove the clip or the frame in mid-edit, to check that nothing more is stored or
 * registered.
 */
#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <functional>
#include <utility>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTimer>

#include "cliplist/uVSTEditor.h"
#include "platform/toolkit/HotKey.h"
#include "tests/unit/cliplist/ClipListFixture.h"

namespace {

// A shortcut is one number: the key in the low byte, plus 0x2000 for Shift, 0x4000 for Ctrl and
// 0x8000 for Alt. So 0x6043 is 0x4000 + 0x2000 + 0x43, the letter C.
constexpr int F8 = 0x77;
constexpr int CtrlShiftC = 0x6043;
constexpr int Ctrl1 = 0x4031;
constexpr int Ctrl2 = 0x4032;

class EditorTest : public TClipListTest {
protected:
  // The frame must be visible before a test opens a cell, because a hidden grid opens no editor.
  void SetUp() override {
    TClipListTest::SetUp();
    Frame->resize(900, 400);
    Frame->show();
    Pump();
  }
  // Opens the editor of a cell the way the main window does.
  TPropertyEditLink* Open(int row, int column) {
    Frame->SetFocusedCell(row, column);
    Pump();  // the posted edit request
    Frame->BeginCellEdit(row);
    return Frame->vst->EditLink();
  }
  // Leaves the cell by moving the focus to the row's Number cell.
  void Leave(int row) {
    Frame->SetFocusedCell(row, 0);
    Pump();
  }
  // Returns a copy, so later calls do not change it. The mark must be an earlier size of
  // HotKeys->Calls, and the list must not have been cleared since.
  std::vector<THotKeyCall> CallsSince(size_t from) const {
    return std::vector<THotKeyCall>(HotKeys->Calls.begin() + static_cast<long>(from), HotKeys->Calls.end());
  }
};

TEST_F(EditorTest, EditingOpensOnlyOnShortcutCellsAndKeepsARunningEdit) {
  TextClip(QStringLiteral("a"), {0, 0, F8});
  TextClip(QStringLiteral("b"));
  for (int column : {0, 1}) {
    EXPECT_EQ(Open(0, column), nullptr) << "column " << column;
    EXPECT_FALSE(Frame->vst->IsEditing());
  }
  const int before = LogCount();
  TPropertyEditLink* link = Open(0, 4);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Node(), Frame->Row(0));
  EXPECT_EQ(link->Column(), 4);
  ASSERT_NE(link->Editor(), nullptr);
  EXPECT_TRUE(link->Editor()->isVisible());
  EXPECT_EQ(link->Editor()->InvalidKeys, 0u);
  EXPECT_EQ(link->Editor()->HotKey(), F8);
  std::vector<QString> info;
  // Opening the cell must log exactly one line of this kind, naming the shortcut the cell held at
  // that moment.
  for (int i = before; i < LogCount(); ++i)
    if (GetOperationLog().Row(i).Kind == 6) info.push_back(GetOperationLog().Row(i).Message);
  EXPECT_EQ(info, std::vector<QString>{QStringLiteral("Prepare : ") + ShortCutToText(F8)});

  // The editor lies over the cell: one pixel in, as wide as the column, centred.
  const QRect cell = Frame->vst->visualRect(Frame->Model()->index(0, 4));
  const QHeaderView* header = Frame->vst->horizontalHeader();
  const QRect bounds = link->GetBounds();
  EXPECT_EQ(bounds.left(), cell.left() + 1);
  // The left edge moves in by one pixel but the right edge stays on the column's edge. With a
  // column from 300 to 400 the editor starts at 301 and is 99 wide.
  EXPECT_EQ(bounds.left() + bounds.width(), header->sectionViewportPosition(4) + header->sectionSize(4));
  // The halves are integer divisions, so the expected value has to divide in the same order. A
  // cell at top 20, 30 high, with an editor 20 high gives 20 + 15 - 10 + 1 = 26.
  EXPECT_EQ(bounds.top(), cell.top() + cell.height() / 2 - bounds.height() / 2 + 1);

  // Combinations that are menu mnemonics or shortcuts elsewhere go to the editor.
  for (auto [key, modifiers] : {std::pair{Qt::Key_F, Qt::AltModifier}, std::pair{Qt::Key_Escape, Qt::NoModifier},
                                std::pair{Qt::Key_V, Qt::ControlModifier}}) {
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
    // A new event counts as accepted, so it is ignored first; otherwise the check below would pass
    // even if the editor did nothing. Accepting the override makes Qt deliver the combination as a
    // key press instead of triggering a shortcut.
    override.ignore();
    QCoreApplication::sendEvent(link->Editor(), &override);
    EXPECT_TRUE(override.isAccepted()) << key;
  }

  // Asks for row 1 while row 0 is still being edited, without moving the focus, so the same link
  // must come back.
  Frame->BeginCellEdit(1);
  EXPECT_EQ(Frame->vst->EditLink(), link) << "a running edit is kept";
  Leave(0);
  EXPECT_FALSE(Frame->vst->IsEditing());

  Frame->hide();
  EXPECT_EQ(Open(1, 4), nullptr) << "a hidden grid opens no editor";
}

// One edit of the Paste cell: the state before it, the value entered and what must be found after
// leaving. Stored and Registered are separate because a cleared cell stores 0 and makes no
// register call at all.
struct TApplyCase {
  const char* Name;
  std::array<int32_t, 3> Former;  // the edited clip (row 1); the Paste cell is edited
  std::array<int32_t, 3> Other;   // the clip of row 2
  int Entered;
  int32_t Stored;
  int Registered;      // value registered for the cell afterwards, 0 for none
  QString BoxStart;    // the first box's text starts with this; empty for no box
};
// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const TApplyCase& c, std::ostream* os) { *os << c.Name; }

// Two outcomes come with a box. A refused key puts the former value back: F8 with Ctrl+Shift+C
// entered ends as F8, registered again. A duplicate empties the cell: F8 with Ctrl+2 entered,
// which the second clip holds, ends as 0. The number in the duplicate message is the row index
// plus one, so a clip that clashes with itself in row 0 is reported as number 1.
const TApplyCase kApplyCases[] = {
    {"leaving without a key keeps the value and registers it again", {0, 0, F8}, {}, F8, F8, F8, {}},
    {"a plain key without modifiers is taken", {0, 0, 0}, {}, F8, F8, F8, {}},
    {"Ctrl+Shift+C is refused and the former shortcut works again", {0, 0, F8}, {}, CtrlShiftC, F8, F8,
     QStringLiteral("타 에디터와 충돌로")},
    {"the clip's own other shortcut clears the cell", {Ctrl1, 0, F8}, {}, Ctrl1, 0, 0,
     QStringLiteral("이미 번호 1에서 등록된 핫키 입니다.")},
    {"another clip's shortcut clears the cell", {0, 0, F8}, {0, Ctrl2, 0}, Ctrl2, 0, 0,
     QStringLiteral("이미 번호 2에서 등록된 핫키 입니다.")},
    {"clearing the cell stores 0 and registers nothing", {0, 0, F8}, {}, 0, 0, 0, {}},
    {"Enter alone is refused and the former shortcut works again", {0, 0, F8}, {}, 0x0D, F8, F8,
     QStringLiteral("Ctrl 또는 Alt 없이")},
    {"Shift with a letter is refused", {0, 0, F8}, {}, 0x2041, F8, F8, QStringLiteral("Ctrl 또는 Alt 없이")},
    {"a refused key on an empty cell leaves it empty", {0, 0, 0}, {}, 0x20, 0, 0, QStringLiteral("Ctrl 또는 Alt 없이")},
    {"Ctrl with Enter is taken", {0, 0, F8}, {}, 0x400D, 0x400D, 0x400D, {}},
    {"Shift with a function key is taken", {0, 0, 0}, {}, 0x2077, 0x2077, 0x2077, {}},
};

// EditorTest is not a parameterized fixture, so the parameter interface is added beside it.
class ApplyEditTest : public EditorTest, public ::testing::WithParamInterface<TApplyCase> {};

TEST_P(ApplyEditTest, StoresRegistersAndWrites) {
  const TApplyCase& c = GetParam();
  GetXMLManager()->LoadXML();
  TPvClipListRec* clip = TextClip(QStringLiteral("edited"), c.Former);
  TextClip(QStringLiteral("other"), c.Other);
  GetXMLManager()->WriteClip(*clip);
  // Row 0, action 2: the hotkey id that belongs to the cell in column 4.
  const int cellId = MakeHotKeyId(0, 2);

  size_t mark = HotKeys->Calls.size();
  TPropertyEditLink* link = Open(0, 4);
  ASSERT_NE(link, nullptr) << c.Name;
  const auto prepared = CallsSince(mark);
  // Opening a cell takes its own hotkey out of service, so that pressing it reaches the editor. An
  // empty cell has nothing to unregister, and its calls are not checked.
  if (c.Former[2] > 0) {
    ASSERT_EQ(prepared.size(), 1u) << c.Name;
    EXPECT_EQ(prepared[0].What, THotKeyCall::Unregister);
    EXPECT_EQ(prepared[0].Id, cellId);
  }
  link->Editor()->SetHotKey(static_cast<TShortCut>(c.Entered));
  // Marked again after opening, so that the unregister call made there is not counted as part of
  // leaving.
  mark = HotKeys->Calls.size();
  const int logMark = LogCount();
  Leave(0);

  EXPECT_FALSE(Frame->vst->IsEditing()) << c.Name;
  EXPECT_EQ(clip->ShortCuts[2], c.Stored) << c.Name;
  EXPECT_EQ(clip->ShortCuts[0], c.Former[0]) << "other actions stay: " << c.Name;
  const auto after = CallsSince(mark);
  // Exactly one register call, even when the value did not change, because opening the cell had
  // unregistered it.
  if (c.Registered) {
    ASSERT_EQ(after.size(), 1u) << c.Name;
    EXPECT_EQ(after[0].What, THotKeyCall::Register);
    EXPECT_EQ(after[0].Id, cellId);
    // Only the key byte is compared; Ctrl with Enter, 0x400D, must arrive as key 0x0D.
    EXPECT_EQ(after[0].Key, static_cast<uint32_t>(c.Registered & 0xFF)) << c.Name;
  } else {
    EXPECT_TRUE(after.empty()) << c.Name;
  }
  if (c.BoxStart.isEmpty()) {
    EXPECT_TRUE(Boxes->Boxes.empty()) << c.Name;
  } else {
    ASSERT_FALSE(Boxes->Boxes.empty()) << c.Name;
    EXPECT_EQ(Boxes->Boxes[0].Caption, QStringLiteral("오류"));
    EXPECT_TRUE(Boxes->Boxes[0].Text.startsWith(c.BoxStart)) << c.Name;
  }
  const auto log = LogSince(logMark);
  // A refusal keeps the former value and writes no success line; a duplicate clears the cell.
  const bool refused = !c.BoxStart.isEmpty() && c.Stored == c.Former[2];
  EXPECT_EQ(!log.empty() && log.back() == QStringLiteral("핫키 등록을 정상적으로 등록하였습니다."), !refused) << c.Name;
  EXPECT_EQ(Frame->Model()->data(Frame->Model()->index(0, 4), Qt::DisplayRole).toString(),
            ShortCutToText(static_cast<TShortCut>(c.Stored)));

  QFile f(DataFolder() + QStringLiteral("clipdata.xml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The file holds the value in decimal, so F8, 0x77, is looked for as 119.
  EXPECT_TRUE(f.readAll().contains(QStringLiteral("ShortCutPaste=\"%1\"").arg(c.Stored).toUtf8())) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyEditTest, ::testing::ValuesIn(kApplyCases), TCaseName());

// Enter and Escape in the cell end the edit and store the combination
// recorded before them (nothing recorded: the former value); Backspace and
// Delete clear the cell. None of them is ever stored as a key, and none
// brings a box.
TEST_F(EditorTest, EnterAndEscapeEndTheEditAndStoreWhatWasRecorded) {
  constexpr int CtrlAlt3 = 0xC033;
  const struct {
    const char* Name;
    int32_t Former;
    int Recorded;  // typed with Ctrl+Alt first; 0: nothing
    int EndKey;
    int32_t Stored;
    bool StillEditing;  // Backspace and Delete stay in the cell
  } cases[] = {
      {"Enter stores the combination", F8, Qt::Key_3, Qt::Key_Return, CtrlAlt3, false},
      {"Escape stores the combination too", 0, Qt::Key_4, Qt::Key_Escape, 0xC034, false},
      {"Enter with nothing typed keeps the value", F8, 0, Qt::Key_Return, F8, false},
      {"Escape with nothing typed keeps the value", F8, 0, Qt::Key_Escape, F8, false},
      {"Backspace clears", CtrlAlt3, 0, Qt::Key_Backspace, 0, true},
      {"Delete clears", CtrlAlt3, 0, Qt::Key_Delete, 0, true},
  };
  GetXMLManager()->LoadXML();
  TPvClipListRec* clip = TextClip(QStringLiteral("edited"));
  // Sends press and release straight to the widget, so the keys go through its own handling,
  // unlike SetHotKey in the other tests.
  const auto send = [](QWidget* to, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(to, &release);
  };
  // Keyboard focus needs an active window; without this the hasFocus check below could not hold.
  QApplication::setActiveWindow(Frame.get());
  for (const auto& c : cases) {
    // One clip serves each case, so the former value is written directly over what the previous
    // case left.
    clip->ShortCuts[2] = c.Former;
    TPropertyEditLink* link = Open(0, 4);
    ASSERT_NE(link, nullptr) << c.Name;
    Pump();
    QWidget* editor = link->Editor();
    // Taken after opening, so the count below covers only what ending the edit does.
    const size_t mark = HotKeys->Calls.size();
    if (c.Recorded) send(editor, c.Recorded, Qt::ControlModifier | Qt::AltModifier);
    send(editor, c.EndKey, {});
    Pump();
    // After Backspace or Delete the empty value is not applied until the focus leaves the cell, so
    // the test leaves it itself.
    if (c.StillEditing) {
      EXPECT_TRUE(Frame->vst->IsEditing()) << c.Name;
      Leave(0);
    }
    EXPECT_FALSE(Frame->vst->IsEditing()) << c.Name;
    EXPECT_EQ(clip->ShortCuts[2], c.Stored) << c.Name;
    EXPECT_TRUE(Boxes->Boxes.empty()) << c.Name;
    const auto calls = CallsSince(mark);
    // A kept value is registered again just like a new one, hence one call for any value but 0.
    // Clearing makes none.
    ASSERT_EQ(calls.size(), c.Stored ? 1u : 0u) << c.Name;
    if (c.Stored) {
      EXPECT_EQ(calls[0].What, THotKeyCall::Register) << c.Name;
    }
    if (!c.StillEditing) {
      EXPECT_TRUE(Frame->vst->hasFocus()) << c.Name << ": the grid has the focus again";
    }
    EXPECT_EQ(Frame->Model()->data(Frame->Model()->index(0, 4), Qt::DisplayRole).toString(),
              ShortCutToText(static_cast<TShortCut>(c.Stored)))
        << c.Name;
  }
  QFile f(DataFolder() + QStringLiteral("clipdata.xml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The last case ends with 0, so the file must show the cleared value and not the combination
  // from before it.
  EXPECT_TRUE(f.readAll().contains("ShortCutPaste=\"0\"")) << "the last edit was written";
}

// Pressing another clip's shortcut in a cell must reach the cell: the
// hotkeys are suspended while it records, and back before any refusal box.
class TSuspensionBox : public IMessageBox {
public:
  // Holds a reference, so the recorder must outlive the box.
  explicit TSuspensionBox(TRecordingHotKeys& hotKeys) : FHotKeys(hotKeys) {}
  // Reads the suspension state at the moment the box is shown; asking after the edit would find
  // the hotkeys back in either case.
  void Show(const QString&, const QString& text, TIcon) override { Shown.push_back({text, FHotKeys.Suspended()}); }
  std::vector<std::pair<QString, bool>> Shown;  // text, suspended while shown

private:
  TRecordingHotKeys& FHotKeys;
};

TEST_F(EditorTest, ACellRecordsWithTheHotKeysSuspendedAndGivesThemBackBeforeABox) {
  auto box = std::make_shared<TSuspensionBox>(*HotKeys);
  // Copies the current platform and swaps only the message box, so the hotkey recorder stays in
  // use.
  TPlatform platform = GetPlatform();
  platform.MessageBox = box;
  SetPlatform(platform);
  // The suspension follows the focus of the cell, and the cell gets the focus only in an active
  // window.
  QApplication::setActiveWindow(Frame.get());
  GetXMLManager()->LoadXML();
  TextClip(QStringLiteral("first"), {0, 0, Ctrl1});
  TextClip(QStringLiteral("second"), {0, 0, F8});
  // The two values take different paths to a box: Ctrl+1 belongs to the first clip and clears the
  // cell, while Enter alone is refused and keeps F8.
  for (int entered : {Ctrl1, 0x0D}) {  // a duplicate; a typing key
    SCOPED_TRACE(entered);
    box->Shown.clear();
    HotKeys->Suspensions.clear();
    TPropertyEditLink* link = Open(1, 4);
    ASSERT_NE(link, nullptr);
    Pump();
    EXPECT_TRUE(HotKeys->Suspended()) << "the cell has the focus and records";
    link->Editor()->SetHotKey(static_cast<TShortCut>(entered));
    Leave(1);
    ASSERT_EQ(box->Shown.size(), 1u);
    EXPECT_FALSE(box->Shown[0].second) << "the box came while the hotkeys were still suspended";
    Pump();
    // One suspension and one release for the whole edit: neither the box nor the pump afterwards
    // may toggle the hotkeys again.
    EXPECT_EQ(HotKeys->Suspensions, (std::vector<bool>{true, false}));
    // The duplicate emptied the cell; the next pass must start from F8 again.
    Frame->Row(1)->Entry.ShortCuts[2] = F8;
  }
}

TEST_F(EditorTest, DeletingTheEditedClipEndsTheEditWithoutStoringAnything) {
  TextClip(QStringLiteral("a"));
  TPvClipListRec* edited = TextClip(QStringLiteral("b"), {0, 0, F8});
  // Column 3 is ShortCuts[1], which is empty here, so storing the entered key would show up as a
  // register call for a cell that had none.
  TPropertyEditLink* link = Open(1, 3);
  ASSERT_NE(link, nullptr);
  link->Editor()->SetHotKey(F8 + 1);
  const size_t mark = HotKeys->Calls.size();
  const int logMark = LogCount();
  Frame->DeleteClip(Frame->RowOf(edited), true);
  Pump();
  EXPECT_FALSE(Frame->vst->IsEditing());
  EXPECT_EQ(Frame->RowCount(), 1);
  // Removing the clip may unregister its hotkeys, but a register call would mean the abandoned
  // edit was applied.
  for (const auto& call : CallsSince(mark)) EXPECT_EQ(call.What, THotKeyCall::Unregister);
  for (const QString& line : LogSince(logMark)) EXPECT_NE(line, QStringLiteral("핫키 등록을 정상적으로 등록하였습니다."));
}

// An error box runs an event loop; what it runs may delete the clip whose
// cell is being left.
class TDeletingBox : public IMessageBox {
public:
  // Runs at most once, inside the first box that is shown.
  std::function<void()> WhileOpen;
  int Shown = 0;
  // Runs its own event loop, as a modal box does, and what it was given inside it.
  void Show(const QString&, const QString&, TIcon) override {
    ++Shown;
    QEventLoop loop;
    // The member is emptied before the call, so a second box cannot run the action again on a row
    // that is already gone. With the loop as the timer's context, the callback cannot fire after
    // the loop is destroyed.
    QTimer::singleShot(0, &loop, [this] {
      if (WhileOpen) std::exchange(WhileOpen, nullptr)();
    });
    // Leaves time for the action at 0 ms to run before the box closes.
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
};

TEST_F(EditorTest, AClipDeletedWhileARefusalBoxIsOpenTakesNothingMore) {
  struct TCase {
    const char* Name;
    int Entered;
  } const cases[] = {{"Ctrl+C/X/V refusal", CtrlShiftC}, {"duplicate refusal", Ctrl1}};
  // Both boxes come up in the middle of applying an edit, at different points: one for a forbidden
  // combination, one for a shortcut the other clip holds. After either, the code must not touch
  // the clip again.
  for (const TCase& c : cases) {
    GetXMLManager()->LoadXML();
    GetXMLManager()->WriteClip(*TextClip(QStringLiteral("other"), {Ctrl1, 0, 0}));
    TPvClipListRec* edited = TextClip(QStringLiteral("edited"), {0, 0, F8});
    GetXMLManager()->WriteClip(*edited);
    auto box = std::make_shared<TDeletingBox>();
    TPlatform platform = GetPlatform();
    platform.MessageBox = box;
    SetPlatform(platform);
    TClipRow* row = Frame->RowOf(edited);
    // The row pointer is good for one deletion only, which holds because the box drops its action
    // after running it.
    box->WhileOpen = [this, row] { Frame->DeleteClip(row, true); };

    TPropertyEditLink* link = Open(1, 4);
    ASSERT_NE(link, nullptr) << c.Name;
    link->Editor()->SetHotKey(static_cast<TShortCut>(c.Entered));
    const size_t mark = HotKeys->Calls.size();
    const int logMark = LogCount();
    Leave(1);

    // The box must open exactly once; with none, the deletion would not have run and the checks
    // below would mean nothing.
    EXPECT_EQ(box->Shown, 1) << c.Name;
    EXPECT_EQ(Frame->RowCount(), 1) << c.Name;
    for (const auto& call : CallsSince(mark)) EXPECT_EQ(call.What, THotKeyCall::Unregister) << c.Name;
    for (const QString& line : LogSince(logMark))
      EXPECT_NE(line, QStringLiteral("핫키 등록을 정상적으로 등록하였습니다.")) << c.Name;
    QFile f(DataFolder() + QStringLiteral("clipdata.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.Name;
    const QByteArray xml = f.readAll();
    // Writing the edited clip after its deletion would bring its entry back and make this two.
    EXPECT_EQ(xml.count("<data "), 1) << c.Name << ": only the other clip stays stored";

    // Empties the list for the next case, which expects its edited clip in row 1 and a single row
    // after the deletion.
    Frame->DeleteSelectedClips();
    Frame->popSelectAllClick();
    Frame->DeleteSelectedClips();
  }
}

TEST_F(EditorTest, ReleasingTheFrameWhileEditingStoresNothing) {
  TextClip(QStringLiteral("a"), {0, 0, F8});
  TPropertyEditLink* link = Open(0, 2);
  ASSERT_NE(link, nullptr);
  link->Editor()->SetHotKey(F8 + 1);
  const size_t mark = HotKeys->Calls.size();
  // Destroys the grid together with the open editor, so link must not be used from here on. The
  // pump then runs whatever was still posted.
  Frame.reset();
  Pump();
  for (const auto& call : CallsSince(mark)) EXPECT_EQ(call.What, THotKeyCall::Unregister);
}

TEST(PropertyEditLink, PrepareRefusesColumnsWithoutShortcuts) {
  TPvClipListRec entry;
  TClipRow row(entry);
  TPropertyEditLink link;
  // The values next to the valid range of 2 to 4 on both sides, and -1 for no column. The refusal
  // comes before the tree is needed, so a null tree will do.
  for (int column : {-1, 0, 1, 5}) {
    EXPECT_FALSE(link.PrepareEdit(nullptr, &row, column)) << column;
    EXPECT_EQ(link.Editor(), nullptr);
  }
  // With no editor prepared, beginning still succeeds and the bounds are an empty rectangle, so
  // neither call needs an editor.
  EXPECT_TRUE(link.BeginEdit());
  EXPECT_EQ(link.GetBounds(), QRect());
}

}  // namespace
