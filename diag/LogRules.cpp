#include "diag/LogRules.h"


#include <QCoreApplication>

#include <limits>

#include <cmath>

namespace {
const QDate kLogEpoch(1899, 12, 30);
constexpr double kMsecsPerDay = 86400000.0;

// The locale's long time format without its time-zone field: the log shows
// local wall-clock time, and the zone name only adds noise to each row.
QString TimeFormatWithoutZone(const QLocale& locale) {
  const QString format = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out += c;
  }
  return out.simplified();
}
}  // namespace

std::optional<TLogPicture> LogKindPicture(uint8_t kind) {
  switch (kind) {
    case 0: case 1: return TLogPicture{1, 0};
    case 2: case 3: return TLogPicture{1, 1};
    case 4: case 5: return TLogPicture{1, 2};
    case 6: case 7: return TLogPicture{2, 0};
    case 8: case 9: return TLogPicture{2, 1};
    default: return std::nullopt;
  }
}

std::optional<TLogBox> LogKindBox(uint8_t kind, int32_t code, const QString& message) {
  // Most lines (kind 0) have no box: the text with the code is made only for one.
  const auto withCode = [&] { return message + QStringLiteral(" (") + QString::number(code) + QStringLiteral(")"); };
  switch (kind) {
    case 1: return TLogBox{QCoreApplication::translate("LogRules", "확인"), message, IMessageBox::TIcon::Information};
    case 3: return TLogBox{QCoreApplication::translate("LogRules", "오류"), withCode(), IMessageBox::TIcon::Error};
    case 5: return TLogBox{QCoreApplication::translate("LogRules", "경고"), withCode(), IMessageBox::TIcon::Warning};
    case 7: return TLogBox{QCoreApplication::translate("LogRules", "정보"), message, IMessageBox::TIcon::Information};
    case 9: return TLogBox{QCoreApplication::translate("LogRules", "확인"), withCode(), IMessageBox::TIcon::Question};
    default: return std::nullopt;
  }
}

double DateTimeToLogTime(const QDateTime& local) {
  const QDateTime t = local.toLocalTime();
  const qint64 days = kLogEpoch.daysTo(t.date());
  const double fraction = t.time().msecsSinceStartOfDay() / kMsecsPerDay;
  // Before the epoch the day count is negative and the time of day still
  // counts forward, as the value's own convention has it.
  return days >= 0 ? days + fraction : days - fraction;
}

QDateTime LogTimeToDateTime(double time) {
  if (!std::isfinite(time)) return {};
  const double days = std::trunc(time);
  qint64 msecs = std::llround(std::fabs(time - days) * kMsecsPerDay);
  if (msecs >= static_cast<qint64>(kMsecsPerDay)) msecs = static_cast<qint64>(kMsecsPerDay) - 1;
  return QDateTime(kLogEpoch.addDays(static_cast<qint64>(days)), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

double LogTimeNow() {
  // The local offset is looked up once per quarter hour of UTC: every zone
  // changes its offset on a quarter hour, and a lookup per line made loading
  // many clips (two lines each) measurably slower.
  constexpr qint64 kSlotMs = 15 * 60 * 1000;
  constexpr qint64 kDaysBeforeUnixEpoch = 25569;  // 1899-12-30 to 1970-01-01
  thread_local qint64 slot = std::numeric_limits<qint64>::min();
  thread_local qint64 offsetMs = 0;
  const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
  const qint64 now = utcMs >= 0 ? utcMs / kSlotMs : (utcMs - kSlotMs + 1) / kSlotMs;
  if (now != slot) {
    slot = now;
    offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc()) * 1000;
  }
  const qint64 localMs = utcMs + offsetMs;
  const qint64 day = qint64(kMsecsPerDay);
  const qint64 days = (localMs >= 0 ? localMs / day : (localMs - day + 1) / day) + kDaysBeforeUnixEpoch;
  const double fraction = double(localMs - (days - kDaysBeforeUnixEpoch) * day) / kMsecsPerDay;
  return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QString FormatLogTime(double time, const QLocale& locale) {
  const QDateTime t = LogTimeToDateTime(time);
  if (!t.isValid()) return {};
  const QString date = locale.toString(t.date(), QLocale::ShortFormat);
  if (time == std::trunc(time)) return date;
  return date + QLatin1Char(' ') + locale.toString(t.time(), TimeFormatWithoutZone(locale));
}

QString LogCellText(const TLogInfo& row, int column, const QLocale& locale) {
  switch (column) {
    case LogColMessage: return row.Message;
    case LogColCode: return QString::number(row.Code);
    case LogColTime: return FormatLogTime(row.Time, locale);
    default: return {};
  }
}

QString LogCellHint(const TLogInfo& row, int column, const QLocale& locale) {
  return column >= LogColMessage && column <= LogColTime ? LogCellText(row, column, locale) : QString();
}
