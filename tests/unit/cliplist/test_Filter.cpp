// The filter line: which clips it lets through, how it follows the list, and
// what the grid's keys do on the rows it shows.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "clipboard/ContentFile.h"
#include "clipboard/umgrClipboard.h"
#include "cliplist/ClipFilter.h"
#include "cliplist/uVSTEditor.h"
#include "platform/toolkit/HotKey.h"
#include "tests/support/ClipboardRead.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/RecordingPlatform.h"
#include "tests/unit/cliplist/ClipListFixture.h"

namespace {

// The rule, case by case, on a model of its own (no frame, no display).
struct TMatchCase {
  // The text a failure shows through PrintTo, so it says in words what the case is about.
  const char* Name;
  const char* Content;
  // 0 is text and 1 a picture; the rule also has to cope with a type it has no text for, such as
  // the 7 below. It is an int here and narrowed to the entry's byte in the test.
  int ClipType;
  const char* Typed;
  bool Matches;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TMatchCase; without it a failed case is printed as raw bytes.
void PrintTo(const TMatchCase& c, std::ostream* os) { *os << c.Name; }

// Content and Typed are UTF-8 and compared after case folding, not after lower-casing alone: a
// capital Σ lower-cases to σ, so the typed word ending in ς matches only when ς and σ fold to the
// same letter.
const TMatchCase kMatchCases[] = {
    {"substring", "Banana Split", 0, "split", true},
    {"case folded both ways", "banana split", 0, "SPLIT", true},
    {"not contained", "Banana Split", 0, "splits", false},
    {"Korean syllables", "오늘 회의록 정리", 0, "회의", true},
    {"Korean that is not there", "오늘 회의록 정리", 0, "회식", false},
    {"Cyrillic case", "Привет, мир", 0, "ПРИВЕТ", true},
    {"Greek final sigma folds", "ΟΔΥΣΣΕΥΣ", 0, "οδυσσευς", true},
    {"full-width letters fold", "ＡＢＣ", 0, "ａｂ", true},
    {"emoji", "party 🎉 time", 0, "🎉", true},
    {"spaces count", "a b", 0, "a b", true},
    {"a bitmap has no text", "picture", 1, "pic", false},
    {"other types neither", "odd", 7, "odd", false},
};

class FilterRuleTest : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(FilterRuleTest, Matches) {
  const TMatchCase& c = GetParam();
  TClipListModel model;
  TClipRow* row = model.Append();
  // A second row, so that the judged one is not alone. The pointer to the first row is used after
  // this Append, so the model must not move its rows when it grows.
  model.Append()->Entry.Content = QStringLiteral("filler");
  row->Entry.Content = QString::fromUtf8(c.Content);
  row->Entry.ClipType = static_cast<uint8_t>(c.ClipType);
  // Built after the row is filled in, so no RowChanged is needed for the filter to see the
  // content.
  TClipFilter filter(&model);
  filter.SetText(QString::fromUtf8(c.Typed));
  // The verdict is reached by position and by row pointer, and the two must agree.
  EXPECT_EQ(filter.AcceptsPosition(0), c.Matches);
  EXPECT_EQ(filter.Accepts(row), c.Matches);
}
INSTANTIATE_TEST_SUITE_P(Cases, FilterRuleTest, ::testing::ValuesIn(kMatchCases), TCaseName());

class FilterModelTest : public ::testing::Test {
protected:
  // Append announces a row that is still empty. The fields are then written directly, which the
  // model cannot notice, so RowChanged has to follow for the filter to judge the real text.
  TClipRow* Add(const QString& text, int type = 0) {
    TClipRow* row = Model.Append();
    row->Entry.Content = text;
    row->Entry.ClipType = static_cast<uint8_t>(type);
    Model.RowChanged(row);
    return row;
  }
  // Collects clip numbers as the user sees them, counted from 1: an accepted position 0 comes out
  // as 1.
  std::vector<int> Shown() const {
    std::vector<int> out;
    for (int p = 0; p < Model.Count(); ++p)
      if (Filter.AcceptsPosition(p)) out.push_back(p + 1);
    return out;
  }
  // Declared before the filter, which takes its address: members are built in this order and
  // destroyed in reverse, so the model outlives the filter.
  TClipListModel Model;
  TClipFilter Filter{&Model};
};

TEST_F(FilterModelTest, TheTypedNumberNamesAClipBitmapsIncluded) {
  Add("one");
  Add("", 1);       // number 2, a bitmap
  Add("room 12");
  Add("nothing");
  Filter.SetText(QStringLiteral("2"));
  // Clip 2 is there by its number although it has no text, and clip 3 because "room 12" contains
  // the character 2.
  EXPECT_EQ(Shown(), (std::vector<int>{2, 3}));
  Filter.SetText(QStringLiteral(" 4 "));
  EXPECT_EQ(Shown(), (std::vector<int>{4})) << "the number alone, blanks around it ignored";
  // QString::toInt would read this as 1, yet clip 1 must not appear: a sign makes it ordinary
  // text, and no clip contains "+1".
  Filter.SetText(QStringLiteral("+1"));
  EXPECT_EQ(Shown(), (std::vector<int>{}));
  Filter.SetText(QString());
  EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(Filter.Active());
}

TEST_F(FilterModelTest, TypingOnNarrowsAndErasingWidensAgain) {
  for (const char* t : {"ban", "banana", "band", "an", "cab"}) Add(t);
  // The steps build on each other, as one filter goes through all of them. After "bana" leaves
  // clip 2 alone, "ban" must bring back 1 and 3, so a result narrowed earlier cannot be the basis
  // for a shorter text. "an" drops the first letter instead of the last and has to let in clip 4.
  const std::pair<const char*, std::vector<int>> steps[] = {
      {"b", {1, 2, 3, 5}}, {"ba", {1, 2, 3}}, {"ban", {1, 2, 3}}, {"bana", {2}},
      {"ban", {1, 2, 3}}, {"an", {1, 2, 3, 4}}, {"and", {3}}, {"", {1, 2, 3, 4, 5}}, {"ab", {5}},
  };
  for (const auto& [typed, shown] : steps) {
    // Names the typed text in a failure, since all steps share the same expectation line.
    SCOPED_TRACE(typed);
    Filter.SetText(QString::fromUtf8(typed));
    EXPECT_EQ(Shown(), shown);
  }
}

TEST_F(FilterModelTest, FollowsRowsThatComeGoAndChange) {
  Add("apple");
  TClipRow* pear = Add("pear");
  Add("apple pie");
  // Each pair is a range of positions, first and last, both counted from 0, unlike the numbers
  // Shown returns.
  std::vector<std::pair<int, int>> changed;
  QObject::connect(&Filter, &TClipFilter::RowsChanged, [&](int a, int b) { changed.push_back({a, b}); });
  Filter.SetText(QStringLiteral("APPLE"));
  EXPECT_EQ(Shown(), (std::vector<int>{1, 3}));
  EXPECT_EQ(Filter.FirstMatch(), 0);
  EXPECT_EQ(Filter.MatchCount(), 2);

  // Setting the text has filled the list already; emptied here, it shows that added rows are
  // reported too.
  changed.clear();
  Add("crab apple");  // a new row is judged as it comes
  EXPECT_EQ(Shown(), (std::vector<int>{1, 3, 4}));
  Add("plum");
  EXPECT_EQ(Shown(), (std::vector<int>{1, 3, 4}));
  EXPECT_FALSE(changed.empty());

  pear->Entry.Content = QStringLiteral("pineapple");  // a capture into the clip
  // The text was changed behind the model's back; this call is what makes the filter judge the row
  // again.
  Model.RowChanged(pear);
  EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3, 4}));

  // Deletion goes through the history by Id, not through the model by position, and the filter
  // still has to follow. The rows left are pineapple, apple pie, crab apple and plum, and the
  // first three match.
  Model.History()->Delete(Model.Row(0)->Id);  // the numbers after it move up
  EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Model.Row(Filter.FirstMatch())->Entry.Content, QStringLiteral("pineapple"));

  // None of the texts contains a 3, so the clip is found by its number alone: crab apple at this
  // point.
  Filter.SetText(QStringLiteral("3"));
  EXPECT_EQ(Shown(), (std::vector<int>{3}));
  changed.clear();
  // Removing the first row moves crab apple from 3 to 2 and plum from 4 to 3. The shown number
  // stays 3 but stands for another clip, so position 2 must be reported, as the single range 2 to
  // 2.
  Model.History()->Delete(Model.Row(0)->Id);  // number 3 is now another clip (or none)
  EXPECT_EQ(Shown(), (std::vector<int>{3}));
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{2, 2}}));
  Model.Clear();
  // The text "3" is still set, but an empty list has no match, which is told by -1.
  EXPECT_EQ(Filter.FirstMatch(), -1);
  EXPECT_EQ(Shown(), (std::vector<int>{}));
}

// The frame: the grid shows what the filter lets through.
class FilterFrameTest : public TClipListTest {
protected:
  // The fake clipboard goes into Extra before the base set-up runs, so that it is in place when
  // the base uses it. The edit hook is replaced by a recorder: a request for a shortcut editor is
  // noted in Posted and opens nothing.
  void SetUp() override {
    Extra.Clipboard = Clipboard;
    TClipListTest::SetUp();
    Frame->OnBeginCellEdit = [this](int row) { Posted.push_back(row); };
    for (const char* t : {"Apple", "Banana Split", "cherry", "banana bread", "오늘 회의"}) {
      // A content file that restores the clip's text.
      TPvClipListRec* clip = TextClip(QString::fromUtf8(t));
      // Emptied for each clip, so that a saved file holds just its own text and nothing offered
      // for the clip before.
      Clipboard->Clear();
      Clipboard->Offer("UTF8_STRING", QByteArray(t));
      ASSERT_EQ(GetClipboardManager()->SaveClipboard(clip->FileName, ReadClipboardNow()), 0);
    }
    // Leaves the clipboard empty, so that text found there later in a test can come only from a
    // restored clip.
    Clipboard->Clear();
    Frame->resize(900, 400);
    Frame->show();
    Pump();
  }
  // Reads the number column of the rows not hidden. Comparing cell text instead of positions
  // proves that a filtered list keeps the original numbers, 2 and 4, and does not count anew.
  std::vector<QString> ShownNumbers() const {
    std::vector<QString> out;
    for (int p = 0; p < Frame->RowCount(); ++p)
      if (!Frame->vst->isRowHidden(p)) out.push_back(Cell(p, 0));
    return out;
  }
  // Hidden rows are included when they are selected, which some tests rely on. Sorted because
  // selectedRows gives no promise about row order.
  std::vector<int> SelectedNumbers() const {
    std::vector<int> out;
    for (const QModelIndex& i : Frame->Selection()->selectedRows()) out.push_back(i.row() + 1);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Delivers the key at once and straight to the given widget, whichever widget has the focus.
  // sendEvent takes no ownership, so the event can live on the stack.
  void Send(QWidget* to, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(to, &press);
  }
  // One event per character with key code 0, so the grid has to go by the text of the event. They
  // all go to the grid, wherever the focus has moved after the first.
  void TypeIntoGrid(const QString& text) {
    for (QChar c : text) Send(Frame->vst, 0, QString(c));
  }
  std::vector<int> Posted;
  std::shared_ptr<TFakeClipboard> Clipboard = std::make_shared<TFakeClipboard>();
};

TEST_F(FilterFrameTest, TypingInTheGridFiltersKeepsNumbersAndSelectsTheFirstMatch) {
  Frame->SetFocusedCell(4, 3);  // a shortcut column: the match must not open its editor
  Pump();
  // Moving the focus to a shortcut column asks for an edit itself; that request is dropped here so
  // that the check below sees only what the filter causes.
  Posted.clear();
  TypeIntoGrid(QStringLiteral("BANANA"));
  EXPECT_EQ(Frame->FilterText(), QStringLiteral("BANANA"));
  EXPECT_EQ(ShownNumbers(), (std::vector<QString>{"2", "4"}));
  EXPECT_EQ(SelectedNumbers(), (std::vector<int>{2}));
  EXPECT_EQ(Frame->Selection()->currentIndex().row(), 1);
  EXPECT_TRUE(Posted.empty()) << "no shortcut editor opened by the filter";

  Frame->SetFilterText(QString::fromUtf8("회의"));
  EXPECT_EQ(ShownNumbers(), (std::vector<QString>{"5"}));
  EXPECT_EQ(SelectedNumbers(), (std::vector<int>{5}));

  Frame->SetFilterText(QStringLiteral("zzz"));
  EXPECT_EQ(ShownNumbers(), (std::vector<QString>{}));
  EXPECT_EQ(SelectedNumbers(), (std::vector<int>{})) << "nothing shown, nothing to paste or delete";

  Frame->SetFilterText(QString());
  EXPECT_EQ(ShownNumbers(), (std::vector<QString>{"1", "2", "3", "4", "5"}));
}

TEST_F(FilterFrameTest, UpAndDownFromTheFilterLineMoveOverTheShownRowsOnly) {
  Frame->SetFilterText(QStringLiteral("an"));  // Banana Split, banana bread
  ASSERT_EQ(ShownNumbers(), (std::vector<QString>{"2", "4"}));
  // The filter has selected its first match, number 2. Down skips the hidden 3 and reaches 4; the
  // next Down stays there, as 5 is hidden and no shown row follows.
  Send(Frame->edtFilter, Qt::Key_Down);
  EXPECT_EQ(SelectedNumbers(), (std::vector<int>{4}));
  Send(Frame->edtFilter, Qt::Key_Down);
  EXPECT_EQ(SelectedNumbers(), (std::vector<int>{4}));
  Send(Frame->edtFilter, Qt::Key_Up);
  EXPECT_EQ(SelectedNumbers(), (std::vector<int>{2}));
  EXPECT_EQ(Frame->FilterText(), QStringLiteral("an")) << "arrow keys leave the text alone";
  EXPECT_TRUE(Posted.empty());
}

TEST_F(FilterFrameTest, DeleteTakesOnlyTheShownSelectedClips) {
  Frame->SetFilterText(QStringLiteral("banana"));
  Frame->popSelectAllClick();  // selects the hidden rows as well
  // The line has text but none of it is selected, so the key is meant for the clips. All five are
  // selected, two are shown, and three must be left.
  Send(Frame->edtFilter, Qt::Key_Delete);
  ASSERT_EQ(Frame->RowCount(), 3);
  for (int p = 0; p < 3; ++p) EXPECT_FALSE(Frame->Row(p)->Entry.Content.contains(QStringLiteral("anana"), Qt::CaseInsensitive));

  // Delete with filter text selected deletes that text, not clips.
  Frame->SetFilterText(QStringLiteral("cherry"));
  Frame->edtFilter->selectAll();
  Send(Frame->edtFilter, Qt::Key_Delete);
  EXPECT_EQ(Frame->RowCount(), 3);
  EXPECT_EQ(Frame->FilterText(), QString());
}

TEST_F(FilterFrameTest, EnterPastesTheFirstShownSelectedClip) {
  Frame->SetFilterText(QStringLiteral("cherry"));
  // Row 1 selected too, but hidden: the first selected is the first one shown.
  Frame->Selection()->select(Frame->Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The lowest selected row is a hidden one, so restoring simply the first selected clip would put
  // "Apple" on the clipboard.
  ASSERT_EQ(SelectedNumbers(), (std::vector<int>{1, 3}));
  Send(Frame->edtFilter, Qt::Key_Return);
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("cherry"));
  EXPECT_TRUE(Frame->tmrPaste->isActive()) << "the paste follows";
  EXPECT_EQ(Hides, 0);

  // Stopped and emptied, so that the checks below tell about the second Enter and not about
  // leftovers of the first.
  Frame->tmrPaste->stop();
  Clipboard->Clear();
  Frame->SetFilterText(QStringLiteral("nothing like it"));
  Send(Frame->edtFilter, Qt::Key_Return);
  EXPECT_FALSE(Clipboard->Data("UTF8_STRING").has_value()) << "no match, nothing restored";
  EXPECT_FALSE(Frame->tmrPaste->isActive());
}

TEST_F(FilterFrameTest, EscapeClearsTheFilterThenHides) {
  TypeIntoGrid(QStringLiteral("apple"));
  ASSERT_EQ(ShownNumbers(), (std::vector<QString>{"1"}));
  Send(Frame->edtFilter, Qt::Key_Escape);
  EXPECT_EQ(Frame->FilterText(), QString());
  EXPECT_EQ(ShownNumbers().size(), 5u);
  EXPECT_EQ(Hides, 0);
  EXPECT_EQ(SelectedNumbers(), (std::vector<int>{1})) << "the match stays selected";
  Send(Frame->edtFilter, Qt::Key_Escape);
  EXPECT_EQ(Hides, 1);
  // The same from the grid.
  Frame->SetFilterText(QStringLiteral("x"));
  // "x" matches no clip, and still Escape clears the text first; the window is not hidden a second
  // time.
  Send(Frame->vst, Qt::Key_Escape);
  EXPECT_EQ(Frame->FilterText(), QString());
  EXPECT_EQ(Hides, 1);
}

TEST_F(FilterFrameTest, HidingTheWindowClearsTheFilter) {
  Frame->SetFilterText(QStringLiteral("cherry"));
  // Clearing belongs to hiding itself, with no Escape involved, so the list is whole again at the
  // next show. Row 0, "Apple", was hidden by the filter.
  Frame->hide();
  EXPECT_EQ(Frame->FilterText(), QString());
  EXPECT_FALSE(Frame->vst->isRowHidden(0));
}

TEST_F(FilterFrameTest, ANewCaptureTheFilterWouldHideClearsIt) {
  Frame->SetFilterText(QStringLiteral("cherry"));
  // The sixth clip does not contain "cherry". Left filtered, the list would hide the clip just
  // captured, so the text goes and the new clip is selected.
  TextClip(QStringLiteral("fresh"));
  EXPECT_EQ(Frame->FilterText(), QString());
  EXPECT_EQ(SelectedNumbers(), (std::vector<int>{6}));
  Frame->SetFilterText(QStringLiteral("fresh"));
  TextClip(QStringLiteral("fresh too"));  // shown anyway: the filter stays
  EXPECT_EQ(Frame->FilterText(), QStringLiteral("fresh"));
  EXPECT_EQ(ShownNumbers(), (std::vector<QString>{"6", "7"}));
}

TEST_F(FilterFrameTest, CommandKeysAndASpaceAloneStartNoFilter) {
  Send(Frame->vst, Qt::Key_Space, QStringLiteral(" "));
  // Ctrl+A carries a control character as its text, while Alt+C carries a printable "c": looking
  // at the text is not enough, the modifiers count too.
  Send(Frame->vst, Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
  Send(Frame->vst, Qt::Key_C, QStringLiteral("c"), Qt::AltModifier);
  EXPECT_EQ(Frame->FilterText(), QString());
  TypeIntoGrid(QStringLiteral("b"));
  Send(Frame->vst, Qt::Key_Space, QStringLiteral(" "));  // once filtering, a space is text
  EXPECT_EQ(Frame->FilterText(), QStringLiteral("b "));
}

TEST_F(FilterFrameTest, ARecordingShortcutCellKeepsItsKeys) {
  Frame->SetFocusedCell(0, 2);
  Pump();
  // Called by hand because the hook set in SetUp only records the request and opens no editor.
  Frame->BeginCellEdit(0);
  TPropertyEditLink* link = Frame->vst->EditLink();
  ASSERT_NE(link, nullptr);
  QWidget* editor = link->Editor();
  Frame->activateWindow();
  Pump();
  ASSERT_EQ(QApplication::focusWidget(), editor) << "typing reaches the cell, not the grid";
  // Qt passes a key event that a widget ignores on to its parents, so the editor has to accept
  // these keys to keep them from starting a filter.
  Send(QApplication::focusWidget(), Qt::Key_B, QStringLiteral("b"));
  Send(QApplication::focusWidget(), Qt::Key_F, QStringLiteral("\x06"), Qt::ControlModifier);
  EXPECT_EQ(Frame->FilterText(), QString());
  EXPECT_EQ(Frame->vst->EditLink(), link) << "the edit goes on";
  // sendEvent bypasses Qt's shortcut handling, so the Ctrl+F above cannot show how the action is
  // bound. Its key and its context are therefore checked on the action.
  EXPECT_TRUE(Frame->actFind->shortcut().matches(QKeySequence(Qt::CTRL | Qt::Key_F)) == QKeySequence::ExactMatch);
  EXPECT_EQ(Frame->actFind->shortcutContext(), Qt::WidgetWithChildrenShortcut);
}

}  // namespace

namespace {

// A picture copied together with a text (spreadsheet cells) is found, listed
// and shown by that text; its stored Content is not used.
class PictureTextTest : public TPlatformTest {
protected:
  // Writes a content file as a start byte, then for each item its format number, target name, size
  // and bytes, then an end byte. An existing file of that name is overwritten. A failed open is an
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  QString WriteClip(const char* name, const std::vector<std::pair<QByteArray, QByteArray>>& items) {
    const QString path = DataFolder() + QString::fromLatin1(name);
    QDir().mkpath(DataFolder());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    TContentWriter w(f);
    w.WriteByte(kContentListStart);
    // Counts up so that the items of one file have different numbers.
    int32_t format = 300;
    for (const auto& [target, data] : items) {
      w.WriteInteger(format++);
      w.WriteString(target);
      w.WriteInteger(int32_t(data.size()));
      w.WriteBytes(data.constData(), data.size());
    }
    w.WriteByte(kContentListEnd);
    return path;
  }
};

TEST_F(PictureTextTest, APictureIsFoundByTheTextCopiedWithIt) {
  // The PNG signature followed by words instead of image data, so finding the clip cannot depend
  // on decoding the picture.
  const QByteArray png("\x89PNG\r\n\x1a\n not decoded here", 26);
  TClipListModel model;
  const struct {
    const char* Name;
    std::vector<std::pair<QByteArray, QByteArray>> Items;
    const char* Content;  // stored, never searched for a picture
  } clips[] = {
      {"cells", {{"image/png", png}, {"UTF8_STRING", "Revenue\t2026\nQ1 총계"}}, "stale"},
      {"plain picture", {{"image/png", png}}, "Revenue"},
      {"latin1 text", {{"image/png", png}, {"text/plain", "caf\xe9 cells"}}, ""},
  };
  for (const auto& c : clips) {
    TClipRow* row = model.Append();
    row->Entry.ClipType = 1;
    row->Entry.Content = QString::fromUtf8(c.Content);
    row->Entry.FileName = WriteClip(c.Name, c.Items);
    model.RowChanged(row);
  }
  TClipFilter filter(&model);
  // One flag per clip, in the order above. "cells" must miss the first clip although its file has
  // that name, so the file name is not searched; it finds the third through its text/plain data.
  const std::pair<const char*, std::vector<bool>> typed[] = {
      {"revenue", {true, false, false}},
      {"2026 q1", {true, false, false}},  // line breaks and tabs are spaces
      {"총계", {true, false, false}},
      {"stale", {false, false, false}},
      {"cells", {false, false, true}},
  };
  for (const auto& [text, shown] : typed) {
    filter.SetText(QString::fromUtf8(text));
    for (int p = 0; p < 3; ++p) EXPECT_EQ(filter.AcceptsPosition(p), shown[size_t(p)]) << text << " at " << p;
  }
  EXPECT_EQ(TClipFilter::SearchText(model.Row(0)->Entry), QString::fromUtf8("Revenue 2026 Q1 총계"));
  EXPECT_EQ(TClipFilter::SearchText(model.Row(1)->Entry), QString());
  // A capture into the clip gives a new file, and its text is read again.
  model.Row(0)->Entry.FileName = WriteClip("cells", {{"image/png", png}, {"UTF8_STRING", "Costs and more"}});
  QFile file(model.Row(0)->Entry.FileName);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Two writes in quick succession may get the same file time, so the time is moved ten seconds
  // ahead to make the change visible. setFileTime needs an open file.
  file.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
  EXPECT_EQ(TClipFilter::SearchText(model.Row(0)->Entry), QStringLiteral("Costs and more"));
}

}  // namespace
