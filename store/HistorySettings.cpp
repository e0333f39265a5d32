/*
 * Normalizes history settings: ignore lists pass through one filter both when read from text and
 * when written back, and limits are clamped.
 */
#include "store/HistorySettings.h"

#include <algorithm>

QStringList THistorySettings::DefaultIgnore() {
  return {QStringLiteral("keepassxc"),
          QStringLiteral("org.keepassxc.KeePassXC"),
          QStringLiteral("keepassx"),
          QStringLiteral("keepass2"),
          QStringLiteral("bitwarden"),
          QStringLiteral("1password"),
          QStringLiteral("enpass"),
          QStringLiteral("keeweb"),
          QStringLiteral("qtpass"),
          QStringLiteral("gopass"),
          QStringLiteral("buttercup"),
          QStringLiteral("nordpass"),
          QStringLiteral("proton-pass"),
          QStringLiteral("org.gnome.World.Secrets"),
          QStringLiteral("gnome-passwordsafe"),
          QStringLiteral("seahorse"),
          QStringLiteral("org.gnome.seahorse.Application")};
}

QStringList THistorySettings::ParseIgnore(const QString& text) {
  QStringList names;
  for (const QString& part : text.split(QLatin1Char(','))) {
    const QString name = part.trimmed();
    if (name.isEmpty()) continue;
    // Trimming has already removed control whitespace at the ends, so "a\n" stays as "a" but
    // "a\nb" is dropped whole.
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) continue;
    // The first spelling wins: "Foo,foo" gives only "Foo".
    if (names.contains(name, Qt::CaseInsensitive)) continue;
    names << name;
  }
  return names;
}

// Parsing the joined text again applies the same filter; a name holding a comma therefore comes
// out as two names.
QString THistorySettings::IgnoreText(const QStringList& names) { return ParseIgnore(names.join(QLatin1Char(','))).join(QLatin1Char(',')); }

int THistorySettings::ClampLimit(int value) { return std::clamp(value, kMinLimit, kMaxLimit); }
