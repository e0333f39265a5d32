// A hot-key entry records only while it has the keyboard focus: the
// program's hotkeys are suspended then, and every way the focus goes away
// gives them back exactly once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/HotKeySuspension.h"
#include "platform/toolkit/HotKey.h"
#include "tests/support/RecordingPlatform.h"

namespace {

// The members are public because the table of cases below reaches them through a SuspensionTest
// reference, which protected access would not allow from a test body.
class SuspensionTest : public TPlatformTest {
public:
  void SetUp() override {
    TPlatformTest::SetUp();
    Window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(Window.get());
    // Other follows First in the focus chain: a hidden First hands the focus to it.
    First = new THotKey(Window.get());
    Other = new QLineEdit(Window.get());
    Second = new THotKey(Window.get());
    for (QWidget* w : {static_cast<QWidget*>(First), static_cast<QWidget*>(Other), static_cast<QWidget*>(Second)})
      layout->addWidget(w);
    // Given the focus before the window is shown, so that activating the window does not start a
    // recording in First.
    Other->setFocus();
    Window->show();
    Activate(Window.get());
  }
  void TearDown() override {
    // The windows go first and the events run next, so a resume that is still queued reaches the
    // fake before the base class takes the platform down. Resetting a window that a test has
    // already destroyed does nothing.
    Window.reset();
    Elsewhere.reset();
    QApplication::processEvents();
    TPlatformTest::TearDown();
  }
  static void Activate(QWidget* w) {
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
  }
  std::vector<bool> Told() const { return HotKeys->Suspensions; }

  std::unique_ptr<QWidget> Window;
  std::unique_ptr<QWidget> Elsewhere;
  // The window owns these three as its children; the pointers dangle once it is reset, and First
  // also after the case that deletes it.
  THotKey* First = nullptr;
  THotKey* Second = nullptr;
  QLineEdit* Other = nullptr;
};

TEST_F(SuspensionTest, EveryWayTheFocusLeavesResumesExactlyOnce) {
  struct TCase {
    const char* Name;
    std::function<void(SuspensionTest&)> Leave;
  };
  const TCase cases[] = {
      {"another control takes the focus", [](SuspensionTest& t) { t.Other->setFocus(); }},
      {"the field is hidden (the edit ends)", [](SuspensionTest& t) { t.First->hide(); }},
      {"the field is destroyed while it records", [](SuspensionTest& t) { delete t.First; }},
      {"the window is hidden (the dialog closes)", [](SuspensionTest& t) { t.Window->hide(); }},
      {"another window becomes active (a box, another program)",
       [](SuspensionTest& t) {
         t.Elsewhere = std::make_unique<QWidget>();
         t.Elsewhere->show();
         Activate(t.Elsewhere.get());
       }},
      {"the value is taken before the focus goes",
       [](SuspensionTest& t) {
         // Recording has already ended when the focus leaves, so the later loss of focus must not
         // resume a second time.
         t.First->StopRecording();
         QApplication::processEvents();
         t.Other->setFocus();
       }},
      {"the window is destroyed (the program ends)", [](SuspensionTest& t) { t.Window.reset(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The framework has already run SetUp once, so each case first takes down what stands and then
    // builds anew. The last case is left for the framework's own TearDown.
    TearDown();
    SetUp();
    HotKeys->Suspensions.clear();
    First->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(Told(), std::vector<bool>{true});
    EXPECT_TRUE(THotKeySuspension::Suspended());
    c.Leave(*this);
    QApplication::processEvents();
    // The release waits for the event loop; a second pass picks up what the first one queued and
    // would also show a resume told twice.
    QApplication::processEvents();
    // Comparing the whole list catches a missing resume as well as a repeated one.
    EXPECT_EQ(Told(), (std::vector<bool>{true, false}));
    EXPECT_EQ(THotKeySuspension::Holders(), 0);
    EXPECT_FALSE(THotKeySuspension::Suspended());
  }
}

TEST_F(SuspensionTest, MovingFromFieldToFieldKeepsTheHotKeysSuspended) {
  HotKeys->Suspensions.clear();
  First->setFocus();
  // No events run between the two calls, so Second holds the suspension before the release by
  // First is carried out, and the hotkeys are never given back in between.
  Second->setFocus();  // Tab to the next entry
  QApplication::processEvents();
  First->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(Told(), std::vector<bool>{true}) << "no grab-everything-again between two fields";
  EXPECT_TRUE(First->Recording());
  EXPECT_FALSE(Second->Recording());
  Other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(Told(), (std::vector<bool>{true, false}));
}

TEST_F(SuspensionTest, AFieldRecordsAgainWhenItsWindowIsActiveAgain) {
  HotKeys->Suspensions.clear();
  First->setFocus();
  Elsewhere = std::make_unique<QWidget>();
  Elsewhere->show();
  Activate(Elsewhere.get());
  EXPECT_FALSE(First->Recording());
  Activate(Window.get());
  EXPECT_TRUE(First->Recording()) << "the focus came back to the field";
  Other->setFocus();
  QApplication::processEvents();
  // The first pair is the focus and its loss to the other window, the second the return to First
  // and the move to Other.
  EXPECT_EQ(Told(), (std::vector<bool>{true, false, true, false}));
}

TEST_F(SuspensionTest, ResumeNowEndsAnIdleSuspensionBeforeTheEventLoopRuns) {
  HotKeys->Suspensions.clear();
  First->setFocus();
  First->StopRecording();
  EXPECT_TRUE(THotKeySuspension::Suspended()) << "the release waits for the loop";
  THotKeySuspension::ResumeNow();
  // Checked before any events run, which proves that ResumeNow itself told the program and not the
  // queued release.
  EXPECT_EQ(Told(), (std::vector<bool>{true, false}));
  QApplication::processEvents();
  EXPECT_EQ(Told(), (std::vector<bool>{true, false})) << "the queued resume finds nothing to do";
}

}  // namespace
