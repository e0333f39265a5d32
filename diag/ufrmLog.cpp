/*
 * Builds the window that shows the operation log, with a strip above the table for switching
 * recording and typing the row limit. The rows, the recording flag and the limit stay in
 * TOperationLog; the view borrows its model and selection, so a focus set by the log moves the
 * view, and a click in the view makes the log apply its limit. GetLogForm creates the single
 * shared window on demand, and FreeLogForm deletes it before the log it observes.
 */
#include "diag/ufrmLog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <stdexcept>

#include "diag/LogImages.h"
#include "platform/IMessageBox.h"
#include "platform/Platform.h"

namespace {
// Turns null by itself when the window is deleted elsewhere, such as by the log's destroyed
// signal, so GetLogForm then builds a new one.
QPointer<TfrmLog> g_logForm;

const QColor kSelection(204, 204, 255);

// Cells with horizontal and vertical grid lines.
class TGridDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The cell is painted first so that the lines lie on top of the selection colour. Each cell
    // draws just its bottom and right edges; the neighbours supply the other two.
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(QColor(224, 224, 224));
    const QRect r = option.rect;
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
  }
};

}  // namespace

TfrmLog::TfrmLog(TOperationLog& log, QWidget* parent) : QWidget(parent), log_(&log) {
  // FormCreate reads the recording flag and the limit through log_, which must already be set.
  FormCreate();
  // The window observes the log and cannot outlive it.
  connect(&log, &QObject::destroyed, this, [this] { delete this; });
}

TfrmLog::~TfrmLog() = default;

void TfrmLog::FormCreate() {
  setWindowTitle(QCoreApplication::translate("ufrmLog", "로그"));
  resize(642, 491);
  QFont font(QStringLiteral("MS Shell Dlg 2"));
  font.setPointSize(8);
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* strip = new QWidget(this);
  strip->setFixedHeight(31);
  btnPlay = new QToolButton(strip);
  btnPlay->setObjectName(QStringLiteral("btnPlay"));
  btnPlay->setText(QStringLiteral("▶"));
  btnPlay->setGeometry(4, 4, 23, 22);
  btnPause = new QToolButton(strip);
  btnPause->setObjectName(QStringLiteral("btnPause"));
  btnPause->setText(QStringLiteral("||"));
  btnPause->setGeometry(32, 4, 23, 22);
  for (QToolButton* b : {btnPlay, btnPause}) {
    b->setCheckable(true);
    b->setAutoRaise(true);
  }
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  group->addButton(btnPlay);
  group->addButton(btnPause);
  // The buttons take over the log's state before toggled is connected, so opening the window
  // doesn't write to the log.
  btnPlay->setChecked(log_->Recording());
  btnPause->setChecked(!log_->Recording());
  // The group is exclusive, so this one connection serves both buttons: pressing btnPause unchecks
  // btnPlay, which arrives here as false.
  connect(btnPlay, &QToolButton::toggled, this, [this](bool on) {
    if (log_) log_->SetRecording(on);
  });
  edtLine = new QLineEdit(strip);
  edtLine->setObjectName(QStringLiteral("edtLine"));
  edtLine->setGeometry(60, 4, 121, 21);
  edtLine->setText(log_->RowLimit());
  // Typing 500 stores "5", "50" and "500" in turn. Storing a limit deletes nothing; rows go at the
  // next selection change or at the end of a batch that moves the focus.
  connect(edtLine, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (log_) log_->SetRowLimit(text);
  });
  layout->addWidget(strip);

  // The position in each list must match the Index that LogKindPicture returns, so the pictures
  // are added in index order.
  for (int i = 0; i < LogPictureCount(1); ++i) imlMain1 << QIcon(QPixmap::fromImage(DrawLogPicture(1, i)));
  for (int i = 0; i < LogPictureCount(2); ++i) imlMain2 << QIcon(QPixmap::fromImage(DrawLogPicture(2, i)));

  log_->Model()->SetImageLists(imlMain1, imlMain2);

  vstLog = new QTreeView(this);
  vstLog->setObjectName(QStringLiteral("vstLog"));
  vstLog->setModel(log_->Model());
  // The focused row is the log's: the row limit follows its changes.
  QItemSelectionModel* own = vstLog->selectionModel();
  vstLog->setSelectionModel(log_->Selection());
  // setSelectionModel doesn't delete the selection model that setModel created, so it is fetched
  // before the swap and deleted here. The shared one belongs to the log and stays when the window
  // closes.
  delete own;
  vstLog->setRootIsDecorated(false);
  vstLog->setItemsExpandable(false);
  // Lets the view measure one row instead of all of them, which matters with thousands of lines.
  vstLog->setUniformRowHeights(true);
  vstLog->setSelectionBehavior(QAbstractItemView::SelectRows);
  vstLog->setSelectionMode(QAbstractItemView::SingleSelection);
  vstLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vstLog->setAutoScroll(true);  // focusing a row scrolls it into view
  vstLog->setIconSize(QSize(LogPictureSize, LogPictureSize));
  vstLog->setItemDelegate(new TGridDelegate(vstLog));
  QPalette palette = vstLog->palette();
  // Setting both groups keeps the selected row looking the same while another window is active.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, kSelection);
    palette.setColor(group, QPalette::HighlightedText, Qt::black);
  }
  vstLog->setPalette(palette);

  QHeaderView* header = vstLog->header();
  header->setFixedHeight(17);
  QFont headerFont(QStringLiteral("MS Sans Serif"));
  headerFont.setPointSize(8);
  header->setFont(headerFont);
  header->setDefaultAlignment(Qt::AlignCenter);
  header->setSectionsMovable(true);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->resizeSection(LogColMessage, 362);
  header->resizeSection(LogColCode, 60);
  header->resizeSection(LogColTime, 150);
  // This must follow the call that makes all sections Interactive, which would otherwise undo it.
  // The message column then takes the spare width. Addressing columns by number works because the
  // model is already set.
  header->setSectionResizeMode(LogColMessage, QHeaderView::Stretch);
  layout->addWidget(vstLog);
}

QString TfrmLog::vstLogGetText(int row, int column) const { return LogCellText(log_->Row(row), column); }

// Writes list and index only when it returns true: kind 3 gives list 1, index 1, while kinds above
// 9 leave both untouched.
bool TfrmLog::vstLogGetImageIndexEx(int row, int column, int& list, int& index) const {
  if (column != LogColKind) return false;
  const auto picture = LogKindPicture(log_->Row(row).Kind);
  if (!picture) return false;
  list = picture->List;
  index = picture->Index;
  return true;
}

QString TfrmLog::vstLogGetHint(int row, int column) const { return LogCellHint(log_->Row(row), column); }

void TfrmLog::vstLogFreeNode(TLogInfo& row) { row.Message = QString(); }

// The log already does this on its own selection changes; a direct call deletes at most one
// further row.
void TfrmLog::vstLogChange() { log_->ApplyRowLimit(); }

bool TfrmLog::AddLog(uint8_t kind, int32_t code, const QString& message) { return log_->AddLog(kind, code, message); }

void TfrmLog::AppendLogInfo(uint8_t kind, const QString& message, int32_t code) { log_->AppendLogInfo(kind, message, code); }

void TfrmLog::FocusLastRow() { log_->FocusLastRow(); }

// Batches nest by a counter in the log, so every call needs its own EndBatch; held rows are
// announced when the outermost one ends.
void TfrmLog::BeginBatch() { log_->BeginBatch(); }

void TfrmLog::EndBatch() { log_->EndBatch(); }

void TfrmLog::showEvent(QShowEvent* event) {
  // The first time it is shown, the window is centred on the main window.
  if (!placed_) {
    placed_ = true;
    QRect around;
    // With several main windows, the last in the list decides the position; with none, the
    // screen's available area is used.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != this && qobject_cast<QMainWindow*>(w)) around = w->frameGeometry();
    if (around.isNull() && screen()) around = screen()->availableGeometry();
    // Around a centre of (800, 500), a 642 by 491 window moves to (479, 255).
    if (!around.isNull()) move(around.center() - QPoint(width() / 2, height() / 2));
    // Rows focused before the window existed are scrolled to as well.
    const QModelIndex current = vstLog->currentIndex();
    if (current.isValid()) vstLog->scrollTo(current);
  }
  QWidget::showEvent(event);
}

int TfrmLog::RowCount() const { return log_->RowCount(); }
const TLogInfo& TfrmLog::Row(int index) const { return log_->Row(index); }

TfrmLog* GetLogForm() {
  if (!g_logForm) {
    // The cast fails without an application object and also with a plain QCoreApplication, which
    // can't show widgets. The check comes before GetOperationLog, so a failed call creates no log.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) throw std::runtime_error("the log window needs a QApplication");
    // Owned by the application object: whatever window exists when it goes
    // away is destroyed with it, even one made after FreeLogForm.
    static QPointer<QCoreApplication> registeredFor;
    // Registers once per application object. The pointer empties when that object is destroyed, so
    // a later one is registered too, even at the same address.
    if (registeredFor != QCoreApplication::instance()) {
      registeredFor = QCoreApplication::instance();
      qAddPostRoutine(FreeLogForm);
    }
    g_logForm = new TfrmLog(GetOperationLog());
  }
  return g_logForm;
}

void FreeLogForm() {
  // The window goes first; otherwise the log's destroyed signal would delete it from within the
  // log's destructor. Without a window this deletes null, which does nothing, and the log is still
  // freed.
  delete g_logForm.data();
  g_logForm = nullptr;
  FreeOperationLog();
}
