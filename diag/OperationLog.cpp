#include "diag/OperationLog.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <algorithm>

#include "platform/IMessageBox.h"
#include "platform/Platform.h"

namespace {
QPointer<TOperationLog> g_log;
TLogBoxPresenter g_presenter;

void PresentThroughPlatform(const TLogBox& box) { GetPlatform().MessageBox->Show(box.Caption, box.Text, box.Icon); }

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

TOperationLog::TOperationLog(QObject* parent) : QObject(parent) {
  model_ = new TLogModel(this);
  model_->OnFreeRow = [](TLogInfo& row) { row.Message = QString(); };
  selection_ = new QItemSelectionModel(model_, this);
  connect(selection_, &QItemSelectionModel::selectionChanged, this, [this] { ApplyRowLimit(); });
}

TOperationLog::~TOperationLog() {
  if (model_) model_->OnFreeRow = nullptr;
}

void TOperationLog::ApplyRowLimit() {
  // Deleting a selected row makes the selection report a change of its own;
  // that nested notice must not delete a second row.
  if (trimming_) return;
  try {
    bool ok = false;
    qint64 limit = rowLimit_.toLongLong(&ok);
    if (!ok) limit = 0;
    if (model_->Count() > 0 && model_->Count() > limit) {
      TFlagGuard guard(trimming_);
      model_->RemoveFirst();
    }
  } catch (...) {
    // A notice of the selection has nobody to report to.
  }
}

bool TOperationLog::AddLog(uint8_t kind, int32_t code, const QString& message) {
  try {
    if (const auto box = LogKindBox(kind, code, message)) {
      // The box runs an event loop: the views see every row written so far.
      if (model_->Holding()) {
        model_->Release();
        model_->Hold();
      }
      QPointer<TOperationLog> self(this);
      (g_presenter ? g_presenter : PresentThroughPlatform)(*box);
      // The box runs a nested event loop; the log may be gone afterwards.
      if (!self) return false;
    }
    if (recording_) {
      AppendLogInfo(kind, message, code);
      FocusLastRow();
    }
    return false;
  } catch (...) {
    return true;
  }
}

void TOperationLog::AppendLogInfo(uint8_t kind, const QString& message, int32_t code) {
  TLogInfo row;
  row.Message = message;
  row.Kind = kind;
  row.Time = LogTimeNow();
  row.Code = code;
  model_->Append(std::move(row));
}

void TOperationLog::BeginBatch() {
  if (batch_++ == 0) model_->Hold();
}

void TOperationLog::EndBatch() {
  if (batch_ == 0 || --batch_ > 0) return;
  if (!focusPending_) {
    model_->Release();
    return;
  }
  focusPending_ = false;
  // What one focus per line would have left: the newest rows up to the limit.
  bool ok = false;
  qint64 limit = rowLimit_.toLongLong(&ok);
  if (!ok) limit = 0;
  if (model_->Count() > limit) {
    TFlagGuard guard(trimming_);
    model_->RemoveFirst(static_cast<int>(model_->Count() - std::max<qint64>(limit, 1)));
  }
  model_->Release();
  FocusLastRow();
}

void TOperationLog::FocusLastRow() {
  if (batch_ > 0) {
    focusPending_ = true;
    return;
  }
  const int count = model_->Count();
  if (count == 0) return;
  const QModelIndex last = model_->index(count - 1, 0);
  selection_->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TOperationLog::RowCount() const { return model_->Count(); }
const TLogInfo& TOperationLog::Row(int index) const { return model_->Row(index); }

TOperationLog& GetOperationLog() {
  if (!g_log) g_log = new TOperationLog();
  return *g_log;
}

void FreeOperationLog() {
  delete g_log.data();
  g_log = nullptr;
}

TLogBatch::TLogBatch() : log_(&GetOperationLog()) { log_->BeginBatch(); }

TLogBatch::~TLogBatch() {
  if (log_) log_->EndBatch();
}

void SetLogBoxPresenter(TLogBoxPresenter presenter) { g_presenter = std::move(presenter); }

int32_t WriteLog(uint8_t kind, int32_t code, const QString& message) {
  try {
    QPointer<TOperationLog> log = &GetOperationLog();
    log->AddLog(kind, code, message);
    if (log) log->FocusLastRow();
    return 0;
  } catch (...) {
    return 1;
  }
}

void WriteLogText(const QString& message) {
  try {
    GetOperationLog().AddLog(0, 0, message);
  } catch (...) {
    // Logging never fails towards its caller.
  }
}
