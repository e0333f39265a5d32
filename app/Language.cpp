/*
 * Picks Korean or English for the interface from the locale variables and loads the English
 * translation when it is wanted. The source strings are Korean, so that choice installs nothing
 * and counts as success. InstallInterfaceTranslation needs an existing QCoreApplication, which
 * becomes the translator's parent, and affects lookups made after it.
 */
#include "app/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTranslator>

#ifndef PAVLON_INSTALLED_TRANSLATIONS
#define PAVLON_INSTALLED_TRANSLATIONS "/usr/share/pavlon/translations"
#endif

namespace {
// The language part of a locale name: "ko_KR.UTF-8" -> "ko", "C.UTF-8" -> "C".
QString LanguageOf(const QString& locale) {
  qsizetype end = locale.size();
  for (QChar c : {QLatin1Char('_'), QLatin1Char('.'), QLatin1Char('@')}) {
    const qsizetype at = locale.indexOf(c);
    if (at >= 0 && at < end) end = at;
  }
  return locale.left(end);
}
}  // namespace

TInterfaceLanguage ChooseInterfaceLanguage(const std::function<QString(const char*)>& env) {
  // A variable that is set but empty counts as unset, and the next one is asked.
  QString locale = env("LC_ALL");
  if (locale.isEmpty()) locale = env("LC_MESSAGES");
  if (locale.isEmpty()) locale = env("LANG");
  const QString language = LanguageOf(locale);
  // Returns before LANGUAGE is read, so LANG=C with LANGUAGE=en stays Korean.
  if (language.isEmpty() || language == QLatin1String("C") || language == QLatin1String("POSIX"))
    return TInterfaceLanguage::Korean;

  // Entries other than ko and en are passed over: "de:en" gives English.
  for (const QString& entry : env("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString wanted = LanguageOf(entry);
    if (wanted == QLatin1String("ko")) return TInterfaceLanguage::Korean;
    if (wanted == QLatin1String("en")) return TInterfaceLanguage::English;
  }
  return language == QLatin1String("ko") ? TInterfaceLanguage::Korean : TInterfaceLanguage::English;
}

QString AlreadyRunningLine() { return QCoreApplication::translate("Pavlon", "Pavlon이 이미 실행 중입니다"); }

QStringList TranslationFolders(const QString& executablePath) {
  QStringList folders;
  if (!executablePath.isEmpty())
    folders << QDir::cleanPath(QFileInfo(executablePath).absolutePath() + QStringLiteral("/../share/pavlon/translations"));
  // For /usr/bin/pavlon the folder derived above equals the default one here, so it is listed
  // once.
  const QString installed = QStringLiteral(PAVLON_INSTALLED_TRANSLATIONS);
  if (!folders.contains(installed)) folders << installed;
  return folders;
}

bool InstallInterfaceTranslation(const QString& executablePath) {
  const auto env = [](const char* name) { return QString::fromLocal8Bit(qgetenv(name)); };
  if (ChooseInterfaceLanguage(env) != TInterfaceLanguage::English) return true;
  auto* translator = new QTranslator(QCoreApplication::instance());
  for (const QString& folder : TranslationFolders(executablePath)) {
    if (translator->load(QStringLiteral("pavlon_en"), folder)) {
      QCoreApplication::installTranslator(translator);
      return true;
    }
  }
  delete translator;
  return false;
}
