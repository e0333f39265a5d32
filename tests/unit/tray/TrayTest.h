#pragma once
// Fixture of the tray tests: the recording tray and a log of every event an
// icon raises, written as short words so a table can say what to expect.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FakeTray.h"
#include "tests/support/RecordingPlatform.h"
#include "tray/NotifyIcon.h"

class TTrayTest : public TPlatformTest {
protected:
  void SetUp() override {
    Extra.Tray = Tray;
    TPlatformTest::SetUp();
    ShellVersion = ShellVersionQt;
  }
  void TearDown() override {
    ShellVersion = ShellVersionQt;
    TPlatformTest::TearDown();
  }

  // Runs the event loop until done() holds or 3 s have passed.
  template <class F>
  static bool WaitUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }

  std::shared_ptr<TFakeTrayService> Tray = std::make_shared<TFakeTrayService>();
};

inline const char* ButtonName(TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; }

// Every event of an icon, in order: "Click", "Down L 8", "Move 0 1200,10", ...
struct TEventLog {
  std::vector<std::string> Lines;

  void Attach(TNotifyIcon& icon) {
    auto add = [this](std::string s) { Lines.push_back(std::move(s)); };
    icon.OnClick = [add](QObject*) { add("Click"); };
    icon.OnDblClick = [add](QObject*) { add("DblClick"); };
    icon.OnMouseDown = [add](QObject*, TMouseButton b, TShiftState s, int, int) {
      add(std::string("Down ") + ButtonName(b) + " " + std::to_string(s));
    };
    icon.OnMouseUp = [add](QObject*, TMouseButton b, TShiftState s, int, int) {
      add(std::string("Up ") + ButtonName(b) + " " + std::to_string(s));
    };
    icon.OnMouseMove = [add](QObject*, TShiftState s, int x, int y) {
      add("Move " + std::to_string(s) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    icon.OnContextPopup = [add](QObject*, const QPoint&, bool&) { add("ContextPopup"); };
    icon.OnSelect = [add](QObject*) { add("Select"); };
    icon.OnKeySelect = [add](QObject*) { add("KeySelect"); };
    icon.OnBalloonShow = [add](QObject*) { add("BalloonShow"); };
    icon.OnBalloonHide = [add](QObject*) { add("BalloonHide"); };
    icon.OnBalloonDismiss = [add](QObject*) { add("BalloonDismiss"); };
    icon.OnBalloonClick = [add](QObject*) { add("BalloonClick"); };
    icon.OnMinimizeTo = [add](QObject*) { add("MinimizeTo"); };
    icon.OnTimer = [add](QObject*, uint32_t id) { add("Timer " + std::to_string(id)); };
  }
};
