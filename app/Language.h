#pragma once
// Which language the interface speaks. The program's own texts are Korean;
// English comes from Qt's translation system (translations/pavlon_en.ts,
// built into pavlon_en.qm and installed beside the program's data).
#include <QString>
#include <functional>

enum class TInterfaceLanguage { Korean, English };

// Korean under the C and POSIX locales and under Korean locales, English for
// every other language. The messages locale is LC_ALL, else LC_MESSAGES,
// else LANG, as the C library reads it; under a locale other than C, the
// LANGUAGE priority list (GNU gettext) comes first: its first entry that is
// Korean or English wins. env returns the variable's value, empty when unset.
TInterfaceLanguage ChooseInterfaceLanguage(const std::function<QString(const char*)>& env);

// What a second start in the session prints on stderr, in the interface
// language (once InstallInterfaceTranslation ran).
QString AlreadyRunningLine();

// Where pavlon_en.qm is looked for, first match wins: the program's own
// share folder (<prefix>/bin/pavlon -> <prefix>/share/pavlon/translations,
// which also holds for a build tree), then the folder it was built for.
QStringList TranslationFolders(const QString& executablePath);

// Installs the English translation on the running application when the
// environment asks for English. False when it asks for English and no
// translation file could be loaded (the interface then stays Korean).
bool InstallInterfaceTranslation(const QString& executablePath);
