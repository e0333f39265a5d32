#pragma once
// The [History] section of config.ini: whether every clipboard change is
// kept, how many clips without shortcuts stay, and which programs' copies
// are never read.
#include <QString>
#include <QStringList>

struct THistorySettings {
  static constexpr int kDefaultLimit = 1000;
  static constexpr int kMinLimit = 1;
  static constexpr int kMaxLimit = 100000;

  bool Enabled = false;
  int Limit = kDefaultLimit;
  QStringList Ignore = DefaultIgnore();

  // The common password managers on Linux: program names, X11 classes and
  // Wayland app ids.
  static QStringList DefaultIgnore();
  // "a, b,,c" -> {a, b, c}: names split at commas, blanks trimmed, empty
  // names and names holding control characters dropped, each kept once
  // (ignoring case).
  static QStringList ParseIgnore(const QString& text);
  static QString IgnoreText(const QStringList& names);
  // A Limit as written (any integer) brought into the range.
  static int ClampLimit(int value);
  bool operator==(const THistorySettings&) const = default;
};
