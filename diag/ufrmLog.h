#pragma once
// The log window: a view of the operation log (diag/OperationLog.h), made
// hidden at start-up and never shown by the program. Its buttons turn the
// log's recording on and off, its line field holds the log's row limit.
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "diag/OperationLog.h"

class QLineEdit;
class QToolButton;
class QTreeView;

// The hidden log window. The rows stay in the log for the run.
class TfrmLog : public QWidget {
  Q_OBJECT
public:
  // Shows log, which must outlive the window; when the log goes, so does the window.
  explicit TfrmLog(TOperationLog& log, QWidget* parent = nullptr);
  ~TfrmLog() override;

  // Shows the box of an odd kind, then appends the row while recording.
  // True when it swallowed an exception.
  bool AddLog(uint8_t kind, int32_t code, const QString& message);
  // Appends one row at the end, stamped with the current local time.
  void AppendLogInfo(uint8_t kind, const QString& message, int32_t code);
  // Makes the newest row the focused (and selected) row and scrolls to it.
  // Inside a batch this happens once, when the batch ends.
  void FocusLastRow();
  // Many lines in a row: see TOperationLog::BeginBatch.
  void BeginBatch();
  void EndBatch();

  int RowCount() const;
  const TLogInfo& Row(int index) const;
  TLogModel* Model() const { return log_->Model(); }

  // The view's events.
  void FormCreate();
  QString vstLogGetText(int row, int column) const;
  // False when the cell has no picture; list is 1 (imlMain1) or 2 (imlMain2).
  bool vstLogGetImageIndexEx(int row, int column, int& list, int& index) const;
  QString vstLogGetHint(int row, int column) const;
  void vstLogFreeNode(TLogInfo& row);
  // The row limit: deletes the oldest row when there are more than edtLine says.
  void vstLogChange();

  QToolButton* btnPlay = nullptr;   // down: recording on
  QToolButton* btnPause = nullptr;  // down: no rows are written
  QLineEdit* edtLine = nullptr;     // highest number of rows to keep
  QTreeView* vstLog = nullptr;
  QList<QIcon> imlMain1, imlMain2;

protected:
  void showEvent(QShowEvent* event) override;

private:
  QPointer<TOperationLog> log_;
  bool placed_ = false;
};

// The log window over GetOperationLog(), created hidden on first use. Throws
// when no QApplication exists.
TfrmLog* GetLogForm();
// Deletes the window and empties the log.
void FreeLogForm();
