#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTranslator>
#include <map>

#include "app/Language.h"
#include "about/About.h"
#include "about/mtVisualization.h"
#include "app/ufrmMain.h"
#include "app/ufrmpreferences.h"
#include <QLabel>
#include "tests/support/RecordingPlatform.h"

#ifndef PAVLON_BUILD_TRANSLATIONS
// Keeps the file compiling when the build does not define the folder that holds the translation.
#define PAVLON_BUILD_TRANSLATIONS ""
#endif

TEST(InterfaceLanguage, KoreanForCAndKoreanLocalesEnglishForEveryOtherLanguage) {
  using L = TInterfaceLanguage;
  struct Case {
    // A variable left out of the map counts as unset. With nothing set at all the result is
    // Korean, the same as for the C locale.
    std::map<std::string, QString> Env;
    L Expected;
  } cases[] = {
      {{}, L::Korean},
      {{{"LANG", "C"}}, L::Korean},
      {{{"LANG", "C.UTF-8"}}, L::Korean},
      {{{"LANG", "POSIX"}}, L::Korean},
      {{{"LANG", "ko_KR.UTF-8"}}, L::Korean},
      {{{"LANG", "ko_KR.EUC-KR"}}, L::Korean},
      {{{"LANG", "ko"}}, L::Korean},
      {{{"LANG", "en_US.UTF-8"}}, L::English},
      {{{"LANG", "de_DE.UTF-8"}}, L::English},
      {{{"LANG", "ja_JP.UTF-8"}}, L::English},
      {{{"LANG", "sr_RS@latin"}}, L::English},
      // LC_ALL over LC_MESSAGES over LANG
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "C.UTF-8"}}, L::Korean},
      {{{"LANG", "ko_KR.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, L::English},
      {{{"LC_MESSAGES", "ko_KR.UTF-8"}, {"LC_ALL", "fr_FR.UTF-8"}}, L::English},
      // LANGUAGE, as gettext reads it: ignored under C, its first ko or en entry wins
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}}, L::Korean},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ko:en"}}, L::Korean},
      {{{"LANG", "ko_KR.UTF-8"}, {"LANGUAGE", "en_GB:en"}}, L::English},
      {{{"LANG", "ko_KR.UTF-8"}, {"LANGUAGE", "de:fr"}}, L::Korean},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:ko"}}, L::Korean},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [k, v] : c.Env) shown += k + "=" + v.toStdString() + " ";
    // Stands in for the environment and returns a null QString for a missing name. For
    // LANG=ko_KR.UTF-8 with LANGUAGE=de:fr, neither entry is ko or en, so the locale decides and
    // the answer is Korean; de:ko skips de and takes ko.
    const auto env = [&c](const char* name) {
      const auto it = c.Env.find(name);
      return it == c.Env.end() ? QString() : it->second;
    };
    EXPECT_EQ(ChooseInterfaceLanguage(env), c.Expected) << shown;
  }
}

TEST(InterfaceLanguage, TranslationsAreLookedForBesideTheProgramFirst) {
  const QStringList folders = TranslationFolders(QStringLiteral("/opt/pavlon/bin/pavlon"));
  // Stops the test before folders[0] could index an empty list.
  ASSERT_GE(folders.size(), 2);
  EXPECT_EQ(folders[0], QStringLiteral("/opt/pavlon/share/pavlon/translations"));
  // For a program in /usr/bin the folder derived from its path is /usr/share/pavlon/translations.
  // The count of 1 demands that it is found and that it is not listed twice.
  EXPECT_EQ(TranslationFolders(QStringLiteral("/usr/bin/pavlon")).count(QStringLiteral("/usr/share/pavlon/translations")), 1);
}

// The main window's captions in English, from the translation file the build
// made, and Korean again once it is gone.
class EnglishMainWindow : public TPlatformTest {};

namespace {
// "title: item, item" for every menu of the menu bar, and the popup's name.
QStringList Menus(TfrmMainPavlon& window) {
  // Expects each entry of the menu bar to have a submenu, since menu() is used without a null
  // check.
  QStringList out;
  for (QAction* action : window.menuBar()->actions()) {
    QStringList items;
    for (QAction* item : action->menu()->actions()) items << item->text();
    out << action->text() + QStringLiteral(": ") + items.join(QStringLiteral(", ")) + QStringLiteral(" [") +
               action->menu()->windowTitle() + QLatin1Char(']');
  }
  return out;
}
}  // namespace

TEST_F(EnglishMainWindow, MenusSpeakEnglishWithTheBuiltTranslationAndKoreanWithout) {
  QTranslator english;
  // Loading comes before installing, so a missing file ends the test without leaving a translator
  // behind.
  ASSERT_TRUE(english.load(QStringLiteral("pavlon_en"), QStringLiteral(PAVLON_BUILD_TRANSLATIONS)))
      << "no pavlon_en.qm in " << PAVLON_BUILD_TRANSLATIONS;
  // QCoreApplication keeps only a pointer, so english has to outlive its use. The inner block
  // destroys the English window before the translator is removed, and the second window then gets
  // the Korean source texts.
  QCoreApplication::installTranslator(&english);
  {
    TfrmMainPavlon window;
    window.Localize();
    EXPECT_EQ(Menus(window), (QStringList{QStringLiteral("&File: E&xit [File]"),
                                          QStringLiteral("&Option: &Preferences... [Option]"),
                                          QStringLiteral("&Help: &About... [Help]")}));
  }
  QCoreApplication::removeTranslator(&english);
  TfrmMainPavlon window;
  window.Localize();
  EXPECT_EQ(Menus(window), (QStringList{QStringLiteral("파일(&F): 종료(&X) [파일]"),
                                        QStringLiteral("설정(&O): 환경설정(&P)... [설정]"),
                                        QStringLiteral("도움말(&H): 대하여(&A)... [도움말]")}));
}

// The English words of the places that said something else: the preferences'
// show-window shortcut, the tray's show item, the About box's thanks and a
// second start's line.
TEST_F(EnglishMainWindow, EnglishWordsSayWhatTheyDo) {
  QTranslator english;
  ASSERT_TRUE(english.load(QStringLiteral("pavlon_en"), QStringLiteral(PAVLON_BUILD_TRANSLATIONS)));
  QCoreApplication::installTranslator(&english);
  {
    TfrmMainPavlon window;
    window.Localize();
    QStringList trayWords;
    for (const QAction* action : window.findChildren<QAction*>()) trayWords << action->text();
    EXPECT_TRUE(trayWords.contains(QStringLiteral("Show"))) << trayWords.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(trayWords.contains(QStringLiteral("Showing...")));
    TfrmPrefrences prefs(&window);
    EXPECT_EQ(prefs.lblCopy->text(), QStringLiteral("Copy"));
    EXPECT_EQ(prefs.lblPaste->text(), QStringLiteral("Show window"));
    TfrmAbout about;
    EXPECT_EQ(about.mtVisualization->LabelCollection().Items(3)->Caption(),
              QStringLiteral("Special thanks : ") + TfrmAbout::ThanksTo());
    EXPECT_EQ(AlreadyRunningLine(), QStringLiteral("Pavlon is already running"));
  }
  QCoreApplication::removeTranslator(&english);
  EXPECT_EQ(AlreadyRunningLine(), QStringLiteral("Pavlon이 이미 실행 중입니다"));
}
