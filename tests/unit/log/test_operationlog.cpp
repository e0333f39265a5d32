// The operation log without any window: this program links no widgets and
// runs on a QGuiApplication, so nothing here may need a QApplication.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <vector>

#include "diag/OperationLog.h"
#include "tests/support/RecordingPlatform.h"

namespace {

// Tears down in a fixed order: the presenter goes first, so a lambda that captured a test's local
// variables cannot be called once that test has ended.
class OperationLogTest : public TPlatformTest {
protected:
  void TearDown() override {
    SetLogBoxPresenter(nullptr);
    TPlatformTest::TearDown();
  }
  std::vector<QString> Messages() const {
    std::vector<QString> out;
    // Row 0 is the oldest row, so the result reads in the order of writing.
    for (int i = 0; i < GetOperationLog().RowCount(); ++i) out.push_back(GetOperationLog().Row(i).Message);
    return out;
  }
};

TEST_F(OperationLogTest, WritesRowsAndBoxesWithoutAnyWindow) {
  ASSERT_FALSE(QCoreApplication::instance()->inherits("QApplication"));
  EXPECT_EQ(WriteLog(0, 0, QStringLiteral("a")), 0);
  // Kind 3 both adds a row and shows a box. The row keeps the plain message "b", while the box
  // text appends the code: "b (-14)".
  EXPECT_EQ(WriteLog(3, -14, QStringLiteral("b")), 0);
  WriteLogText(QStringLiteral("c"));
  EXPECT_EQ(Messages(), (std::vector<QString>{"a", "b", "c"}));
  ASSERT_EQ(Boxes->Boxes.size(), 1u) << "by default the platform's message box shows the box";
  EXPECT_EQ(Boxes->Boxes[0].Caption, QStringLiteral("오류"));
  EXPECT_EQ(Boxes->Boxes[0].Text, QStringLiteral("b (-14)"));
  EXPECT_EQ(GetOperationLog().Selection()->currentIndex().row(), 2) << "the newest row is the focused one";
}

TEST_F(OperationLogTest, AnInstalledPresenterGetsTheBoxesInsteadOfThePlatform) {
  std::vector<TLogBox> shown;
  SetLogBoxPresenter([&shown](const TLogBox& box) { shown.push_back(box); });
  const struct {
    uint8_t Kind;
    bool Box;
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {5, true}, {7, true}, {9, true}, {10, false}};
  // The kind alone decides whether a box appears, since code and message stay the same: 0, 2 and
  // 10 only log, the others listed also call the presenter.
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Kind));
    shown.clear();
    WriteLog(c.Kind, -1, QStringLiteral("m"));
    EXPECT_EQ(shown.size(), c.Box ? 1u : 0u);
  }
  EXPECT_TRUE(Boxes->Boxes.empty());
  SetLogBoxPresenter(nullptr);
  WriteLog(3, 0, QStringLiteral("x"));
  EXPECT_EQ(Boxes->Boxes.size(), 1u) << "an empty presenter restores the platform's box";
}

TEST_F(OperationLogTest, APresenterThatFreesTheLogLosesNothingElse) {
  // A box runs a nested event loop, in which anything may happen.
  SetLogBoxPresenter([](const TLogBox&) { FreeOperationLog(); });
  // The presenter frees the log while WriteLog is still running, so WriteLog must not touch the
  // old log once the presenter returns. The row goes with that log, and the next GetOperationLog()
  // yields an empty one.
  EXPECT_EQ(WriteLog(3, -1, QStringLiteral("gone")), 0);
  EXPECT_EQ(GetOperationLog().RowCount(), 0);
  SetLogBoxPresenter(nullptr);
  WriteLog(0, 0, QStringLiteral("next"));
  EXPECT_EQ(Messages(), (std::vector<QString>{"next"}));
}

TEST_F(OperationLogTest, RecordingAndTheRowLimitWorkWithoutAView) {
  GetOperationLog().SetRowLimit(QStringLiteral("2"));
  // With a limit of 2, the oldest rows make room: writing "3" drops "1" and writing "4" drops "2".
  for (const char* m : {"1", "2", "3", "4"}) WriteLog(0, 0, QString::fromLatin1(m));
  EXPECT_EQ(Messages(), (std::vector<QString>{"3", "4"}));
  GetOperationLog().SetRecording(false);
  WriteLog(3, 0, QStringLiteral("not kept"));
  EXPECT_EQ(Messages(), (std::vector<QString>{"3", "4"}));
  EXPECT_EQ(Boxes->Boxes.size(), 1u) << "a paused log still shows the box";
  FreeOperationLog();
  EXPECT_TRUE(GetOperationLog().Recording()) << "a new log records again";
  // The limit belongs to the log object: the "2" set above goes with the freed log.
  EXPECT_EQ(GetOperationLog().RowLimit(), QStringLiteral("2000"));
}
}  // namespace
