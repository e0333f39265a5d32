/*
 * Drives the clip grid by direct calls, synthetic key and mouse events and menu triggers, then
 * checks the selection, the clip count, the paste timer, the log and the message boxes. GridTest
 * holds the shared helpers and replaces the frame's edit hook by a recorder, so a request to edit
 * a shortcut cell shows up as a row in Posted. Two parameterised fixtures build on it for the keys
 * and for the focus columns. Tests that click or compare pixels call Show first, because cell
 * rectangles need a laid-out grid, and the paste tests keep the event loop turning so that timers
 * can fire.
 */
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>

#include "cliplist/FitBlend.h"
#include "tests/unit/cliplist/ClipListFixture.h"

namespace {

class GridTest : public TClipListTest {
protected:
  // The hook is set after the base set-up, which has to create the frame first.
  void SetUp() override {
    TClipListTest::SetUp();
    Frame->OnBeginCellEdit = [this](int row) { Posted.push_back(row); };
  }
  // The fixed size gives each run the same layout; Pump lets the show and layout events through
  // before a rectangle is asked for.
  void Show() {
    Frame->resize(900, 400);
    Frame->show();
    Pump();
  }
  // Goes straight to the grid, so the test does not depend on the window having the focus. The
  // event carries no text.
  void Key(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(Frame->vst, &press);
  }
  // Presses and releases in the middle of a cell. Both events go to the viewport, because that is
  // where an item view takes its mouse input and what visualRect is measured against. The release
  // names the left button but reports no button as held.
  void Click(int row, int column) {
    const QPoint at = Frame->vst->visualRect(Frame->Model()->index(row, column)).center();
    const QPointF global = Frame->vst->viewport()->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Frame->vst->viewport(), &press);
    QCoreApplication::sendEvent(Frame->vst->viewport(), &release);
  }
  // Tests the condition before each round of events, so one that holds already returns at once.
  // Events are handled in slices of at most about 10 ms, and after more than ms milliseconds the
  // answer is false instead of a hang.
  template <typename F>
  bool WaitFor(F condition, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
      if (t.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  std::vector<int> Posted;
};

struct TKeyCase {
  const char* Name;
  int Key;
  // What vstKeyDown must return: false leaves the key to the grid's own handling.
  bool Handled;
  int Hides;
  // Out of the three clips the test starts with, two of them selected.
  int RowsLeft;
};
void PrintTo(const TKeyCase& c, std::ostream* os) { *os << c.Name; }

const TKeyCase kKeyCases[] = {
    {"Escape hides the window and keeps the clips", Qt::Key_Escape, true, 1, 3},
    {"Delete deletes the selected clips", Qt::Key_Delete, true, 0, 1},
    {"Enter pastes (nothing to paste here)", Qt::Key_Return, true, 0, 3},
    {"keypad Enter too", Qt::Key_Enter, true, 0, 3},
    {"other keys keep the grid's own handling", Qt::Key_A, false, 0, 3},
};

// GridTest is a Test already, so the parameter comes in through WithParamInterface; TestWithParam
// would add a second Test base.
class GridKeyTest : public GridTest, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(GridKeyTest, KeysOfTheGrid) {
  const TKeyCase& c = GetParam();
  for (int i = 0; i < 3; ++i) TextClip(QStringLiteral("c%1").arg(i));
  // The last captured clip is selected already. Adding row 0 without clearing gives a selection
  // with a gap, rows 0 and 2, so Delete must leave exactly the one between them.
  Frame->Selection()->select(Frame->Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_EQ(Frame->Selection()->selectedRows().size(), 2);
  EXPECT_EQ(Frame->vstKeyDown(c.Key), c.Handled) << c.Name;
  EXPECT_EQ(Hides, c.Hides) << c.Name;
  EXPECT_EQ(Frame->RowCount(), c.RowsLeft) << c.Name;
  EXPECT_FALSE(Frame->tmrPaste->isActive()) << "a clip that cannot be restored pastes nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, GridKeyTest, ::testing::ValuesIn(kKeyCases), TCaseName());

TEST_F(GridTest, KeysReachTheFrameThroughTheGrid) {
  TextClip(QStringLiteral("a"));
  Key(Qt::Key_Escape);
  EXPECT_EQ(Hides, 1);
  // Escape has hidden the window but left the selection alone, so Delete still finds the clip.
  Key(Qt::Key_Delete);
  EXPECT_EQ(Frame->RowCount(), 0);
}

TEST_F(GridTest, DoubleClickWithoutSelectionPastesNothing) {
  TextClip(QStringLiteral("a"));
  Frame->Selection()->clearSelection();
  EXPECT_FALSE(Frame->RestoreSelectedClip());
  Frame->vstDblClick();
  EXPECT_FALSE(Frame->tmrPaste->isActive());
  EXPECT_EQ(Frame->tmrPaste->interval(), 100);
}

TEST_F(GridTest, PasteTimerHandsTheFocusBackThenTypesCtrlVOnce) {
  // Started directly, without a clip: the test is about what happens after a paste was decided on.
  Frame->tmrPaste->start();
  ASSERT_TRUE(WaitFor([&] { return Hides > 0; }));
  EXPECT_FALSE(Frame->tmrPaste->isActive()) << "the timer is a one-shot";
  EXPECT_TRUE(Keys->Events.empty()) << "the keys wait until the window is out of the way";
  ASSERT_TRUE(WaitFor([&] { return !Keys->Events.empty(); }));
  // Gives a second round of keys the chance to arrive, without which the counts below would prove
  // little.
  Pump();
  // Counts presses only, as the release of the same key is recorded with the KeyUp flag.
  const auto v = std::count_if(Keys->Events.begin(), Keys->Events.end(),
                               [](const TKeyEventRecord& e) { return e.Key == 0x56 && !(e.Flags & IKeyInjector::KeyUp); });
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Hides, 1);
}

// The paste of a double click types what the program that gets the focus
// back pastes with.
TEST_F(GridTest, PasteTimerTypesThePasteKeyOfTheFocusedProgram) {
  // The window class decides the keys. An ordinary program gets 0x11 and 0x56, the terminal has
  // 0x10 pressed between those two, and xterm gets another pair altogether.
  const struct {
    TWindowClass Window;
    std::vector<uint8_t> Downs;  // keys pressed, in order
  } cases[] = {
      {{QStringLiteral("mousepad"), QStringLiteral("Mousepad")}, {0x11, 0x56}},
      {{QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce4-terminal")}, {0x11, 0x10, 0x56}},
      {{QStringLiteral("xterm"), QStringLiteral("XTerm")}, {0x10, 0x2D}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Window.Instance.toStdString());
    // Set before the timer starts, so that the fake already names this program when the keys are
    // chosen.
    Focus->Window = c.Window;
    Keys->Events.clear();
    Frame->tmrPaste->start();
    // Returns at the first recorded event; the Pump after it lets the rest of the sequence come in
    // before it is compared.
    ASSERT_TRUE(WaitFor([&] { return !Keys->Events.empty(); }));
    Pump();
    std::vector<uint8_t> downs;
    for (const TKeyEventRecord& e : Keys->Events)
      if (!(e.Flags & IKeyInjector::KeyUp)) downs.push_back(e.Key);
    EXPECT_EQ(downs, c.Downs);
  }
}

TEST_F(GridTest, PopupMenuCommands) {
  // Switched on before the deletion, which is to be taken back further down.
  Frame->History()->SetUndoable(true);
  for (int i = 0; i < 3; ++i) TextClip(QStringLiteral("c%1").arg(i));
  const QList<QAction*> items = Frame->popMenu->actions();
  // Compares the whole list, so an entry added, dropped or moved in the menu fails here.
  ASSERT_EQ(items, (QList<QAction*>{Frame->popAccept, Frame->popAcceptPlain, Frame->popDelete, Frame->popUndoDelete,
                                    Frame->popSelectAll}));
  EXPECT_EQ(Frame->popAccept->text(), QStringLiteral("Accept"));
  EXPECT_EQ(Frame->popUndoDelete->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  Frame->popSelectAll->trigger();
  EXPECT_EQ(Frame->Selection()->selectedRows().size(), 3);
  Frame->popAccept->trigger();
  EXPECT_EQ(Frame->RowCount(), 3);
  EXPECT_FALSE(Frame->tmrPaste->isActive()) << "Accept never pastes";
  Frame->popDelete->trigger();
  EXPECT_EQ(Frame->RowCount(), 0);
  EXPECT_TRUE(Boxes->Boxes.empty()) << "a few clips go without a question";
  Frame->popUndoDelete->trigger();
  // An ASSERT, because the next line reads row 0. One undo brings back all three clips of the
  // deletion, in their old order.
  ASSERT_EQ(Frame->RowCount(), 3);
  EXPECT_EQ(Frame->Row(0)->Entry.Content, QStringLiteral("c0"));
  EXPECT_EQ(Frame->Selection()->selectedRows().size(), 3) << "the clips back are selected";
  Frame->popUndoDelete->trigger();
  EXPECT_EQ(Frame->RowCount(), 3) << "nothing more to undo";
}

// Deleting more than a hundred clips at once asks first; No deletes nothing.
TEST_F(GridTest, DeletingManyClipsAsksFirst) {
  // One clip over the limit. The limit is 100, which is why the question has to name 101.
  for (int i = 0; i < TfmeMainVST::kDeleteWithoutAsking + 1; ++i) TextClip(QStringLiteral("c%1").arg(i));
  // No comes first: it leaves all 101 clips in place for the round that answers Yes.
  for (bool yes : {false, true}) {
    Boxes->Boxes.clear();
    Boxes->Answer = yes;
    Frame->popSelectAll->trigger();
    Frame->popDelete->trigger();
    // Stops here if no box came up, since the lines below read the first one.
    ASSERT_EQ(Boxes->Boxes.size(), 1u);
    EXPECT_EQ(Boxes->Boxes[0].Icon, IMessageBox::TIcon::Question);
    EXPECT_TRUE(Boxes->Boxes[0].Text.contains(QStringLiteral("101"))) << Boxes->Boxes[0].Text.toStdString();
    EXPECT_EQ(Frame->RowCount(), yes ? 0 : 101);
  }
  // A hundred go without asking.
  for (int i = 0; i < TfmeMainVST::kDeleteWithoutAsking; ++i) TextClip(QStringLiteral("d%1").arg(i));
  Boxes->Boxes.clear();
  Frame->popSelectAll->trigger();
  Frame->popDelete->trigger();
  EXPECT_TRUE(Boxes->Boxes.empty());
  EXPECT_EQ(Frame->RowCount(), 0);
}

struct TFocusCase {
  int Column;
  bool Posts;
};
void PrintTo(const TFocusCase& c, std::ostream* os) { *os << "column " << c.Column; }

class GridFocusTest : public GridTest, public ::testing::WithParamInterface<TFocusCase> {};

TEST_P(GridFocusTest, FocusOnAShortcutCellAsksForAnEdit) {
  const TFocusCase& c = GetParam();
  TextClip(QStringLiteral("a"));
  TextClip(QStringLiteral("b"));
  // The captures above may have moved the focus; whatever they recorded must not count.
  Posted.clear();
  Frame->SetFocusedCell(0, c.Column);
  // Columns 2 to 4 hold the shortcuts, so setting the focus there asks once for an edit of row 0,
  // and columns 0 and 1 ask for nothing.
  EXPECT_EQ(Posted, c.Posts ? std::vector<int>{0} : std::vector<int>{}) << "column " << c.Column;
  Posted.clear();
  // Moves the focus to the second clip as a capture would. In a shortcut column this looks like
  // the move above, but no editor may open under a user who did not ask for one.
  Frame->RefreshClip(&Frame->Row(1)->Entry, false);
  EXPECT_TRUE(Posted.empty()) << "a focus moved to a captured clip starts no edit";
  EXPECT_EQ(Frame->FocusedColumn(), c.Column) << "the focused column stays";
  Frame->DeleteClip(Frame->Row(0), true);
  EXPECT_TRUE(Posted.empty()) << "a focus moved by a deletion starts no edit";
}

INSTANTIATE_TEST_SUITE_P(Cases, GridFocusTest,
                         ::testing::Values(TFocusCase{0, false}, TFocusCase{1, false}, TFocusCase{2, true},
                                           TFocusCase{3, true}, TFocusCase{4, true}),
                         [](const ::testing::TestParamInfo<TFocusCase>& info) { return "column" + std::to_string(info.param.Column); });

TEST_F(GridTest, ClickingAShortcutCellAsksForAnEditAndOthersDoNot) {
  for (int i = 0; i < 3; ++i) TextClip(QStringLiteral("c%1").arg(i));
  Show();
  Posted.clear();
  Click(1, 0);
  Click(2, 1);
  EXPECT_TRUE(Posted.empty());
  // The focus comes from another cell here, so focus change and click may each ask. The test
  // therefore fixes the row of the requests and not their number.
  Click(1, 4);
  ASSERT_FALSE(Posted.empty());
  for (int row : Posted) EXPECT_EQ(row, 1);
  // Dragging across rows selects nothing more.
  const QPoint from = Frame->vst->visualRect(Frame->Model()->index(0, 1)).center();
  const QPoint to = Frame->vst->visualRect(Frame->Model()->index(2, 1)).center();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // A move with the left button held, from row 0 to row 2. Extended selection would normally take
  // in all three rows, but only the pressed one may end up selected.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  for (QMouseEvent* e : {&press, &move, &release}) QCoreApplication::sendEvent(Frame->vst->viewport(), e);
  EXPECT_EQ(Frame->Selection()->selectedRows().size(), 1);
  EXPECT_TRUE(Frame->IsSelected(Frame->Row(0)));
  Frame->SetFocusedCell(1, 4);
  Pump();

  // Clicking the cell that already has the focus asks again.
  Posted.clear();
  // The focus does not change this time, so the request has to come from the click itself, and
  // exactly once.
  Click(1, 4);
  EXPECT_EQ(Posted, std::vector<int>{1});
}

TEST_F(GridTest, GridSettings) {
  // The sections can be dragged to other places, but sizes and resize modes are asked for by
  // logical index, so these numbers hold for the column and not for its place.
  const QHeaderView* h = Frame->vst->horizontalHeader();
  EXPECT_EQ(h->sectionSize(0), 50);
  EXPECT_EQ(h->sectionResizeMode(0), QHeaderView::Fixed);
  EXPECT_EQ(h->sectionResizeMode(1), QHeaderView::Stretch);
  for (int c = 2; c <= 4; ++c) EXPECT_EQ(h->sectionSize(c), 150);
  EXPECT_TRUE(h->sectionsMovable());
  EXPECT_EQ(h->height(), 17);
  EXPECT_EQ(Frame->vst->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(Frame->vst->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(Frame->vst->showGrid());
  EXPECT_EQ(Frame->vst->verticalHeader()->defaultSectionSize(), 22);
}

TEST_F(GridTest, DuplicateCheckNamesTheRowNumberNotTheClipIndex) {
  TextClip(QStringLiteral("row 1"), {0, 0, 0});
  TPvClipListRec* dropped = TextClip(QStringLiteral("dropped"));
  TextClip(QStringLiteral("row 2"), {0x4031, 0, 0});
  TextClip(QStringLiteral("row 3"), {0, 0, 0x4032});
  // Leaves a gap: the row at position 2 keeps ClipIndex 3, while its number in the list is
  // position plus one, which is 3.
  Frame->DeleteClip(Frame->RowOf(dropped), true);
  ASSERT_EQ(Frame->Row(2)->ClipIndex, 3u);
  // The log is shared, so lines are counted from where it stands now and not from zero.
  const int before = LogCount();

  // 0 means no shortcut. Several slots hold it, and still it must not be taken for a duplicate.
  EXPECT_EQ(Frame->CheckDuplicateShortCut(0), 0);
  EXPECT_EQ(Frame->CheckDuplicateShortCut(0x4033), 0);
  EXPECT_EQ(LogCount(), before) << "a free value logs nothing";
  EXPECT_TRUE(Boxes->Boxes.empty());

  // This value sits in the third slot of its clip and 0x4031 below in the first slot of another,
  // so the search has to look beyond one slot. The same -3 is returned and logged.
  EXPECT_EQ(Frame->CheckDuplicateShortCut(0x4032), -3);
  ASSERT_EQ(LogCount(), before + 1);
  const TLogInfo& line = GetOperationLog().Row(before);
  EXPECT_EQ(line.Kind, 3);
  EXPECT_EQ(line.Code, -3);
  EXPECT_EQ(line.Message, QStringLiteral("이미 번호 3에서 등록된 핫키 입니다."));
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  EXPECT_EQ(Boxes->Boxes[0].Caption, QStringLiteral("오류"));
  EXPECT_TRUE(Boxes->Boxes[0].Text.startsWith(line.Message));
  EXPECT_EQ(Frame->CheckDuplicateShortCut(0x4031), -3);
  EXPECT_EQ(GetOperationLog().Row(before + 1).Message, QStringLiteral("이미 번호 2에서 등록된 핫키 입니다."));
}

TEST_F(GridTest, MultiLineTextIsDrawnOnOneLine) {
  TextClip(QStringLiteral("top\r\nmiddle\nbottom"));
  TextClip(QStringLiteral("top middle bottom"));
  TextClip(QStringLiteral("other"));  // selected, so that the two rows look alike
  EXPECT_EQ(Cell(0, 1), QStringLiteral("top\r\nmiddle\nbottom")) << "the clip's text itself is kept";
  Show();
  // The number columns differ, so only column 1 of the two rows is compared. Equal pixels mean
  // that "\r\n" is drawn as one space, not two.
  const QImage shot = Frame->vst->viewport()->grab().toImage();
  const QRect a = Frame->vst->visualRect(Frame->Model()->index(0, 1));
  const QRect b = Frame->vst->visualRect(Frame->Model()->index(1, 1));
  EXPECT_EQ(shot.copy(a), shot.copy(b));
}

// Thumbnails: drawn fitted and centred; a selected one mixed with the
// selection colour, with the plain colour where a channel is at 255.
TEST_F(GridTest, ThumbnailsAreDrawnFittedAndTintedWhenSelected) {
  TPvClipListRec* text = TextClip(QStringLiteral("text"));
  TPvClipListRec* clip = TextClip(QString());
  // The clip was captured as text and is turned into a picture by hand, so RefreshClip has to be
  // called before the row takes the picture's height of 30.
  clip->ClipType = 1;
  clip->Bitmap = std::make_unique<QImage>(40, 30, QImage::Format_RGB32);
  clip->Bitmap->fill(QColor(0x10, 0x20, 0x30));
  for (int y = 0; y < 30; ++y)
    for (int x = 20; x < 40; ++x) clip->Bitmap->setPixel(x, y, qRgb(0xFF, 0x00, 0x00));  // right half: red at 255
  Frame->RefreshClip(clip, true);
  EXPECT_EQ(Frame->RowOf(clip)->Height, 30);
  Show();

  const QRect cell = Frame->vst->visualRect(Frame->Model()->index(1, 1));
  QRect picture(0, 0, 40, 30);
  // Moves the 40 by 30 rectangle to where the picture lies in the cell. The sample points are then
  // 5 and 30 pixels from its left edge, one in each colour half.
  FitRect(cell, picture);
  const QPoint left = picture.topLeft() + QPoint(5, 15);
  const QPoint right = picture.topLeft() + QPoint(30, 15);
  const QColor highlight = Frame->vst->palette().color(QPalette::Highlight);

  // Selects the text row, so that the picture is drawn without the selection colour first.
  Frame->Selection()->select(Frame->Model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QImage shot = Frame->vst->viewport()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(left)), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(QColor(shot.pixel(right)), QColor(0xFF, 0x00, 0x00));

  Frame->Selection()->select(Frame->Model()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The earlier image is a snapshot and knows nothing of the new selection, so the grid is grabbed
  // again.
  shot = Frame->vst->viewport()->grab().toImage();
  // Nearly half and half, in whole numbers: a highlight channel of 0 and a picture channel of 48
  // give 128 * 48 / 255, which is cut to 24.
  const auto mix = [](int o, int s) { return (127 * o + 128 * s) / 255; };
  EXPECT_EQ(QColor(shot.pixel(left)),
            QColor(mix(highlight.red(), 0x10), mix(highlight.green(), 0x20), mix(highlight.blue(), 0x30)));
  // Red is at 255 in this half, and one such channel is enough for the whole pixel to take the
  // highlight colour unmixed.
  EXPECT_EQ(QColor(shot.pixel(right)), QColor(highlight.rgb()));
  (void)text;
}

}  // namespace
