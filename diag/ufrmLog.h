#pragma once
// The operation log: every operation reports how it ended with one line.
// The window is created hidden by the first log call and is never shown by
// the program; the odd kinds put their message in a box in front of the user.
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "diag/LogModel.h"
#include "diag/LogRules.h"

class QLineEdit;
class QToolButton;
class QTreeView;

// The hidden log window. Rows stay in memory for the run.
class TfrmLog : public QWidget {
  Q_OBJECT
public:
  explicit TfrmLog(QWidget* parent = nullptr);
  ~TfrmLog() override;

  // Shows the box of an odd kind, then appends the row while recording.
  // True when it swallowed an exception.
  bool AddLog(uint8_t kind, int32_t code, const QString& message);
  // Appends one row at the end, stamped with the current local time.
  void AppendLogInfo(uint8_t kind, const QString& message, int32_t code);
  // Makes the newest row the focused (and selected) row and scrolls to it.
  // Inside a batch this happens once, when the batch ends.
  void FocusLastRow();
  // Many lines in a row (loading the clips): the view is moved once at the
  // end, and the row limit is applied then.
  void BeginBatch();
  void EndBatch();

  int RowCount() const;
  const TLogInfo& Row(int index) const;
  TLogModel* Model() const { return model_; }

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
  TLogModel* model_ = nullptr;
  bool placed_ = false;
  bool trimming_ = false;
  int batch_ = 0;
  bool focusPending_ = false;
};

// Writes one line; 0, or 1 when something inside failed. Never throws.
int32_t WriteLog(uint8_t kind, int32_t code, const QString& message);
// A success line (kind 0, code 0) without the focusing step. Never throws.
void WriteLogText(const QString& message);
// The log window, created hidden on first use. Throws when no QApplication exists.
TfrmLog* GetLogForm();
void FreeLogForm();

// Holds the log in a batch for one scope (see TfrmLog::BeginBatch).
class TLogBatch {
public:
  TLogBatch();
  ~TLogBatch();
  TLogBatch(const TLogBatch&) = delete;
  TLogBatch& operator=(const TLogBatch&) = delete;

private:
  QPointer<TfrmLog> form_;
};
