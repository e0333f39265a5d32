// Drives pieces of the program without the main window, for the end-to-end
// tests:
//   pavlon_aboutdriver --about [--title TEXT]   opens the About box modally
//   pavlon_aboutdriver --warn N                 raises N toolkit warnings and exits
// The debug channel is installed first, as the program does.
#include <QApplication>
#include <QCommandLineParser>
#include <QObject>
#include <cstdio>

#include "about/About.h"
#include "diag/VMDebugManager.h"
#include "app/RealPlatform.h"
#include "platform/toolkit/ApplicationTitle.h"

int main(int argc, char** argv) {
  InstallDebugAssertHandler();
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({"about", "open the About box"});
  parser.addOption({"title", "application title", "title", "Pavlon"});
  parser.addOption({"warn", "raise this many toolkit warnings", "count", "0"});
  parser.process(app);

  const int warnings = parser.value("warn").toInt();
  for (int i = 0; i < warnings; ++i) {
    // A real failed check inside the toolkit: a signal that does not exist.
    QObject a, b;
    QObject::connect(&a, "2noSuchSignal()", &b, "1deleteLater()");
  }
  if (!parser.isSet("about")) {
    printf("done\n");
    return 0;
  }
  InstallRealPlatform();
  SetApplicationTitle(parser.value("title"));
  TfrmAbout about(nullptr);
  return about.exec();
}
