// How callback events from the tray become the icon's events and menus:
// buttons and double clicks, the right-button menu per tray version, the
// delayed left-button menu, Enabled, balloons, timers and minimising.
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>
#include <algorithm>

#include "platform/toolkit/ApplicationTitle.h"
#include "tests/unit/tray/TrayTest.h"

namespace {

using Lines = std::vector<std::string>;

// Plays raw tray event codes into the recording tray with Tray->Send and checks what the icon
// makes of them: words in the event log, menus in Tray->Popups and clicks counted on default
// items. The icon gets plain pointers to menus that the fixture owns, so clearing Menus is how a
// test destroys a menu the icon still refers to. Time comes from two sources: System->Tick dates
// presses and releases, while the popup timer is either fired by hand with WMTimer or left to the
// event loop. A second fixture puts the icon on a real window to follow minimising into the tray
// and coming back.
class TIconEventsTest : public TTrayTest {
protected:
  // The base SetUp comes first because it puts the fake tray in place, and the log is attached
  // before the icon is shown so that it misses no event.
  void SetUp() override {
    TTrayTest::SetUp();
    Icon = std::make_unique<TNotifyIcon>(nullptr);
    Log.Attach(*Icon);
    Icon->SetVisible(true);
  }
  // The icon goes while the fake tray is still installed, since destroying a shown icon sends a
  // delete. Its handlers also point into Log, which as a later member would otherwise be destroyed
  // before it.
  void TearDown() override {
    Icon.reset();
    TTrayTest::TearDown();
  }
  // A menu with a default item that counts its clicks.
  QMenu* MenuWithDefault(int* clicks) {
    auto* menu = new QMenu();
    Menus.emplace_back(menu);
    QAction* show = menu->addAction(QStringLiteral("보이기"));
    menu->addAction(QStringLiteral("종료"));
    // A null counter gives a menu without a default item, which some tables need. The handler
    // keeps only the pointer, so the counter has to outlive the last click on the item.
    if (clicks) {
      menu->setDefaultAction(show);
      QObject::connect(show, &QAction::triggered, [clicks] { ++*clicks; });
    }
    return menu;
  }
  // Returns the opened menus in order. Tests only compare these pointers, so an entry may name a
  // menu that has since been deleted.
  std::vector<QMenu*> Popped() const {
    std::vector<QMenu*> out;
    for (const auto& p : Tray->Popups) out.push_back(p.Menu);
    return out;
  }

  std::unique_ptr<TNotifyIcon> Icon;
  TEventLog Log;
  std::vector<std::unique_ptr<QMenu>> Menus;
};

// Click is logged before the Up of the same release. The number after the button is the shift
// state in decimal; 64 (0x40) appears here only on a press that came from a double-click event.
TEST_F(TIconEventsTest, ButtonEventsRaiseDownUpClickAndDoubleClick) {
  struct TCase {
    std::vector<uint32_t> Events;
    Lines Expected;
  } cases[] = {
      // Only a left press released on the icon is a click.
      {{TRAY_LBUTTONDOWN, TRAY_LBUTTONUP}, {"Down L 0", "Click", "Up L 0"}},
      {{TRAY_RBUTTONDOWN, TRAY_RBUTTONUP}, {"Down R 0", "Up R 0"}},
      {{TRAY_MBUTTONDOWN, TRAY_MBUTTONUP}, {"Down M 0", "Up M 0"}},
      {{TRAY_LBUTTONUP}, {"Up L 0"}},
      // The left double click is one of DblClicks: it raises DblClick and its
      // release is no click.
      {{TRAY_LBUTTONDOWN, TRAY_LBUTTONUP, TRAY_LBUTTONDBLCLK, TRAY_LBUTTONUP},
       {"Down L 0", "Click", "Up L 0", "DblClick", "Down L 64", "Up L 0"}},
      // The right one is not: it counts as a press.
      {{TRAY_RBUTTONDBLCLK, TRAY_RBUTTONUP}, {"Down R 64", "Up R 0"}},
      {{TRAY_MOUSEMOVE}, {"Move 0 1200,10"}},
      {{TRAY_MOUSEWHEEL, 0x0300, 0x0406}, {}},
      {{NIN_SELECT, NIN_KEYSELECT}, {"Select", "KeySelect"}},
      {{NIN_BALLOONSHOW, NIN_BALLOONHIDE, NIN_BALLOONTIMEOUT, NIN_BALLOONUSERCLICK},
       {"BalloonShow", "BalloonHide", "BalloonDismiss", "BalloonClick"}},
  };
  // One icon serves the whole table, so press state could leak from row to row. The lone
  // TRAY_LBUTTONUP row relies on this: the left press of the first row must have been used up by
  // its release, or a Click would show.
  for (const auto& c : cases) {
    Log.Lines.clear();
    for (uint32_t e : c.Events) Tray->Send(e);
    EXPECT_EQ(Log.Lines, c.Expected) << "first event " << std::hex << c.Events[0];
  }
  EXPECT_TRUE(Tray->Popups.empty());
}

// The gestures as the Qt tray reports them (a press is Trigger, the second
// press of a double click is Trigger too, then DoubleClick), set up as the
// main window sets its icon: the right-button menu, no left menu.
TEST_F(TIconEventsTest, QtGesturesGiveTheMainWindowItsMenuAndDoubleClick) {
  int defaults = 0;
  QMenu* menu = MenuWithDefault(&defaults);
  Icon->SetPopupMenu(menu);
  const std::vector<uint32_t> trigger = {TRAY_LBUTTONDOWN, TRAY_LBUTTONUP, NIN_SELECT};
  const std::vector<uint32_t> dbl = {TRAY_LBUTTONDBLCLK, TRAY_LBUTTONUP};
  const std::vector<uint32_t> context = {TRAY_RBUTTONDOWN, TRAY_RBUTTONUP, TRAY_CONTEXTMENU};
  struct TCase {
    const char* Gesture;
    // Each inner list is what one activation sends. A double click is trigger, trigger, dbl, so it
    // holds two complete clicks, yet only TRAY_LBUTTONDBLCLK may count, giving one DblClick.
    std::vector<std::vector<uint32_t>> Activations;
    int DblClicks;
    size_t Popups;
  } cases[] = {
      {"left click", {trigger}, 0, 0},
      {"double click", {trigger, trigger, dbl}, 1, 0},
      {"right click", {context}, 0, 1},
      {"middle click", {{TRAY_MBUTTONDOWN, TRAY_MBUTTONUP}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Gesture);
    Log.Lines.clear();
    Tray->Popups.clear();
    defaults = 0;
    for (const auto& activation : c.Activations)
      for (uint32_t e : activation) Tray->Send(e);
    EXPECT_EQ(std::count(Log.Lines.begin(), Log.Lines.end(), "DblClick"), c.DblClicks);
    // The left double click also triggers the menu's default item, once per DblClick, although
    // this menu is the right-button one.
    EXPECT_EQ(defaults, c.DblClicks);
    EXPECT_EQ(Tray->Popups.size(), c.Popups);
    // Only a left menu needs the delayed popup. With none set, even a plain left click must not
    // start the timer.
    EXPECT_FALSE(Icon->IconTimerActive(PopupTimerID));
  }
}

// The state is read from Tray->Input when the event arrives, not built up from earlier button
// events. The first four fields add 1, 2, 4 and 8, so all four give 0x0F, logged in decimal as
// "Move 15 1200,10". The last field swaps the fourth and fifth: the fourth alone then gives 0x10
// and the fifth 0x08.
TEST_F(TIconEventsTest, ShiftStateComesFromKeysAndButtonsHeld) {
  struct TCase {
    TTrayInputState In;
    int Expected;
  } cases[] = {
      {{}, 0},
      {{true, false, false}, 0x01},
      {{false, true, false}, 0x02},
      {{false, false, true}, 0x04},
      {{true, true, true, true, false, false, false}, 0x0F},
      {{false, false, false, false, true, false, false}, 0x10},
      {{false, false, false, true, false, false, true}, 0x10},  // swapped: left is secondary
      {{false, false, false, false, true, false, true}, 0x08},
      {{false, false, false, false, false, true, false}, 0x20},
  };
  for (const auto& c : cases) {
    Tray->Input = c.In;
    Log.Lines.clear();
    Tray->Send(TRAY_MOUSEMOVE);
    EXPECT_EQ(Log.Lines, Lines{"Move " + std::to_string(c.Expected) + " 1200,10"});
  }
}

// From version 0x50000 on, the menu waits for TRAY_CONTEXTMENU and a right release alone opens
// nothing. Older trays open it on the release, provided the press was seen. Acting on both would
// open two menus for one click in the first two rows.
TEST_F(TIconEventsTest, RightButtonMenuOpensOnTheNotificationTheVersionUses) {
  struct TCase {
    uint32_t Version;
    std::vector<uint32_t> Events;  // what that tray sends for one right click
    size_t Popups;
  } cases[] = {
      {0x60000, {TRAY_RBUTTONDOWN, TRAY_RBUTTONUP, TRAY_CONTEXTMENU}, 1},
      {0x50000, {TRAY_RBUTTONDOWN, TRAY_RBUTTONUP, TRAY_CONTEXTMENU}, 1},
      {0x60000, {TRAY_RBUTTONDOWN, TRAY_RBUTTONUP}, 0},
      {0x40000, {TRAY_RBUTTONDOWN, TRAY_RBUTTONUP}, 1},
      {0, {TRAY_RBUTTONDOWN, TRAY_RBUTTONUP}, 1},
      {0x60000, {TRAY_CONTEXTMENU}, 1},
      {0x40000, {TRAY_RBUTTONUP}, 0},  // a release without its press opens nothing
  };
  QMenu* menu = MenuWithDefault(nullptr);
  Icon->SetPopupMenu(menu);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Version << " events " << c.Events.size());
    ShellVersion = c.Version;
    Tray->Popups.clear();
    // Differs from the 1200,10 that move events report elsewhere, so the check below shows that
    // the menu opens at the cursor set here.
    Tray->Cursor = QPoint(1210, 12);
    Tray->Send(TRAY_MOUSEMOVE);
    for (uint32_t e : c.Events) Tray->Send(e);
    ASSERT_EQ(Tray->Popups.size(), c.Popups);
    if (c.Popups) {
      EXPECT_EQ(Tray->Popups[0].Menu, menu);
      EXPECT_EQ(Tray->Popups[0].At, QPoint(1210, 12));
      // The menu carries a reference to the icon that opened it, so code behind a menu shared by
      // several icons can tell which one was used.
      EXPECT_EQ(menu->property("PopupComponent").value<QObject*>(), Icon.get());
    }
  }
  // The menu outlives the icon that opened it and names no freed icon.
  Icon.reset();
  EXPECT_EQ(menu->property("PopupComponent").value<QObject*>(), nullptr);
}

// The handler runs before the menu opens and gets the cursor position. Setting its bool to true
// stops the menu; leaving it false lets exactly one open.
TEST_F(TIconEventsTest, ContextPopupHandlerMayKeepTheMenuShut) {
  Icon->SetPopupMenu(MenuWithDefault(nullptr));
  QPoint seen;
  for (bool handled : {true, false}) {
    // By value: the handler still runs after the loop, when handled is gone.
    Icon->OnContextPopup = [&seen, handled](QObject*, const QPoint& at, bool& h) {
      seen = at;
      h = handled;
    };
    Tray->Popups.clear();
    Tray->Send(TRAY_CONTEXTMENU);
    EXPECT_EQ(seen, Tray->Cursor);
    EXPECT_EQ(Tray->Popups.size(), handled ? 0u : 1u);
  }
  // A menu that does not pop up by itself, or no menu, opens nothing.
  SetMenuAutoPopup(Icon->PopupMenu(), false);
  Tray->Popups.clear();
  Tray->Send(TRAY_CONTEXTMENU);
  Icon->SetPopupMenu(nullptr);
  Tray->Send(TRAY_CONTEXTMENU);
  EXPECT_TRUE(Tray->Popups.empty());
}

TEST_F(TIconEventsTest, LeftMenuWaitsOutTheDoubleClickTime) {
  int defaults = 0;
  QMenu* left = MenuWithDefault(&defaults);
  Icon->SetLPopupMenu(left);
  Tray->DblClickTime = 500;

  // A single click: the menu is due 500 ms after the press.
  System->Tick = 10000;
  Tray->Send(TRAY_LBUTTONDOWN);
  System->Tick = 10120;
  Tray->Send(TRAY_LBUTTONUP);
  EXPECT_TRUE(Tray->Popups.empty());
  // The wait counts from the press, not the release: 500 - (10120 - 10000) = 380 ms are left.
  EXPECT_EQ(Icon->IconTimerInterval(PopupTimerID), 380);
  EXPECT_EQ(Icon->PendingMenu(), left);
  // Fires the timer by hand instead of waiting. True means the icon handled the id itself, and it
  // must also stop the timer, or the menu would open again.
  EXPECT_TRUE(Icon->WMTimer(PopupTimerID));
  EXPECT_EQ(Popped(), std::vector<QMenu*>{left});
  EXPECT_FALSE(Icon->IconTimerActive(PopupTimerID));

  // A double click within that time: no menu, the default item and DblClick.
  Tray->Popups.clear();
  Log.Lines.clear();
  System->Tick = 20000;
  Tray->Send({TRAY_LBUTTONDOWN, TRAY_LBUTTONUP});
  EXPECT_TRUE(Icon->IconTimerActive(PopupTimerID));
  // The second press comes 200 ms after the first, inside the 500 ms, so it has to cancel the
  // pending menu before running the default item.
  System->Tick = 20200;
  Tray->Send({TRAY_LBUTTONDBLCLK, TRAY_LBUTTONUP});
  EXPECT_FALSE(Icon->IconTimerActive(PopupTimerID));
  EXPECT_TRUE(Tray->Popups.empty());
  EXPECT_EQ(defaults, 1);
  EXPECT_EQ(Log.Lines, (Lines{"Down L 0", "Click", "Up L 0", "DblClick", "Down L 64", "Up L 0"}));

  // Released after the double-click time: the menu opens at once.
  System->Tick = 30000;
  Tray->Send(TRAY_LBUTTONDOWN);
  // 600 ms after the press nothing is left to wait for, so the menu opens inside Send and no timer
  // is involved.
  System->Tick = 30600;
  Tray->Send(TRAY_LBUTTONUP);
  EXPECT_EQ(Popped(), std::vector<QMenu*>{left});

  // Without left double clicks the menu opens on release, and a double
  // click is just another press.
  Tray->Popups.clear();
  // The clock stands still here, so each release comes 0 ms after its press and still opens the
  // menu. Two releases give two menus, and the default item stays at one click.
  Icon->SetDblClicks(0);
  Tray->Send({TRAY_LBUTTONDOWN, TRAY_LBUTTONUP, TRAY_LBUTTONDBLCLK, TRAY_LBUTTONUP});
  EXPECT_EQ(Popped(), (std::vector<QMenu*>{left, left}));
  EXPECT_EQ(defaults, 1);
}

TEST_F(TIconEventsTest, ThePopupTimerRunsOnTheEventLoop) {
  QMenu* left = MenuWithDefault(nullptr);
  Icon->SetLPopupMenu(left);
  Tray->DblClickTime = 30;
  Tray->Send({TRAY_LBUTTONDOWN, TRAY_LBUTTONUP});
  // Send does not run the event loop, so a menu here would mean that the delay was skipped.
  ASSERT_TRUE(Tray->Popups.empty());
  EXPECT_TRUE(WaitUntil([&] { return !Tray->Popups.empty(); }));
  EXPECT_EQ(Popped(), std::vector<QMenu*>{left});

  // A menu destroyed while pending is not opened.
  Tray->Popups.clear();
  Tray->Send({TRAY_LBUTTONDOWN, TRAY_LBUTTONUP});
  // Deletes the menu while its timer is running. Both references in the icon must turn null by
  // themselves, and the timer must still expire and stop without opening anything.
  Menus.clear();
  EXPECT_EQ(Icon->PendingMenu(), nullptr);
  EXPECT_EQ(Icon->LPopupMenu(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return !Icon->IconTimerActive(PopupTimerID); }));
  EXPECT_TRUE(Tray->Popups.empty());

  // Other timers go to OnTimer; without it they stay unhandled.
  Log.Lines.clear();
  Icon->SetIconTimer(7, 5);
  EXPECT_TRUE(WaitUntil([&] { return !Log.Lines.empty(); }));
  EXPECT_EQ(Log.Lines.front(), "Timer 7");
  // A negative interval stops the timer.
  Icon->SetIconTimer(7, -1);
  EXPECT_FALSE(Icon->IconTimerActive(7));
  Icon->OnTimer = nullptr;
  EXPECT_FALSE(Icon->WMTimer(7));
}

// The left menu's default item wins only if that menu has one and also pops up by itself.
// Otherwise the right menu's default is tried, as in the third row, where the left default exists
// but gets no click. DblClick is raised first in every row, even when neither menu has a default.
TEST_F(TIconEventsTest, DoubleClickUsesTheLeftMenusDefaultItemFirst) {
  struct TCase {
    bool LeftHasDefault, LeftAutoPopup, RightHasDefault;
    int LeftClicks, RightClicks;
  } cases[] = {
      {true, true, true, 1, 0},
      {false, true, true, 0, 1},
      {true, false, true, 0, 1},
      {false, true, false, 0, 0},
  };
  for (const auto& c : cases) {
    int leftClicks = 0, rightClicks = 0;
    QMenu* left = MenuWithDefault(c.LeftHasDefault ? &leftClicks : nullptr);
    SetMenuAutoPopup(left, c.LeftAutoPopup);
    Icon->SetLPopupMenu(left);
    Icon->SetPopupMenu(MenuWithDefault(c.RightHasDefault ? &rightClicks : nullptr));
    Log.Lines.clear();
    Tray->Send({TRAY_LBUTTONDBLCLK, TRAY_LBUTTONUP});
    EXPECT_EQ(leftClicks, c.LeftClicks);
    EXPECT_EQ(rightClicks, c.RightClicks);
    EXPECT_EQ(Log.Lines.front(), "DblClick");
    // Deletes both menus before the counters their handlers point to go out of scope.
    Menus.clear();
  }
}

TEST_F(TIconEventsTest, DisabledIconIgnoresMouseAndSelectButNotBalloons) {
  Icon->SetPopupMenu(MenuWithDefault(nullptr));
  Icon->SetLPopupMenu(MenuWithDefault(nullptr));
  // Without left double clicks a release would open the left menu at once, so the empty popup list
  // below is due to Enabled and not to a menu still waiting.
  Icon->SetDblClicks(0);
  Icon->SetEnabled(false);
  for (uint32_t e : {TRAY_CONTEXTMENU, TRAY_MOUSEMOVE, TRAY_LBUTTONDOWN, TRAY_LBUTTONUP, TRAY_LBUTTONDBLCLK,
                     TRAY_RBUTTONDOWN, TRAY_RBUTTONUP, TRAY_MBUTTONDOWN, TRAY_MBUTTONUP, NIN_SELECT, NIN_KEYSELECT})
    Tray->Send(e);
  EXPECT_TRUE(Log.Lines.empty());
  EXPECT_TRUE(Tray->Popups.empty());
  Tray->Send({NIN_BALLOONSHOW, NIN_BALLOONHIDE, NIN_BALLOONTIMEOUT, NIN_BALLOONUSERCLICK});
  EXPECT_EQ(Log.Lines, (Lines{"BalloonShow", "BalloonHide", "BalloonDismiss", "BalloonClick"}));

  // A delayed menu that falls due while disabled stays shut.
  Icon->SetEnabled(true);
  // Brings the delay back, so the release leaves a menu pending when the icon is disabled.
  Icon->SetDblClicks(ButtonBit(mbLeft));
  Tray->Send({TRAY_LBUTTONDOWN, TRAY_LBUTTONUP});
  Icon->SetEnabled(false);
  Icon->WMTimer(PopupTimerID);
  EXPECT_TRUE(Tray->Popups.empty());
}

// An exception must not travel up through Qt's event handling. A standard exception shows its own
// text, and a thrown int, which has none, must still give a box that is not empty.
TEST_F(TIconEventsTest, AFailingHandlerEndsInAnErrorBoxNotInQt) {
  Icon->OnDblClick = [](QObject*) { throw std::runtime_error("창을 열 수 없습니다"); };
  Icon->OnBalloonClick = [](QObject*) { throw 42; };
  Tray->Send({TRAY_LBUTTONDBLCLK, NIN_BALLOONUSERCLICK});
  ASSERT_EQ(Boxes->Boxes.size(), 2u);
  EXPECT_EQ(Boxes->Boxes[0].Text, QStringLiteral("창을 열 수 없습니다"));
  EXPECT_EQ(Boxes->Boxes[0].Icon, IMessageBox::TIcon::Error);
  EXPECT_FALSE(Boxes->Boxes[1].Text.isEmpty());
}

class TMinimizeTest : public TTrayTest {
protected:
  // The icon is given the window that it will hide and restore, and the window is shown because a
  // minimise must start from a visible one.
  void SetUp() override {
    TTrayTest::SetUp();
    Window = std::make_unique<QWidget>();
    Window->setWindowTitle(QStringLiteral("app"));
    Icon = new TNotifyIcon(Window.get());
    Log.Attach(*Icon);
    Window->show();
  }
  void TearDown() override {
    Window.reset();
    TTrayTest::TearDown();
  }
  // Hiding happens through the event loop, so it is waited for. Qt still counts a minimised window
  // as visible, so isVisible() turning false shows that it was really hidden. MinimizeTo must be
  // on, or the wait fails after 3 s.
  void Minimize() {
    Window->showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return !Window->isVisible(); }));
  }
  std::unique_ptr<QWidget> Window;
  TNotifyIcon* Icon = nullptr;
  TEventLog Log;
};

TEST_F(TMinimizeTest, MinimisingHidesTheWindowIntoTheTrayAndAClickBringsItBack) {
  SetApplicationTitle(QStringLiteral("Pavlon Test"));
  Icon->SetMinimizeTo(true);
  Minimize();
  EXPECT_TRUE(Icon->Visible());
  EXPECT_TRUE(Tray->Shown());
  // The icon had no title or picture of its own. The title comes from the application title, not
  // from the window title "app" set in SetUp.
  EXPECT_EQ(Icon->Title(), QStringLiteral("Pavlon Test"));
  EXPECT_FALSE(Icon->Icon().isNull());
  EXPECT_EQ(Log.Lines, Lines{"MinimizeTo"});

  Tray->Send({TRAY_LBUTTONDOWN, TRAY_LBUTTONUP});
  EXPECT_TRUE(Window->isVisible());
  EXPECT_FALSE(Window->isMinimized());
  EXPECT_FALSE(Icon->Visible());
  EXPECT_FALSE(Tray->Shown());
}

// A single left click restores unless a left menu claims it or DblToRestore reserves this for the
// double click. The key selection restores as well, and the right button does not.
TEST_F(TMinimizeTest, WhatBringsTheWindowBack) {
  struct TCase {
    bool DblToRestore, LeftMenu;
    std::vector<uint32_t> Events;
    bool Restored;
  } cases[] = {
      {false, false, {TRAY_LBUTTONDOWN, TRAY_LBUTTONUP}, true},
      {false, true, {TRAY_LBUTTONDOWN, TRAY_LBUTTONUP}, false},
      {true, false, {TRAY_LBUTTONDOWN, TRAY_LBUTTONUP}, false},
      {true, false, {TRAY_LBUTTONDBLCLK}, true},
      {false, false, {TRAY_LBUTTONDBLCLK}, false},
      {false, false, {TRAY_RBUTTONDOWN, TRAY_RBUTTONUP}, false},
      {false, false, {NIN_KEYSELECT}, true},
  };
  QMenu left;
  Icon->SetMinimizeTo(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.DblToRestore << c.LeftMenu << " first " << std::hex << c.Events[0]);
    // Rows that expect no restore leave the window hidden, so each pass first brings it back and
    // then minimises it again.
    Window->showNormal();
    ASSERT_TRUE(WaitUntil([&] { return Window->isVisible(); }));
    Minimize();
    Icon->SetDblToRestore(c.DblToRestore);
    Icon->SetLPopupMenu(c.LeftMenu ? &left : nullptr);
    for (uint32_t e : c.Events) Tray->Send(e);
    EXPECT_EQ(Window->isVisible(), c.Restored);
    EXPECT_EQ(Icon->Visible(), !c.Restored);
    // The left-menu row ends with the popup timer still running. Firing it here keeps that menu
    // from falling due during the next row.
    Icon->WMTimer(PopupTimerID);
  }
}

TEST_F(TMinimizeTest, WithoutMinimizeToMinimisingLeavesTheTrayAlone) {
  Icon->SetMinimizeTo(true);
  Icon->SetMinimizeTo(false);  // the handler stays but looks at the flag
  Window->showMinimized();
  // Nothing is expected to happen, so there is no condition to wait for. The second pass also runs
  // work that the first one queued.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Icon->Visible());
  EXPECT_TRUE(Log.Lines.empty());
  // Restoring while nothing is in the tray must not send a delete for an icon that was not added.
  Icon->RestoreFromTray();
  EXPECT_TRUE(Tray->Calls.empty());
}

}  // namespace
