// The hot-key entry control, driven by key events as a keyboard sends them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <vector>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/toolkit/HotKey.h"

// The toolkit's own entry point for shortcut overrides (what a real key
// press goes through before it reaches the focused widget).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace {

// Values the control reported through HotKeyChanged.
struct TChanges {
  // The connection captures this and has no receiver to end it, so the destructor must cut it
  // before the object goes; in the fixture's tests the control lives on.
  explicit TChanges(THotKey* edit)
      : Connection(QObject::connect(edit, &THotKey::HotKeyChanged, [this](TShortCut v) { Values.push_back(v); })) {}
  ~TChanges() { QObject::disconnect(Connection); }
  QMetaObject::Connection Connection;
  std::vector<TShortCut> Values;
};

using M = Qt::KeyboardModifier;

// Two fields in a shown, active window, with the focus in the first: focusWidget() needs that
// window, and Other is where the focus goes when Edit hands it on. Window owns both as their
// parent.
class HotKeyTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&Window);
    Edit = new THotKey(&Window);
    Other = new QLineEdit(&Window);
    layout->addWidget(Edit);
    layout->addWidget(Other);
    Window.show();
    QApplication::setActiveWindow(&Window);
    Edit->setFocus();
    // Lets the show and activation events arrive, so that the first key finds the focus in place.
    QApplication::processEvents();
  }

  // A key press as the application delivers it: shortcuts first, then the
  // widget with the focus. True when a shortcut took the key.
  bool Press(int key, Qt::KeyboardModifiers mods = {}) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Edit;
    // True here means a shortcut took the key and the widget must not see it as well. A widget
    // that accepts the override event keeps the key, which then arrives as an ordinary KeyPress.
    if (qt_sendShortcutOverrideEvent(target, 0, key, mods)) return true;
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &e);
    return false;
  }
  void Release(int key, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent e(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : Edit, &e);
  }
  // Holds the modifiers, taps the key and lets go, as a person types it.
  void Type(int key, Qt::KeyboardModifiers mods) {
    // For Ctrl+Shift+K the control sees Ctrl with no modifiers, Shift with Ctrl, then K with both;
    // after K is released, Ctrl goes up with both still reported and Shift with Shift. Modifiers
    // outside the list, such as KeypadModifier, accompany the key alone.
    Qt::KeyboardModifiers held;
    const std::pair<Qt::KeyboardModifier, int> order[] = {
        {M::ControlModifier, Qt::Key_Control}, {M::ShiftModifier, Qt::Key_Shift}, {M::AltModifier, Qt::Key_Alt}};
    for (auto [m, k] : order)
      if (mods & m) {
        Press(k, held);  // the state before the modifier goes down
        held |= m;
      }
    Press(key, mods);
    Release(key, mods);
    for (auto [m, k] : order)
      if (mods & m) {
        Release(k, held);
        held &= ~Qt::KeyboardModifiers(m);
      }
  }

  QWidget Window;
  THotKey* Edit = nullptr;
  QLineEdit* Other = nullptr;
};

struct TRuleCase {
  unsigned InvalidKeys;
  int Key;
  Qt::KeyboardModifiers Modifiers;
  unsigned Expected;
  const char* Text;
};

TEST_F(HotKeyTest, TypedCombinationsFollowTheRules) {
  // These are also the defaults of a new control, which the HotKeyValue test checks.
  const unsigned preset = THotKey::hcNone | THotKey::hcShift;
  // Expected values hold a key code plus modifier flags: 24643 is 0x6043, where 0x43 is 'C' and
  // 0x6000 is Shift and Ctrl together. The code names the key and not the character, so '!' typed
  // with Shift is stored as '1'. The keypad's 1 keeps its own code 0x61, yet reads "Ctrl+1".
  const TRuleCase cases[] = {
      // The preferences' rules: no modifier, or Shift alone, gets Alt.
      {preset, Qt::Key_A, {}, scAlt | 'A', "Alt+A"},
      {preset, Qt::Key_F8, {}, scAlt | 0x77, "Alt+F8"},
      {preset, Qt::Key_A, M::ShiftModifier, scShift | scAlt | 'A', "Shift+Alt+A"},
      {preset, Qt::Key_Exclam, M::ShiftModifier, scShift | scAlt | '1', "Shift+Alt+1"},
      {preset, Qt::Key_K, M::ControlModifier, scCtrl | 'K', "Ctrl+K"},
      {preset, Qt::Key_K, M::AltModifier, scAlt | 'K', "Alt+K"},
      {preset, Qt::Key_C, M::ControlModifier | M::ShiftModifier, 24643, "Shift+Ctrl+C"},
      {preset, Qt::Key_Escape, M::AltModifier, scAlt | 0x1B, "Alt+Esc"},
      {preset, Qt::Key_Return, M::AltModifier, scAlt | 0x0D, "Alt+Enter"},
      {preset, Qt::Key_Delete, M::ShiftModifier, scShift | scAlt | 0x2E, "Shift+Alt+Del"},
      // The grid's: every key as pressed.
      {0, Qt::Key_F8, {}, 0x77, "F8"},
      {0, Qt::Key_A, {}, 'A', "A"},
      {0, Qt::Key_A, M::ShiftModifier, scShift | 'A', "Shift+A"},
      {0, Qt::Key_Delete, M::ShiftModifier, scShift | 0x2E, "Shift+Del"},
      {0, Qt::Key_Escape, M::ControlModifier, scCtrl | 0x1B, "Ctrl+Esc"},
      {0, Qt::Key_Return, M::ShiftModifier, scShift | 0x0D, "Shift+Enter"},
      {0, Qt::Key_Backspace, M::ShiftModifier, scShift | 0x08, "Shift+BkSp"},
      {0, Qt::Key_Tab, M::ControlModifier, scCtrl | 0x09, "Ctrl+Tab"},
      {0, Qt::Key_1, M::KeypadModifier | M::ControlModifier, scCtrl | 0x61, "Ctrl+1"},
      // Other rule sets: Ctrl alone invalid, Shift added.
      {THotKey::hcCtrl, Qt::Key_K, M::ControlModifier, scShift | scCtrl | 'K', "Shift+Ctrl+K"},
      {THotKey::hcCtrl, Qt::Key_K, M::AltModifier, scAlt | 'K', "Alt+K"},
      {THotKey::hcShiftCtrlAlt, Qt::Key_K, M::ControlModifier | M::ShiftModifier | M::AltModifier,
       scShift | scCtrl | scAlt | 'K', "Shift+Ctrl+Alt+K"},
  };
  for (const auto& c : cases) {
    Edit->InvalidKeys = c.InvalidKeys;
    // The flag added when the typed modifiers are invalid: with hcCtrl, Ctrl+K gains Shift and
    // becomes Shift+Ctrl+K, while Alt+K is valid and stays.
    Edit->Modifiers = c.InvalidKeys == THotKey::hcCtrl ? scShift : scAlt;
    // Drops the previous row's value before recording starts; SetHotKey itself does not signal.
    Edit->SetHotKey(0);
    TChanges changed(Edit);
    Type(c.Key, c.Modifiers);
    EXPECT_EQ(Edit->HotKey(), c.Expected) << c.Text;
    EXPECT_EQ(Edit->text(), QString::fromUtf8(c.Text));
    // The modifier presses and all releases must stay silent; only the key itself reports.
    ASSERT_EQ(changed.Values.size(), 1u) << c.Text;
    EXPECT_EQ(changed.Values[0], c.Expected);
    EXPECT_EQ(QApplication::focusWidget(), Edit) << c.Text << " must not move the focus";
  }
}

TEST_F(HotKeyTest, ModifiersAloneShowButKeepTheValue) {
  Edit->SetHotKey(scAlt | 0x77);
  TChanges changed(Edit);

  Press(Qt::Key_Control);
  EXPECT_EQ(Edit->text(), "Ctrl+");
  Press(Qt::Key_Shift, M::ControlModifier);
  EXPECT_EQ(Edit->text(), "Shift+Ctrl+");
  Release(Qt::Key_Shift, M::ControlModifier | M::ShiftModifier);
  EXPECT_EQ(Edit->text(), "Ctrl+");
  Release(Qt::Key_Control, M::ControlModifier);
  // With the last modifier up and no key typed, the display falls back to the stored value.
  EXPECT_EQ(Edit->text(), "Alt+F8");
  EXPECT_EQ(Edit->HotKey(), scAlt | 0x77);
  EXPECT_EQ(changed.Values.size(), 0u);

  // Letting go of the modifiers after the key keeps the new combination shown.
  Press(Qt::Key_Control);
  Press(Qt::Key_Shift, M::ControlModifier);
  Press(Qt::Key_K, M::ControlModifier | M::ShiftModifier);
  // Ctrl goes up first here. The text must not turn into "Shift+", since a key has already
  // completed the combination.
  Release(Qt::Key_Control, M::ControlModifier | M::ShiftModifier);
  EXPECT_EQ(Edit->text(), "Shift+Ctrl+K");
  Release(Qt::Key_Shift, M::ShiftModifier);
  EXPECT_EQ(Edit->text(), "Shift+Ctrl+K");
  EXPECT_EQ(Edit->HotKey(), scShift | scCtrl | 'K');
  EXPECT_EQ(changed.Values, std::vector<TShortCut>{scShift | scCtrl | 'K'});

  // A key held down repeats; it is still one combination.
  Press(Qt::Key_F8);
  for (int i = 0; i < 3; ++i) {
    // The last argument marks these as auto-repeat, unlike the first press. They go straight to
    // Edit, and none may add a change.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(Edit, &repeat);
  }
  EXPECT_EQ(Edit->HotKey(), scAlt | 0x77);
  // One change for Shift+Ctrl+K and one for Alt+F8, F8 having gained Alt under the default rules.
  EXPECT_EQ(changed.Values.size(), 2u);

  // Leaving the control while a modifier is held shows the value again.
  Press(Qt::Key_Alt);
  EXPECT_EQ(Edit->text(), "Alt+");
  // Alt has had no release event, so losing the focus has to restore the text by itself.
  Other->setFocus();
  EXPECT_EQ(Edit->text(), "Alt+F8");
}

TEST_F(HotKeyTest, BackspaceClearsAndTabMovesOn) {
  // Both rule sets must agree: under the second, a bare Backspace is invalid and would gain Alt if
  // it were taken as a combination.
  for (unsigned rules : {0u, unsigned(THotKey::hcNone | THotKey::hcShift)}) {
    Edit->InvalidKeys = rules;
    Edit->setFocus();
    Edit->SetHotKey(24643);
    TChanges changed(Edit);
    Type(Qt::Key_Backspace, {});
    EXPECT_EQ(Edit->HotKey(), 0);
    EXPECT_EQ(Edit->text(), "");
    ASSERT_EQ(changed.Values.size(), 1u);
    EXPECT_EQ(changed.Values[0], 0);

    Edit->SetHotKey(24643);
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Other);
    EXPECT_EQ(Edit->HotKey(), 24643);
    Press(Qt::Key_Backtab, M::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Edit);
    EXPECT_EQ(Edit->HotKey(), 24643);
  }
}

// A shortcut of the window (a menu's Alt+F) must not take a key that the user
// is entering into the control; elsewhere it still works.
TEST_F(HotKeyTest, WindowShortcutsDoNotTakeTheKeys) {
  QAction menu(&Window);
  menu.setShortcut(QKeySequence(Qt::ALT | Qt::Key_F));
  menu.setShortcutContext(Qt::WindowShortcut);
  Window.addAction(&menu);
  int triggered = 0;
  QObject::connect(&menu, &QAction::triggered, [&] { ++triggered; });

  // Press gives false because Edit claims the key in the override step, before the menu's shortcut
  // can act.
  EXPECT_FALSE(Press(Qt::Key_F, M::AltModifier));
  EXPECT_EQ(triggered, 0);
  EXPECT_EQ(Edit->HotKey(), scAlt | 'F');

  Other->setFocus();
  EXPECT_TRUE(Press(Qt::Key_F, M::AltModifier));
  EXPECT_EQ(triggered, 1);
}

// Enter and Escape alone end the edit, never becoming the value; Backspace
// and Delete alone clear it. What was recorded before stays the value.
struct TEndCase {
  const char* Name;
  unsigned InvalidKeys;
  TShortCut Before;
  int RecordedKey;  // typed first with Ctrl+Alt; 0: nothing typed
  int EndKey;
  TShortCut Value;
  int Ended;  // 1 accepted, 0 cancelled, -1 no EditEnded
};

TEST_F(HotKeyTest, EnterAndEscapeEndTheEditWithWhatWasRecorded) {
  const unsigned preset = THotKey::hcNone | THotKey::hcShift;
  constexpr TShortCut CtrlAlt = scCtrl | scAlt;
  // 0x77 is F8 and stands for a value from before the edit. Escape reports 0 through EditEnded yet
  // keeps what was recorded, so cancelling does not bring the former value back; the Ctrl+Alt+4
  // row shows it.
  const TEndCase cases[] = {
      {"Enter after a combination keeps it", 0, 0x77, Qt::Key_3, Qt::Key_Return, CtrlAlt | '3', 1},
      {"Escape after a combination keeps it", 0, 0x77, Qt::Key_4, Qt::Key_Escape, CtrlAlt | '4', 0},
      {"the keypad's Enter is Enter", 0, 0, Qt::Key_5, Qt::Key_Enter, CtrlAlt | '5', 1},
      {"Enter with nothing recorded keeps the former value", 0, 0x77, 0, Qt::Key_Return, 0x77, 1},
      {"Escape with nothing recorded keeps the former value", 0, 0x77, 0, Qt::Key_Escape, 0x77, 0},
      {"the same in the preferences' fields", preset, 24643, Qt::Key_6, Qt::Key_Escape, CtrlAlt | '6', 0},
      {"Backspace alone clears", 0, 0x77, 0, Qt::Key_Backspace, 0, -1},
      {"Delete alone clears", 0, 0x77, 0, Qt::Key_Delete, 0, -1},
      {"Delete alone clears a preferences field", preset, 24643, 0, Qt::Key_Delete, 0, -1},
      {"Delete after a combination clears it", 0, 0, Qt::Key_7, Qt::Key_Delete, 0, -1},
  };
  for (const auto& c : cases) {
    Edit->InvalidKeys = c.InvalidKeys;
    // A row that ended the edit left the focus in Other, so it has to be fetched back before keys
    // are typed.
    Edit->setFocus();
    Edit->SetHotKey(c.Before);
    std::vector<int> ended;
    // The bool goes into a list of ints, so one comparison covers both the number of signals and
    // their argument.
    const auto connection = QObject::connect(Edit, &THotKey::EditEnded, [&](bool accepted) { ended.push_back(accepted); });
    if (c.RecordedKey) Type(c.RecordedKey, M::ControlModifier | M::AltModifier);
    Type(c.EndKey, c.EndKey == Qt::Key_Enter ? Qt::KeyboardModifiers(M::KeypadModifier) : Qt::KeyboardModifiers());
    // The lambda refers to ended, which dies with this round, while Edit lives on to the next.
    QObject::disconnect(connection);
    EXPECT_EQ(Edit->HotKey(), c.Value) << c.Name;
    EXPECT_EQ(Edit->text(), ShortCutToText(c.Value)) << c.Name;
    if (c.Ended < 0) {
      EXPECT_TRUE(ended.empty()) << c.Name;
      EXPECT_EQ(QApplication::focusWidget(), Edit) << c.Name << ": clearing stays in the field";
    } else {
      EXPECT_EQ(ended, std::vector<int>{c.Ended}) << c.Name;
      // Nobody took the focus: the field hands it on and stops recording.
      EXPECT_EQ(QApplication::focusWidget(), Other) << c.Name;
      EXPECT_FALSE(Edit->Recording()) << c.Name;
    }
  }
}

TEST(HotKeyKeyRole, EachKeyHasOneRole) {
  using R = THotKey::TKeyRole;
  // KeypadModifier does not make a combination, so the keypad's Enter and Delete act like the main
  // ones, and Backtab counts as a focus key although Shift produces it. A held Ctrl, Shift or Alt
  // makes a combination of keys that otherwise end, cancel or clear, as in Shift+Enter or
  // Alt+Escape.
  const struct {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    R Role;
  } cases[] = {
      {Qt::Key_Return, {}, R::End},
      {Qt::Key_Enter, M::KeypadModifier, R::End},
      {Qt::Key_Escape, {}, R::Cancel},
      {Qt::Key_Backspace, {}, R::Clear},
      {Qt::Key_Delete, M::KeypadModifier, R::Clear},
      {Qt::Key_Tab, {}, R::Focus},
      {Qt::Key_Backtab, M::ShiftModifier, R::Focus},
      {Qt::Key_Return, M::ControlModifier, R::Combination},
      {Qt::Key_Return, M::ShiftModifier, R::Combination},
      {Qt::Key_Escape, M::AltModifier, R::Combination},
      {Qt::Key_Delete, M::ControlModifier | M::AltModifier, R::Combination},
      {Qt::Key_Backspace, M::ShiftModifier, R::Combination},
      {Qt::Key_Tab, M::ControlModifier, R::Combination},
      {Qt::Key_F8, {}, R::Combination},
      {Qt::Key_A, {}, R::Combination},
  };
  for (const auto& c : cases)
    EXPECT_EQ(THotKey::KeyRole(c.Key, c.Modifiers), c.Role) << std::hex << c.Key << " " << c.Modifiers.toInt();
}

TEST(HotKeyValue, SetHotKeyTakesTheValueAsGivenAndDoesNotSignal) {
  THotKey edit;
  EXPECT_EQ(edit.InvalidKeys, unsigned(THotKey::hcNone | THotKey::hcShift));
  EXPECT_EQ(edit.Modifiers, scAlt);
  TChanges changed(&edit);
  // The rules apply to typed keys only: F8 and 'A' without a modifier are invalid under the
  // defaults, yet stay as given and gain no Alt. 0xFFFF covers the full 16 bits.
  for (unsigned v : {0x77u, unsigned('A'), 24643u, 0u, 0xFFFFu}) {
    edit.SetHotKey(TShortCut(v));
    EXPECT_EQ(edit.HotKey(), v);
    EXPECT_EQ(edit.text(), ShortCutToText(TShortCut(v)));
  }
  EXPECT_EQ(changed.Values.size(), 0u);
}

}  // namespace
