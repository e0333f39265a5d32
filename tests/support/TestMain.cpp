// Common main of the unit-test programs: a QApplication on the offscreen
// platform (no X server needed) and the do-nothing platform installed.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // Whatever the shell says: listing the tests (ctest's discovery) and running
  // them must work without a display, and a widget test must never open
  // windows on the user's desktop.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
