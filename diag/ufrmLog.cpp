#include "diag/ufrmLog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "diag/LogImages.h"
#include "platform/IMessageBox.h"
#include "platform/Platform.h"

namespace {
QPointer<TfrmLog> g_logForm;

const QColor kSelection(204, 204, 255);

// Cells with horizontal and vertical grid lines.
class TGridDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(QColor(224, 224, 224));
    const QRect r = option.rect;
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
  }
};

// Clears a flag when the scope ends, also on an exception.
class TFlagGuard {
public:
  explicit TFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagGuard() { flag_ = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
  bool& flag_;
};
}  // namespace

TfrmLog::TfrmLog(QWidget* parent) : QWidget(parent) { FormCreate(); }

TfrmLog::~TfrmLog() {
  if (model_) model_->OnFreeRow = nullptr;
}

void TfrmLog::FormCreate() {
  setWindowTitle(QStringLiteral("로그"));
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
  btnPlay->setChecked(true);
  edtLine = new QLineEdit(strip);
  edtLine->setObjectName(QStringLiteral("edtLine"));
  edtLine->setGeometry(60, 4, 121, 21);
  edtLine->setText(QStringLiteral("2000"));
  layout->addWidget(strip);

  for (int i = 0; i < LogPictureCount(1); ++i) imlMain1 << QIcon(QPixmap::fromImage(DrawLogPicture(1, i)));
  for (int i = 0; i < LogPictureCount(2); ++i) imlMain2 << QIcon(QPixmap::fromImage(DrawLogPicture(2, i)));

  model_ = new TLogModel(this);
  model_->SetImageLists(imlMain1, imlMain2);
  model_->OnFreeRow = [this](TLogInfo& row) { vstLogFreeNode(row); };

  vstLog = new QTreeView(this);
  vstLog->setObjectName(QStringLiteral("vstLog"));
  vstLog->setModel(model_);
  vstLog->setRootIsDecorated(false);
  vstLog->setItemsExpandable(false);
  vstLog->setUniformRowHeights(true);
  vstLog->setSelectionBehavior(QAbstractItemView::SelectRows);
  vstLog->setSelectionMode(QAbstractItemView::SingleSelection);
  vstLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vstLog->setAutoScroll(true);  // focusing a row scrolls it into view
  vstLog->setIconSize(QSize(LogPictureSize, LogPictureSize));
  vstLog->setItemDelegate(new TGridDelegate(vstLog));
  QPalette palette = vstLog->palette();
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
  header->setSectionResizeMode(LogColMessage, QHeaderView::Stretch);
  layout->addWidget(vstLog);

  connect(vstLog->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { vstLogChange(); });
}

QString TfrmLog::vstLogGetText(int row, int column) const { return LogCellText(model_->Row(row), column); }

bool TfrmLog::vstLogGetImageIndexEx(int row, int column, int& list, int& index) const {
  if (column != LogColKind) return false;
  const auto picture = LogKindPicture(model_->Row(row).Kind);
  if (!picture) return false;
  list = picture->List;
  index = picture->Index;
  return true;
}

QString TfrmLog::vstLogGetHint(int row, int column) const { return LogCellHint(model_->Row(row), column); }

void TfrmLog::vstLogFreeNode(TLogInfo& row) { row.Message = QString(); }

void TfrmLog::vstLogChange() {
  // Deleting a selected row makes the view report a selection change of its
  // own; that nested notice must not delete a second row.
  if (trimming_) return;
  try {
    bool ok = false;
    qint64 limit = edtLine->text().toLongLong(&ok);
    if (!ok) limit = 0;
    if (model_->Count() > 0 && model_->Count() > limit) {
      TFlagGuard guard(trimming_);
      model_->RemoveFirst();
    }
  } catch (...) {
    // A notice from the view has nobody to report to.
  }
}

bool TfrmLog::AddLog(uint8_t kind, int32_t code, const QString& message) {
  try {
    if (const auto box = LogKindBox(kind, code, message)) {
      QPointer<TfrmLog> self(this);
      GetPlatform().MessageBox->Show(box->Caption, box->Text, box->Icon);
      // The box runs a nested event loop; the window may be gone afterwards.
      if (!self) return false;
    }
    if (btnPlay->isChecked()) {
      AppendLogInfo(kind, message, code);
      FocusLastRow();
    }
    return false;
  } catch (...) {
    return true;
  }
}

void TfrmLog::AppendLogInfo(uint8_t kind, const QString& message, int32_t code) {
  TLogInfo row;
  row.Message = message;
  row.Kind = kind;
  row.Time = LogTimeNow();
  row.Code = code;
  model_->Append(std::move(row));
}

void TfrmLog::BeginBatch() { ++batch_; }

void TfrmLog::EndBatch() {
  if (batch_ == 0 || --batch_ > 0 || !focusPending_) return;
  focusPending_ = false;
  // What one focus per line would have left: the newest rows up to the limit.
  bool ok = false;
  qint64 limit = edtLine->text().toLongLong(&ok);
  if (!ok) limit = 0;
  if (model_->Count() > limit) {
    TFlagGuard guard(trimming_);
    model_->RemoveFirst(static_cast<int>(model_->Count() - std::max<qint64>(limit, 1)));
  }
  FocusLastRow();
}

void TfrmLog::FocusLastRow() {
  if (batch_ > 0) {
    focusPending_ = true;
    return;
  }
  const int count = model_->Count();
  if (count == 0) return;
  const QModelIndex last = model_->index(count - 1, 0);
  // The view scrolls to a new current row itself (auto-scroll); while it is
  // hidden it does so when it is shown, which spares a relayout per line.
  vstLog->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TfrmLog::showEvent(QShowEvent* event) {
  // The first time it is shown, the window is centred on the main window.
  if (!placed_) {
    placed_ = true;
    QRect around;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != this && qobject_cast<QMainWindow*>(w)) around = w->frameGeometry();
    if (around.isNull() && screen()) around = screen()->availableGeometry();
    if (!around.isNull()) move(around.center() - QPoint(width() / 2, height() / 2));
  }
  QWidget::showEvent(event);
}

int TfrmLog::RowCount() const { return model_->Count(); }
const TLogInfo& TfrmLog::Row(int index) const { return model_->Row(index); }

int32_t WriteLog(uint8_t kind, int32_t code, const QString& message) {
  try {
    QPointer<TfrmLog> form = GetLogForm();
    form->AddLog(kind, code, message);
    if (form) form->FocusLastRow();
    return 0;
  } catch (...) {
    return 1;
  }
}

void WriteLogText(const QString& message) {
  try {
    GetLogForm()->AddLog(0, 0, message);
  } catch (...) {
    // Logging never fails towards its caller.
  }
}

TfrmLog* GetLogForm() {
  if (!g_logForm) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) throw std::runtime_error("the log window needs a QApplication");
    // Owned by the application object: whatever window exists when it goes
    // away is destroyed with it, even one made after FreeLogForm.
    static QPointer<QCoreApplication> registeredFor;
    if (registeredFor != QCoreApplication::instance()) {
      registeredFor = QCoreApplication::instance();
      qAddPostRoutine(FreeLogForm);
    }
    g_logForm = new TfrmLog();
  }
  return g_logForm;
}

TLogBatch::TLogBatch() {
  try {
    form_ = GetLogForm();
    form_->BeginBatch();
  } catch (...) {
    form_ = nullptr;
  }
}

TLogBatch::~TLogBatch() {
  if (form_) form_->EndBatch();
}

void FreeLogForm() {
  delete g_logForm.data();
  g_logForm = nullptr;
}
