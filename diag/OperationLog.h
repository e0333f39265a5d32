#pragma once
// The operation log: every operation reports how it ended with one line.
// The rows, the boxes of the odd kinds, recording on or off and the row limit
// live here without any window, so logging works in a program without a
// QApplication. The log window (diag/ufrmLog.h) is one observer of it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "diag/LogModel.h"
#include "diag/LogRules.h"

class QItemSelectionModel;

// Shows the box of an odd kind before its row is written; it may run a
// nested event loop. The default one shows it through the platform's
// message box.
using TLogBoxPresenter = std::function<void(const TLogBox&)>;

class TOperationLog : public QObject {
  Q_OBJECT
public:
  explicit TOperationLog(QObject* parent = nullptr);
  ~TOperationLog() override;

  // Shows the box of an odd kind, then appends the row while recording.
  // True when it swallowed an exception.
  bool AddLog(uint8_t kind, int32_t code, const QString& message);
  // Appends one row at the end, stamped with the current local time.
  void AppendLogInfo(uint8_t kind, const QString& message, int32_t code);
  // Makes the newest row the focused (and selected) row. Inside a batch this
  // happens once, when the batch ends.
  void FocusLastRow();
  // Many lines in a row (loading the clips): the focus moves once at the
  // end, and the row limit is applied then.
  void BeginBatch();
  void EndBatch();

  int RowCount() const;
  const TLogInfo& Row(int index) const;
  TLogModel* Model() const { return model_; }
  // The focused row; a view of the log shares it.
  QItemSelectionModel* Selection() const { return selection_; }

  // Off: no rows are written (the boxes still show).
  bool Recording() const { return recording_; }
  void SetRecording(bool on) { recording_ = on; }
  // The highest number of rows to keep, as the user typed it; a text that is
  // not a number keeps none.
  QString RowLimit() const { return rowLimit_; }
  void SetRowLimit(const QString& limit) { rowLimit_ = limit; }
  // Runs on every change of the focused row: deletes the oldest row when
  // there are more than the limit.
  void ApplyRowLimit();

private:
  TLogModel* model_ = nullptr;
  QItemSelectionModel* selection_ = nullptr;
  bool recording_ = true;
  QString rowLimit_ = QStringLiteral("2000");
  bool trimming_ = false;
  int batch_ = 0;
  bool focusPending_ = false;
};

// The log, created empty on first use.
TOperationLog& GetOperationLog();
// Deletes the log and its rows; the next use starts an empty one.
void FreeOperationLog();
// Installs the presenter of the boxes; an empty one restores the default.
void SetLogBoxPresenter(TLogBoxPresenter presenter);

// Writes one line; 0, or 1 when something inside failed. Never throws.
int32_t WriteLog(uint8_t kind, int32_t code, const QString& message);
// A success line (kind 0, code 0) without the focusing step. Never throws.
void WriteLogText(const QString& message);

// Holds the log in a batch for one scope (see TOperationLog::BeginBatch).
class TLogBatch {
public:
  TLogBatch();
  ~TLogBatch();
  TLogBatch(const TLogBatch&) = delete;
  TLogBatch& operator=(const TLogBatch&) = delete;

private:
  QPointer<TOperationLog> log_;
};
