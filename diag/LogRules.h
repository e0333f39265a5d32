#pragma once
// The rules of the operation log that need no window: what each kind shows,
// and how a row reads in each column.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

#include "platform/IMessageBox.h"

// One row of the log.
struct TLogInfo {
  QString Message;
  uint8_t Kind = 0;
  double Time = 0;  // days since 1899-12-30, local time; the fraction is the time of day
  int32_t Code = 0;
};

// The log's columns.
enum TLogColumn : int { LogColKind = 0, LogColMessage = 1, LogColCode = 2, LogColTime = 3, LogColumnCount = 4 };

// A kind's picture: image list 1 or 2 and the index in it.
struct TLogPicture {
  int List;
  int Index;
  bool operator==(const TLogPicture&) const = default;
};
// None for kinds above 9.
std::optional<TLogPicture> LogKindPicture(uint8_t kind);

// The box an odd kind shows before its row is written.
struct TLogBox {
  QString Caption;
  QString Text;
  IMessageBox::TIcon Icon;
};
std::optional<TLogBox> LogKindBox(uint8_t kind, int32_t code, const QString& message);

// Date-time values as the log keeps them.
double DateTimeToLogTime(const QDateTime& local);
QDateTime LogTimeToDateTime(double time);
double LogTimeNow();

// The locale's short date, a space and its long time (without a time-zone
// name); the time is left out when the value is exactly midnight.
QString FormatLogTime(double time, const QLocale& locale = QLocale());

// The text of a cell; column 0 has none (its picture stands for the kind).
QString LogCellText(const TLogInfo& row, int column, const QLocale& locale = QLocale());
// The tooltip of a cell: the cell text for columns 1 to 3, none for column 0.
QString LogCellHint(const TLogInfo& row, int column, const QLocale& locale = QLocale());
