// Common main of the unit-test programs, on the offscreen platform (no X
// server needed). Programs that test widgets get a QApplication, the others
// a QGuiApplication, so that a core test cannot lean on widgets.
#include <gtest/gtest.h>

#ifdef PAVLON_TEST_WIDGETS
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
  // Whatever the shell says: listing the tests (ctest's discovery) and running
  // them must work without a display, and a widget test must never open
  // windows on the user's desktop.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  TTestApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
