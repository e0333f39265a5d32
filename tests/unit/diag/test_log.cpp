/*
 * Checks the log from the call that writes a line to the row on screen. WriteLog shows a message
 * box for some kinds, then adds a row and focuses it, and the selection change this causes deletes
 * the oldest row when the count is over the limit in edtLine. Tests that need rows without that
 * trimming append them to the form directly. The form is one shared window fetched through
 * GetLogForm, so tests that need a fresh one call FreeLogForm first and set the limit again. The
 * last tests cover the time values and the drawn pictures on their own.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolButton>
#include <QTreeView>
#include <optional>
#include <stdexcept>

#include "diag/LogImages.h"
#include "diag/LogRules.h"
#include "diag/ufrmLog.h"
#include "tests/support/RecordingPlatform.h"

namespace {
using TIcon = IMessageBox::TIcon;

class LogTest : public TPlatformTest {
protected:
  // Fetched anew on each call, as a kept pointer goes stale after FreeLogForm and the next
  // GetLogForm makes a new window.
  TfrmLog* Form() { return GetLogForm(); }
  int CurrentRow() { return Form()->vstLog->selectionModel()->currentIndex().row(); }
  // Sets both the current row and the selection, so when the selection changes it also triggers
  // the trimming of one row.
  void SelectRow(int row) {
    Form()->vstLog->selectionModel()->setCurrentIndex(Form()->Model()->index(row, 0),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Goes past WriteLog, so there is no box, no focus change and therefore no trimming.
  void AppendRows(int count) {
    for (int i = 0; i < count; ++i) Form()->AppendLogInfo(0, QStringLiteral("row %1").arg(i), 0);
  }
};

struct TLineCase {
  uint8_t Kind;
  int32_t Code;
  QString Message;
  std::optional<TRecordedBox> Box;
  std::optional<TLogPicture> Picture;
};

TEST_F(LogTest, EachKindShowsItsBoxThenWritesItsRow) {
  const QString ctrl = QStringLiteral("타 에디터와 충돌로 인하여 Ctrl + C X V 키가 포함된 단축키는 단축키로 설정 할 수 없습니다.");
  const QString dup = QStringLiteral("중복되는 키 값이 있습니다. 변경해 주시기 바랍니다.");
  // Odd kinds up to 9 show a box, and its text carries the code for 3, 5 and 9 but not for 1 and
  // 7. Pictures go by pairs of kinds, three to a list: kind 7 is pair 7 / 2 = 3, so list 1 + 3 / 3
  // = 2 and index 3 % 3 = 0. From kind 10 on the table expects neither.
  const TLineCase cases[] = {
      {3, -14, ctrl, TRecordedBox{QStringLiteral("오류"), ctrl + QStringLiteral(" (-14)"), TIcon::Error}, TLogPicture{1, 1}},
      {3, 0, dup, TRecordedBox{QStringLiteral("오류"), dup + QStringLiteral(" (0)"), TIcon::Error}, TLogPicture{1, 1}},
      {1, -5, QStringLiteral("저장"), TRecordedBox{QStringLiteral("확인"), QStringLiteral("저장"), TIcon::Information}, TLogPicture{1, 0}},
      {5, -9, QStringLiteral("경고문"), TRecordedBox{QStringLiteral("경고"), QStringLiteral("경고문 (-9)"), TIcon::Warning}, TLogPicture{1, 2}},
      {7, -3, QStringLiteral("알림"), TRecordedBox{QStringLiteral("정보"), QStringLiteral("알림"), TIcon::Information}, TLogPicture{2, 0}},
      {9, -2, QStringLiteral("질문"), TRecordedBox{QStringLiteral("확인"), QStringLiteral("질문 (-2)"), TIcon::Question}, TLogPicture{2, 1}},
      {0, 0, QString(), std::nullopt, TLogPicture{1, 0}},
      {2, -19, QStringLiteral("XML 파일로 저장하기 중 에러가 발생하였습니다."), std::nullopt, TLogPicture{1, 1}},
      {4, -1, QStringLiteral("w"), std::nullopt, TLogPicture{1, 2}},
      {6, 0, QStringLiteral("Prepare : Ctrl+Q"), std::nullopt, TLogPicture{2, 0}},
      {8, 0, QStringLiteral("q"), std::nullopt, TLogPicture{2, 1}},
      {10, 7, QStringLiteral("ten"), std::nullopt, std::nullopt},
      {12, 0, QStringLiteral("twelve"), std::nullopt, std::nullopt},
      {255, 0, QStringLiteral("max"), std::nullopt, std::nullopt},
  };
  for (const TLineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.Kind) << " code " << c.Code);
    Boxes->Boxes.clear();
    const int before = GetLogForm()->RowCount();
    EXPECT_EQ(WriteLog(c.Kind, c.Code, c.Message), 0);
    TfrmLog* form = GetLogForm();

    if (c.Box) {
      ASSERT_EQ(Boxes->Boxes.size(), 1u);
      EXPECT_EQ(Boxes->Boxes[0].Caption, c.Box->Caption);
      EXPECT_EQ(Boxes->Boxes[0].Text, c.Box->Text);
      EXPECT_EQ(Boxes->Boxes[0].Icon, c.Box->Icon);
    } else {
      EXPECT_TRUE(Boxes->Boxes.empty());
    }

    ASSERT_EQ(form->RowCount(), before + 1);
    const int last = form->RowCount() - 1;
    const TLogInfo& row = form->Row(last);
    EXPECT_EQ(row.Kind, c.Kind);
    EXPECT_EQ(row.Code, c.Code);
    EXPECT_EQ(row.Message, c.Message);
    EXPECT_EQ(form->vstLogGetText(last, 0), QString());
    EXPECT_EQ(form->vstLogGetText(last, 1), c.Message);
    EXPECT_EQ(form->vstLogGetText(last, 2), QString::number(c.Code));
    EXPECT_EQ(form->vstLogGetText(last, 3), FormatLogTime(row.Time));

    int list = -1, index = -1;
    EXPECT_EQ(form->vstLogGetImageIndexEx(last, 0, list, index), c.Picture.has_value());
    if (c.Picture) {
      EXPECT_EQ((TLogPicture{list, index}), *c.Picture);
    }
    EXPECT_FALSE(form->vstLogGetImageIndexEx(last, 1, list, index));
    const QVariant decoration = form->Model()->index(last, 0).data(Qt::DecorationRole);
    EXPECT_EQ(decoration.isValid(), c.Picture.has_value());
    if (c.Picture) {
      // Images of different formats do not compare equal, so the icon's image is converted before
      // it is compared with the drawn one.
      const QImage shown = decoration.value<QIcon>().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      EXPECT_EQ(shown, DrawLogPicture(c.Picture->List, c.Picture->Index));
    }

    // Tooltips: the cell text for columns 1 to 3, nothing for the kind column.
    EXPECT_TRUE(form->vstLogGetHint(last, 0).isEmpty());
    EXPECT_FALSE(form->Model()->index(last, 0).data(Qt::ToolTipRole).isValid());
    for (int column = 1; column <= 3; ++column) {
      EXPECT_EQ(form->vstLogGetHint(last, column), form->vstLogGetText(last, column));
      if (!form->vstLogGetText(last, column).isEmpty()) {
        EXPECT_EQ(form->Model()->index(last, column).data(Qt::ToolTipRole).toString(), form->vstLogGetText(last, column));
      }
    }
    // The new row is the focused one.
    EXPECT_EQ(CurrentRow(), last);
  }
}

TEST_F(LogTest, RowsAreStampedWithTheCurrentLocalTime) {
  const QDateTime before = QDateTime::currentDateTime();
  WriteLog(0, 0, QStringLiteral("x"));
  const QDateTime stamped = LogTimeToDateTime(GetLogForm()->Row(0).Time);
  EXPECT_LE(qAbs(before.msecsTo(stamped)), 5000);
}

TEST_F(LogTest, PausedRecordingShowsTheBoxButWritesNoRow) {
  WriteLog(0, 0, QStringLiteral("a"));
  WriteLog(0, 0, QStringLiteral("b"));
  SelectRow(0);
  Form()->btnPause->click();
  EXPECT_FALSE(Form()->btnPlay->isChecked());

  // Kind 3 has a box, and pausing does not hold it back. No row is added, yet the focus moves from
  // row 0 to row 1, the last one there.
  EXPECT_EQ(WriteLog(3, -14, QStringLiteral("m")), 0);
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  EXPECT_EQ(Boxes->Boxes[0].Text, QStringLiteral("m (-14)"));
  EXPECT_EQ(Form()->RowCount(), 2);
  EXPECT_EQ(CurrentRow(), 1) << "WriteLog still focuses the newest existing row";

  // Back to row 0, so that a focus step in WriteLogText would be seen.
  SelectRow(0);
  WriteLogText(QStringLiteral("c"));
  EXPECT_EQ(Form()->RowCount(), 2);
  EXPECT_EQ(CurrentRow(), 0) << "WriteLogText has no focusing step";

  Form()->btnPlay->click();
  EXPECT_FALSE(Form()->btnPause->isChecked());
  WriteLogText(QStringLiteral("d"));
  ASSERT_EQ(Form()->RowCount(), 3);
  EXPECT_EQ(Form()->Row(2).Message, QStringLiteral("d"));
  EXPECT_EQ(Form()->Row(2).Kind, 0);
  EXPECT_EQ(Form()->Row(2).Code, 0);
}

TEST_F(LogTest, WindowIsCreatedHiddenOnceAndRenewedAfterFree) {
  TfrmLog* first = GetLogForm();
  WriteLog(0, 0, QStringLiteral("a"));
  EXPECT_EQ(GetLogForm(), first);
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), QStringLiteral("로그"));
  EXPECT_EQ(first->size(), QSize(642, 491));
  EXPECT_EQ(first->font().family(), QStringLiteral("MS Shell Dlg 2"));
  EXPECT_EQ(first->font().pointSize(), 8);
  EXPECT_EQ(first->btnPlay->text(), QStringLiteral("▶"));
  EXPECT_EQ(first->btnPause->text(), QStringLiteral("||"));
  EXPECT_TRUE(first->btnPlay->isChecked());
  EXPECT_FALSE(first->btnPause->isChecked());
  EXPECT_EQ(first->edtLine->text(), QStringLiteral("2000"));

  QTreeView* view = first->vstLog;
  const char* headers[] = {"종류", "내용", "에러코드", "시간"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(view->model()->headerData(i, Qt::Horizontal).toString(), QString::fromUtf8(headers[i]));
  QHeaderView* header = view->header();
  EXPECT_EQ(header->font().family(), QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(header->font().pointSize(), 8);
  EXPECT_EQ(header->sectionSize(2), 60);
  EXPECT_EQ(header->sectionSize(3), 150);
  EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Stretch);
  EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Interactive);
  EXPECT_TRUE(header->sectionsMovable());
  EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(view->palette().color(QPalette::Active, QPalette::Highlight), QColor(204, 204, 255));
  EXPECT_EQ(view->palette().color(QPalette::Inactive, QPalette::Highlight), QColor(204, 204, 255));

  FreeLogForm();
  WriteLog(2, -2, QStringLiteral("소멸화 중 에러가 발생하였습니다."));
  EXPECT_EQ(GetLogForm()->RowCount(), 1) << "a call after FreeLogForm starts a new, empty window";
  EXPECT_FALSE(GetLogForm()->isVisible());
}

TEST_F(LogTest, FocusedRowIsScrolledIntoViewWhenTheWindowIsShown) {
  // 300 rows are far more than the window can show, so the last one is out of sight unless the
  // view scrolls.
  for (int i = 0; i < 300; ++i) WriteLog(0, 0, QStringLiteral("line %1").arg(i));
  TfrmLog* form = Form();
  // The whole row has to lie inside the viewport, so a row cut off at the edge counts as not
  // visible.
  const auto lastVisible = [form] {
    const QRect r = form->vstLog->visualRect(form->Model()->index(form->RowCount() - 1, 1));
    return r.isValid() && form->vstLog->viewport()->rect().contains(r);
  };
  form->show();
  EXPECT_TRUE(lastVisible()) << "shown later: scrolled to the focused row";
  WriteLog(6, 0, QStringLiteral("while shown"));
  EXPECT_TRUE(lastVisible());
  form->vstLog->scrollToTop();
  EXPECT_FALSE(lastVisible());
  WriteLog(6, 0, QStringLiteral("again"));
  EXPECT_TRUE(lastVisible());
  form->hide();
}

TEST_F(LogTest, ShownWindowIsCentredOnTheMainWindow) {
  QMainWindow main;
  main.setGeometry(100, 80, 800, 600);
  main.show();
  Form()->show();
  // Compares the centres with a total tolerance of 4 pixels, x and y added, for rounding and
  // window frames.
  EXPECT_LE((Form()->geometry().center() - main.frameGeometry().center()).manhattanLength(), 4);
  Form()->hide();
}

struct TLimitCase {
  const char* Limit;
  int Rows;
  int After;  // rows left after one selection change
};

TEST_F(LogTest, EachSelectionChangeDeletesTheOldestRowOverTheLimit) {
  // One selection change removes at most one row: limit 0 with 3 rows leaves 2, not 0. Text that
  // is no number and negative values behave as a limit that the row counts here exceed, so even a
  // single row goes with -5.
  const TLimitCase cases[] = {
      {"2000", 2001, 2000}, {"2000", 2000, 2000}, {"3", 3, 3},  {"0", 3, 2},
      {"abc", 3, 2},        {"", 2, 1},           {"-5", 3, 2}, {"-5", 1, 0},
  };
  for (const TLimitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit '" << c.Limit << "' rows " << c.Rows);
    FreeLogForm();
    Form()->edtLine->setText(QString::fromLatin1(c.Limit));
    AppendRows(c.Rows);
    ASSERT_EQ(Form()->RowCount(), c.Rows) << "appending alone never trims";
    SelectRow(c.Rows - 1);
    ASSERT_EQ(Form()->RowCount(), c.After);
    if (c.After > 0) {
      // The oldest row is the one deleted: with 2001 rows and 2000 left the first is row 1, and
      // with nothing deleted it is row 0.
      EXPECT_EQ(Form()->Row(0).Message, QStringLiteral("row %1").arg(c.Rows - c.After));
    }
  }
}

TEST_F(LogTest, NotANumberLimitDeletesOneRowPerNoticeUntilEmpty) {
  Form()->edtLine->setText(QStringLiteral("many"));
  AppendRows(4);
  // Alternately selecting the newest row and clearing the selection: each is a change.
  for (int left = 3; left >= 0; --left) {
    // With 4 rows: selecting row 3 leaves 3, clearing leaves 2, selecting row 1 leaves 1, and
    // clearing again leaves none.
    if (left % 2 == 1) SelectRow(Form()->RowCount() - 1);
    else Form()->vstLog->selectionModel()->clearSelection();
    ASSERT_EQ(Form()->RowCount(), left);
  }
}

TEST_F(LogTest, DeletingTheSelectedRowDoesNotTrimTwice) {
  Form()->edtLine->setText(QStringLiteral("0"));
  AppendRows(3);
  int notices = 0;
  QObject::connect(Form()->vstLog->selectionModel(), &QItemSelectionModel::selectionChanged, [&notices] { ++notices; });
  // Deleting the selected row changes the selection again while the first change is still being
  // handled. If that nested notice trimmed as well, 1 row would be left and not 2.
  SelectRow(0);  // the oldest row is selected and then deleted
  EXPECT_GE(notices, 2) << "the deletion of the selected row reports a nested change";
  ASSERT_EQ(Form()->RowCount(), 2);
  EXPECT_EQ(Form()->Row(0).Message, QStringLiteral("row 1"));
}

TEST_F(LogTest, WriteLogKeepsTheRowCountAtTheLimit) {
  Form()->edtLine->setText(QStringLiteral("3"));
  for (int i = 0; i < 10; ++i) WriteLog(0, 0, QStringLiteral("line %1").arg(i));
  ASSERT_EQ(Form()->RowCount(), 3);
  EXPECT_EQ(Form()->Row(0).Message, QStringLiteral("line 7"));
  EXPECT_EQ(Form()->Row(2).Message, QStringLiteral("line 9"));
  EXPECT_EQ(CurrentRow(), 2);
}

// A batch (loading many clips) moves the view once at its end and leaves
// what writing the lines one by one leaves: the newest rows up to the limit,
// the last one focused.
TEST_F(LogTest, ABatchEndsAsTheLinesOneByOneWould) {
  // The cases cover more lines than the limit, fewer, a limit of 0, one that is no number, and a
  // surplus of 500 rows that the batch has to drop in one go at its end.
  const struct {
    const char* Limit;
    int Lines;
  } cases[] = {{"3", 10}, {"3", 2}, {"0", 4}, {"many", 4}, {"2000", 2500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit '" << c.Limit << "' lines " << c.Lines);
    FreeLogForm();
    Form()->edtLine->setText(QString::fromLatin1(c.Limit));
    for (int i = 0; i < c.Lines; ++i) WriteLog(0, 0, QStringLiteral("line %1").arg(i));
    std::vector<QString> oneByOne;
    for (int i = 0; i < Form()->RowCount(); ++i) oneByOne.push_back(Form()->Row(i).Message);
    const int oneByOneCurrent = CurrentRow();

    FreeLogForm();
    Form()->edtLine->setText(QString::fromLatin1(c.Limit));
    {
      TLogBatch batch;
      TLogBatch nested;
      for (int i = 0; i < c.Lines; ++i) WriteLog(0, 0, QStringLiteral("line %1").arg(i));
      EXPECT_EQ(Form()->RowCount(), c.Lines) << "nothing is trimmed inside the batch";
    }
    std::vector<QString> batched;
    for (int i = 0; i < Form()->RowCount(); ++i) batched.push_back(Form()->Row(i).Message);
    EXPECT_EQ(batched, oneByOne);
    EXPECT_EQ(CurrentRow(), oneByOneCurrent);
  }
}

// Inside a batch the views hear of the new rows once, at its end, and never
// of rows trimmed by then; a box inside the batch runs an event loop, so the
// views first hear of every row written before it.
TEST_F(LogTest, ABatchTellsTheViewsOnceAndABoxInsideItFirstShowsTheRowsSoFar) {
  QAbstractItemModel* model = Form()->vstLog->model();
  int notices = 0, announced = 0;
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
    ++notices;
    announced += last - first + 1;
  });
  int seenByTheBox = -1;
  // Takes the place of the message box. The lambda holds references to locals, so it is removed
  // again before they go out of scope.
  SetLogBoxPresenter([&](const TLogBox&) { seenByTheBox = model->rowCount(); });
  {
    TLogBatch batch;
    for (int i = 0; i < 5; ++i) WriteLog(0, 0, QStringLiteral("line %1").arg(i));
    EXPECT_EQ(model->rowCount(), 0);
    // Kind 3 shows its box before its own row is written, so the views know 5 rows at that moment.
    // The form itself already counts 7 after the next line, since its count includes rows not yet
    // announced. The two notices are the 5 rows before the box and the 2 left at the end.
    WriteLog(3, -1, QStringLiteral("odd"));
    EXPECT_EQ(seenByTheBox, 5);
    WriteLog(0, 0, QStringLiteral("after"));
    EXPECT_EQ(Form()->RowCount(), 7);
  }
  SetLogBoxPresenter(nullptr);
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(model->rowCount(), 7);
  EXPECT_EQ(CurrentRow(), 6);
  EXPECT_EQ(model->index(6, LogColMessage).data().toString(), QStringLiteral("after"));

  FreeLogForm();
  // The old model went with its window, so the new one is fetched and connected again.
  model = Form()->vstLog->model();
  notices = announced = 0;
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
    ++notices;
    announced += last - first + 1;
  });
  Form()->edtLine->setText(QStringLiteral("3"));
  {
    TLogBatch batch;
    for (int i = 0; i < 10; ++i) WriteLog(0, 0, QStringLiteral("line %1").arg(i));
  }
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(announced, 3);
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->index(0, LogColMessage).data().toString(), QStringLiteral("line 7"));
}

TEST_F(LogTest, TheTimeOfALineIsTheLocalTimeNow) {
  const double before = DateTimeToLogTime(QDateTime::currentDateTime());
  const double now = LogTimeNow();
  const double after = DateTimeToLogTime(QDateTime::currentDateTime());
  // One millisecond as a fraction of a day. Two of them allow for rounding, as the three times are
  // taken by separate calls.
  const double ms = 1.0 / 86400000.0;
  EXPECT_GE(now, before - 2 * ms);
  EXPECT_LE(now, after + 2 * ms);
}

class TThrowingBox : public IMessageBox {
public:
  void Show(const QString&, const QString&, TIcon) override { throw std::runtime_error("box failed"); }
};

TEST_F(LogTest, AFailureInsideTheLogLosesOnlyThatLine) {
  TPlatform p = GetPlatform();
  p.MessageBox = std::make_shared<TThrowingBox>();
  SetPlatform(p);
  // AddLog answers true on failure. The box comes before the row, so the exception leaves no row
  // behind; WriteLog swallows it and still returns 0. Kind 6 has no box, so its row is written and
  // AddLog answers false.
  EXPECT_TRUE(Form()->AddLog(3, -14, QStringLiteral("x")));
  EXPECT_NO_THROW(EXPECT_EQ(WriteLog(1, 0, QStringLiteral("y")), 0));
  EXPECT_EQ(Form()->RowCount(), 0);
  EXPECT_FALSE(Form()->AddLog(6, 0, QStringLiteral("z")));
  EXPECT_EQ(Form()->RowCount(), 1);
}

TEST(LogTime, ValuesCountDaysFromTheEpochWithTheTimeAsFraction) {
  struct {
    QDateTime At;
    // Whole days since 1899-12-30 with the time of day as a fraction: 18:00 two days later is
    // 2.75. Before that date the fraction still counts the time forward from midnight, so 06:00 on
    // the day before is -1.25 and not -0.75.
    double Value;
  } cases[] = {
      {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
      {QDateTime(QDate(1899, 12, 30), QTime(12, 0)), 0.5},
      {QDateTime(QDate(1900, 1, 1), QTime(18, 0)), 2.75},
      {QDateTime(QDate(2024, 3, 4), QTime(6, 0)), 45355.25},
      {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.At.toString(Qt::ISODate).toStdString());
    EXPECT_DOUBLE_EQ(DateTimeToLogTime(c.At), c.Value);
    EXPECT_EQ(LogTimeToDateTime(c.Value), c.At);
  }
}

TEST(LogTime, TextIsShortDateAndLongTimeWithoutTheTimeAtMidnight) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  // Midnight has no time part at all, while one second later the time is shown: 12:00:01 AM.
  EXPECT_EQ(FormatLogTime(45355.0, us), QStringLiteral("3/4/24"));
  EXPECT_EQ(FormatLogTime(DateTimeToLogTime(QDateTime(QDate(2024, 3, 4), QTime(15, 4, 5))), us), QStringLiteral("3/4/24 3:04:05 PM"));
  EXPECT_EQ(FormatLogTime(DateTimeToLogTime(QDateTime(QDate(2024, 3, 4), QTime(0, 0, 1))), us), QStringLiteral("3/4/24 12:00:01 AM"));
  const QLocale ko(QLocale::Korean, QLocale::SouthKorea);
  const QString korean = FormatLogTime(DateTimeToLogTime(QDateTime(QDate(2024, 3, 4), QTime(15, 4, 5))), ko);
  // The date part is taken from the locale itself, so the check does not depend on how the
  // installed Qt writes a Korean date.
  EXPECT_TRUE(korean.startsWith(ko.toString(QDate(2024, 3, 4), QLocale::ShortFormat) + QLatin1Char(' '))) << korean.toStdString();
  EXPECT_TRUE(korean.contains(QStringLiteral("오후"))) << korean.toStdString();
  // A long time format can end in a time zone name; neither the name nor the space before it may
  // remain.
  EXPECT_FALSE(korean.contains(QStringLiteral("UTC")) || korean.endsWith(QLatin1Char(' '))) << korean.toStdString();
}

TEST(LogPictures, SixDistinctPicturesInTheirColours) {
  // A picture is probed at one or two points, and the differences of the three channels together
  // may reach 40, which leaves room for blending at edges.
  struct {
    int List, Index;
    QPoint At;
    QColor Near;
  } cases[] = {
      {1, 0, {4, 4}, QColor(46, 170, 70)},   {1, 1, {8, 3}, QColor(215, 40, 40)}, {1, 1, {8, 8}, Qt::white},
      {1, 2, {8, 8}, QColor(250, 128, 114)}, {2, 0, {4, 4}, QColor(40, 100, 210)}, {2, 0, {8, 10}, Qt::white},
      {2, 1, {4, 4}, QColor(40, 100, 210)},  {2, 2, {8, 8}, QColor(255, 210, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "list " << c.List << " picture " << c.Index);
    const QImage image = DrawLogPicture(c.List, c.Index);
    ASSERT_EQ(image.size(), QSize(16, 16));
    const QColor got = image.pixelColor(c.At);
    EXPECT_LE(qAbs(got.red() - c.Near.red()) + qAbs(got.green() - c.Near.green()) + qAbs(got.blue() - c.Near.blue()), 40);
  }
  std::vector<QImage> all;
  for (int list = 1; list <= 2; ++list)
    for (int i = 0; i < 3; ++i) all.push_back(DrawLogPicture(list, i));
  // All 15 pairs of the 6 pictures are compared; below, a list or index outside the range gives a
  // null image.
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]);
  EXPECT_TRUE(DrawLogPicture(1, 3).isNull());
  EXPECT_TRUE(DrawLogPicture(3, 0).isNull());
}
}  // namespace
