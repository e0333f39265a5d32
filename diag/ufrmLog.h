#pragma once
// The operation log: every operation reports how it ended with one line.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

struct TLogInfo {
  QString Message;
  uint8_t Kind = 0;
  double Time = 0;  // days since 1899-12-30, local time
  int32_t Code = 0;
};

// The hidden log window. Rows stay in memory for the run.
class TfrmLog : public QWidget {
  Q_OBJECT
public:
  explicit TfrmLog(QWidget* parent = nullptr);
  ~TfrmLog() override;

  // Shows the box of an odd kind, then appends the row while recording.
  // True when it swallowed an exception.
  bool AddLog(uint8_t kind, int32_t code, const QString& message);
  void AppendLogInfo(uint8_t kind, const QString& message, int32_t code);
  void FocusLastRow();

  int RowCount() const;
  const TLogInfo& Row(int index) const;

private:
  std::vector<TLogInfo> rows_;
};

int32_t WriteLog(uint8_t kind, int32_t code, const QString& message);
void WriteLogText(const QString& message);
TfrmLog* GetLogForm();
void FreeLogForm();
