/*
 * Checks the registration of global hotkeys and the keystrokes typed in answer to one, with
 * recording doubles standing in for the system's hotkey service, message boxes and key injector.
 * The registry tests call the routines directly, then compare the return code, the recorded calls
 * and the rows of the operation log, which LogRows copies into comparable values. The keystroke
 * tests compare the exact order of injected events; the later ones install a keyboard model that
 * also tracks which keys are down and who pressed them. The log and the doubles keep their
 * contents between the cases of a table, so loops that expect exact contents clear them or install
 * a new model first.
 */
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "clipboard/umgrGlobalHotKey.h"
#include "diag/OperationLog.h"
#include "tests/support/RecordingPlatform.h"

namespace {

struct TRow {
  int Kind;
  int Code;
  QString Message;
  // Compares all three fields, which lets EXPECT_EQ check a whole vector of rows at once, order
  // and count included.
  bool operator==(const TRow&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable rows when a comparison
// fails. toStdString converts the text to UTF-8.
std::ostream& operator<<(std::ostream& os, const TRow& r) {
  return os << "{" << r.Kind << ", " << r.Code << ", " << r.Message.toStdString() << "}";
}

// Copies the rows in index order, so the result stays valid after a later FreeOperationLog and
// back() is the row with the highest index.
std::vector<TRow> LogRows() {
  std::vector<TRow> rows;
  TOperationLog* log = &GetOperationLog();
  for (int i = 0; i < log->RowCount(); ++i) rows.push_back({log->Row(i).Kind, log->Row(i).Code, log->Row(i).Message});
  return rows;
}

// Written when a shortcut has been split into modifiers and key. Registration splits first, so
// this row comes before its own result, even when the registration then fails.
const QString SplitLine = QStringLiteral("핫키 추출을 정상적으로 해제하였습니다.");
const QString AllowedLine = QStringLiteral("Ctrl + C X V 키가 눌렸는지 확인을 정상적으로 실행하였습니다.");
const QString RefusedLine = QStringLiteral("타 에디터와 충돌로 인하여 Ctrl + C X V 키가 포함된 단축키는 단축키로 설정 할 수 없습니다.");

class HotKeyRegistry : public TPlatformTest {};

TEST_F(HotKeyRegistry, RegistrationSplitsTheShortCutThenLogsTheRegistration) {
  // Number and Action go in as arguments along with ShortCut; Id, Modifiers and Key are what the
  // service must receive, and Line is the second log row.
  struct TCase {
    int Number, Action, ShortCut;
    int Id;
    uint32_t Modifiers, Key;
    QString Line;
  };
  // In the first case 0x4031 is the Ctrl flag 0x4000 plus key 0x31, shown in the log as decimal
  // 16433, and the identifier is 200010 + 3 x 10 + 2 = 200042. In the third, the service gets
  // 200001 itself while the line shows 200010 + 2000010 - 1 = 2200019.
  const TCase cases[] = {
      {3, 2, 0x4031, 200042, 2, 0x31, "노드 인덱스 : 3 클립보드 타입 : 200042 핫키 : 16433 등록을 정상적으로 등록하였습니다."},
      {0, 0, 0xE07B, 200010, 7, 0x7B, "노드 인덱스 : 0 클립보드 타입 : 200010 핫키 : 57467 등록을 정상적으로 등록하였습니다."},
      // A global identifier registers under the number itself, but the line
      // still shows 200010 + number x 10 + action.
      {GlobalHotKeyCopy, -1, 0xA043, 200001, 5, 0x43,
       "노드 인덱스 : 200001 클립보드 타입 : 2200019 핫키 : 41027 등록을 정상적으로 등록하였습니다."},
      {GlobalHotKeyPaste, -1, 0x2070, 200003, 4, 0x70,
       "노드 인덱스 : 200003 클립보드 타입 : 2200039 핫키 : 8304 등록을 정상적으로 등록하였습니다."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ShortCut);
    // Both the log and the recorded calls are emptied, because the checks below compare them whole
    // and rows of the previous case would break them.
    FreeOperationLog();
    HotKeys->Calls.clear();
    EXPECT_EQ(RegisterGlobalHotKey(c.Number, c.Action, c.ShortCut), 0);
    // An ASSERT, since the lines below index Calls[0] and must not run on an empty vector.
    ASSERT_EQ(HotKeys->Calls.size(), 1u);
    EXPECT_EQ(HotKeys->Calls[0].What, THotKeyCall::Register);
    EXPECT_EQ(HotKeys->Calls[0].Id, c.Id);
    EXPECT_EQ(HotKeys->Calls[0].Modifiers, c.Modifiers);
    EXPECT_EQ(HotKeys->Calls[0].Key, c.Key);
    EXPECT_EQ(LogRows(), (std::vector<TRow>{{0, 0, SplitLine}, {0, 0, c.Line}}));
  }
}

TEST_F(HotKeyRegistry, NoShortCutRegistersNothingAndWritesNothing) {
  // The last value is a valid shortcut negated: the sign alone must rule it out, whatever its low
  // bits hold.
  for (int shortCut : {0, -1, -0x4031}) {
    EXPECT_EQ(RegisterGlobalHotKey(1, 0, shortCut), -7);
  }
  EXPECT_TRUE(HotKeys->Calls.empty());
  // Not even the splitting row appears, so the test for a missing shortcut has to come before the
  // split. The code is the same -7 as for a refusal by the system, which does leave rows.
  EXPECT_EQ(GetOperationLog().RowCount(), 0);
}

TEST_F(HotKeyRegistry, ARefusedRegistrationIsLoggedAsAFailure) {
  // The double now answers false, as a system does when the combination is taken. The split still
  // succeeds and logs its row of kind 0; the failure follows as kind 2 with the returned code -7.
  HotKeys->RegisterResult = false;
  EXPECT_EQ(RegisterGlobalHotKey(2, 1, 0x4031), -7);
  EXPECT_EQ(LogRows(), (std::vector<TRow>{{0, 0, SplitLine},
                                          {2, -7, "노드 인덱스 : 2 클립보드 타입 : 200031 핫키 : 16433 등록 중 에러가 발생하였습니다."}}));
  // A failed registration is reported through the log and the return code, without a message box.
  EXPECT_TRUE(Boxes->Boxes.empty());
}

TEST_F(HotKeyRegistry, UnregisterReleasesTheIdentifierEvenWhenNothingWasRegistered) {
  EXPECT_EQ(RegisterGlobalHotKey(4, 0, 0x4031), 0);
  // Drops the two rows of the registration, so the comparison below sees just the releases.
  FreeOperationLog();
  // 200050 is 200010 + 4 x 10 + 0, the identifier the registration above used.
  EXPECT_EQ(UnregisterGlobalHotKey(200050), 0);
  EXPECT_EQ(UnregisterGlobalHotKey(200051), 0);  // never registered
  EXPECT_TRUE(HotKeys->Active().empty());
  EXPECT_EQ(LogRows(), (std::vector<TRow>{{0, 0, "핫키 인덱스 : 200050 해제를 정상적으로 해제하였습니다."},
                                          {0, 0, "핫키 인덱스 : 200051 해제를 정상적으로 해제하였습니다."}}));
}

// The system service failing outright: each routine keeps the failure to itself.
class TThrowingHotKeys : public TRecordingHotKeys {
public:
  // An exception must end in the same -7 and the same log line as a plain false from the service,
  // so callers need not tell the two apart.
  bool Register(int, uint32_t, uint32_t) override { throw std::runtime_error("X server gone"); }
  bool Unregister(int) override { throw std::runtime_error("X server gone"); }
};

class HotKeyRegistryFailing : public TPlatformTest {
protected:
  // Replacing the double in the constructor puts it in place before SetUp and the test body run.
  HotKeyRegistryFailing() { HotKeys = std::make_shared<TThrowingHotKeys>(); }
};

TEST_F(HotKeyRegistryFailing, FailuresBecomeTheirLinesAndCodes) {
  EXPECT_EQ(RegisterGlobalHotKey(GlobalHotKeyCut, -1, 0x4031), -7);
  // Releasing has its own code, -8, so a failed release can be told from a failed registration.
  EXPECT_EQ(UnregisterGlobalHotKey(200042), -8);
  EXPECT_EQ(LogRows(), (std::vector<TRow>{
                           {0, 0, SplitLine},
                           {2, -7, "노드 인덱스 : 200002 클립보드 타입 : 2200029 핫키 : 16433 등록 중 에러가 발생하였습니다."},
                           {2, -8, "핫키 인덱스 : 200042 해제 중 에러가 발생하였습니다."},
                       }));
  EXPECT_TRUE(Boxes->Boxes.empty());
}

TEST_F(HotKeyRegistry, ShortCutToHotKeyMapsEachFlag) {
  struct TCase {
    int ShortCut;
    uint32_t Modifiers, Key;
  };
  // Bits 0x2000, 0x4000 and 0x8000 stand for Shift, Ctrl and Alt, and the low byte is the key. So
  // 0xC024 splits into 0x8000 + 0x4000, Alt with Ctrl, and key 0x24.
  const TCase cases[] = {
      {0x4031, MOD_CONTROL, 0x31}, {0xE07B, MOD_CONTROL | MOD_SHIFT | MOD_ALT, 0x7B},
      {0x2041, MOD_SHIFT, 0x41},   {0x8070, MOD_ALT, 0x70},
      {0x0070, 0, 0x70},           {0xC024, MOD_CONTROL | MOD_ALT, 0x24},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ShortCut);
    // Starting at 99 shows that both outputs are really written, which matters for 0x0070, where
    // the expected modifiers are 0.
    uint32_t modifiers = 99, key = 99;
    EXPECT_EQ(ShortCutToHotKey(c.ShortCut, modifiers, key), 0);
    EXPECT_EQ(modifiers, c.Modifiers);
    EXPECT_EQ(key, c.Key);
  }
  // One row for each of the six cases: the log is not cleared in this loop.
  EXPECT_EQ(GetOperationLog().RowCount(), 6);
  EXPECT_EQ(LogRows().back(), (TRow{0, 0, SplitLine}));
}

TEST_F(HotKeyRegistry, IdentifiersEncodeAndDecodeClipAndAction) {
  struct TCase {
    int ClipIndex, Action, Id;
  };
  // The last case has a clip index far beyond the small ones: 200010 + 12345 x 10 + 0 = 323460,
  // and it must survive the way back.
  const TCase cases[] = {{0, 0, 200010}, {3, 2, 200042}, {3, 1, 200041}, {12345, 0, 323460}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    EXPECT_EQ(MakeHotKeyId(c.ClipIndex, c.Action), c.Id);
    // Neither -1 is an expected result here, so an output left unwritten would show.
    int clip = -1, action = -1;
    EXPECT_EQ(DecodeHotKeyId(c.Id, clip, action), 0);
    EXPECT_EQ(clip, c.ClipIndex);
    EXPECT_EQ(action, c.Action);
  }
  // Global identifiers decode to clip 0 with actions 1 to 3 (callers test them first);
  // below the base the quotient truncates toward zero and the rest keeps the sign.
  const TCase odd[] = {{0, 1, 200001}, {0, 3, 200003}, {-20000, 0, 10}, {-20001, -5, -5}};
  for (const TCase& c : odd) {
    SCOPED_TRACE(c.Id);
    int clip = -1, action = -1;
    EXPECT_EQ(DecodeHotKeyId(c.Id, clip, action), 0);
    EXPECT_EQ(clip, c.ClipIndex);
    EXPECT_EQ(action, c.Action);
  }
  EXPECT_EQ(LogRows().back(), (TRow{0, 0, "핫키 분석을 정상적으로 해제하였습니다."}));
  // Four ordinary and four odd identifiers were decoded, with one row each.
  EXPECT_EQ(GetOperationLog().RowCount(), 8);  // MakeHotKeyId writes nothing
}

TEST_F(HotKeyRegistry, CtrlWithCopyCutOrPasteKeysIsRefusedWithABox) {
  struct TCase {
    int ShortCut;
    bool Refused;
  };
  // Extra modifiers don't lift the ban: 0x6056 is Ctrl+Shift+V and is refused like 0x4056. The
  // test goes by key code, not by letter: 0x76 is the character code of a small v but the key code
  // of F7, so 0x4076 passes.
  const TCase cases[] = {
      {0x4043, true},  {0x4058, true},  {0x4056, true},  {0x6056, true},  {0xC043, true}, {0xE058, true},
      {0x8043, false}, {0x2056, false}, {0x4076, false}, {0x405A, false}, {0x0043, false}, {0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ShortCut);
    FreeOperationLog();
    Boxes->Boxes.clear();
    EXPECT_EQ(CheckForbiddenShortCut(c.ShortCut), c.Refused ? -14 : 0);
    if (c.Refused) {
      EXPECT_EQ(LogRows(), (std::vector<TRow>{{3, -14, RefusedLine}}));
      ASSERT_EQ(Boxes->Boxes.size(), 1u);
      EXPECT_TRUE(Boxes->Boxes[0].Text.contains(RefusedLine));
    } else {
      // An allowed shortcut leaves a success row here, unlike CheckTypingShortCut, which stays
      // silent when it allows one.
      EXPECT_EQ(LogRows(), (std::vector<TRow>{{0, 0, AllowedLine}}));
      EXPECT_TRUE(Boxes->Boxes.empty());
    }
  }
}

const QString TypingRefusedLine =
    QStringLiteral("Ctrl 또는 Alt 없이 문자, 숫자, Enter, Space, Tab, 방향키 같은 입력용 키는 단축키로 설정 할 수 없습니다.");

TEST_F(HotKeyRegistry, KeysPeopleTypeWithAreRefusedWithoutCtrlOrAlt) {
  // The flags are combined with virtual key codes. For letters and digits those equal the capital
  // letter's or digit's character code, which is why 'A' and '9' can be used directly.
  constexpr int S = 0x2000, C = 0x4000, A = 0x8000;
  struct TCase {
    const char* Name;
    int ShortCut;
    bool Refused;
  };
  // Shift alone doesn't turn a typing key into a shortcut, since Shift+A still types a letter.
  // Ctrl or Alt does, and zero, meaning no shortcut, passes as well.
  const TCase cases[] = {
      {"A", 'A', true},           {"Shift+A", S | 'A', true},      {"Z", 'Z', true},
      {"1", '1', true},           {"Shift+9", S | '9', true},      {"Space", 0x20, true},
      {"Enter", 0x0D, true},      {"Shift+Enter", S | 0x0D, true}, {"Tab", 0x09, true},
      {"Backspace", 0x08, true},  {"Escape", 0x1B, true},          {"Delete", 0x2E, true},
      {"Insert", 0x2D, true},     {"Shift+Insert", S | 0x2D, true}, {"Left", 0x25, true},
      {"Down", 0x28, true},       {"Home", 0x24, true},            {"End", 0x23, true},
      {"PgUp", 0x21, true},       {"PgDn", 0x22, true},            {"; :", 0xBA, true},
      {"/ ?", 0xBF, true},        {"` ~", 0xC0, true},             {"[ {", 0xDB, true},
      {"' \"", 0xDE, true},        {"< > of the 102nd key", 0xE2, true}, {"Num 5", 0x65, true},
      {"Num *", 0x6A, true},      {"Num /", 0x6F, true},
      // Function, system and media keys stay allowed alone, with Shift too.
      {"F1", 0x70, false},        {"F8", 0x77, false},             {"Shift+F8", S | 0x77, false},
      {"F24", 0x87, false},       {"Pause", 0x13, false},          {"Print", 0x2C, false},
      {"Volume up", 0xAF, false}, {"Play/Pause", 0xB3, false},     {"Next track", 0xB0, false},
      // Ctrl or Alt make any key a shortcut.
      {"Ctrl+A", C | 'A', false}, {"Alt+Enter", A | 0x0D, false},  {"Ctrl+Shift+Space", C | S | 0x20, false},
      {"Alt+Left", A | 0x25, false}, {"Ctrl+Tab", C | 0x09, false},
      {"no shortcut", 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FreeOperationLog();
    Boxes->Boxes.clear();
    EXPECT_EQ(CheckTypingShortCut(c.ShortCut), c.Refused ? TypingShortCutRefused : 0);
    if (c.Refused) {
      EXPECT_EQ(LogRows(), (std::vector<TRow>{{3, TypingShortCutRefused, TypingRefusedLine}}));
      ASSERT_EQ(Boxes->Boxes.size(), 1u);
      // The box shows the log line with the code appended, which also pins TypingShortCutRefused
      // to -30.
      EXPECT_EQ(Boxes->Boxes[0].Text, TypingRefusedLine + QStringLiteral(" (-30)"));
    } else {
      EXPECT_TRUE(LogRows().empty());
      EXPECT_TRUE(Boxes->Boxes.empty());
    }
  }
}

TEST_F(HotKeyRegistry, ARefusedShortCutIsToldOnceWithWhatItWasRegisteredFor) {
  std::vector<std::pair<int, int>> told;
  // Collects each notice as identifier and shortcut. The lambda refers to the local vector, so it
  // must not be called once this test has returned.
  SetHotKeyRefusedHandler([&](int id, int shortCut) { told.emplace_back(id, shortCut); });
  HotKeys->RegisterResult = false;
  RegisterGlobalHotKey(GlobalHotKeyCopy, -1, 0x6043);
  RegisterGlobalHotKey(GlobalHotKeyCopy, -1, 0x6043);  // tried again: no second word
  RegisterGlobalHotKey(3, 2, 0x77);
  // Three refusals give two notices: the repeated 0x6043 is silent, and clip 3 with action 2 is
  // told as 200042. The global copy hotkey is told under its own number.
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{GlobalHotKeyCopy, 0x6043}, {200042, 0x77}}));
  RegisterGlobalHotKey(GlobalHotKeyCopy, -1, 0x6044);  // another combination is news
  EXPECT_EQ(told.back(), (std::pair<int, int>{GlobalHotKeyCopy, 0x6044}));

  // A kept registration the system refuses later (after a suspension or a
  // new keyboard mapping) is told with the shortcut it was registered with.
  told.clear();
  // Registration succeeds from here on, so any further notice can come only from the direct
  // RefusedHandler calls below.
  HotKeys->RegisterResult = true;
  RegisterGlobalHotKey(4, 0, 0x4031);
  // Registration code must have hooked itself into the double; calling an empty std::function
  // would throw.
  ASSERT_TRUE(HotKeys->RefusedHandler);
  FreeOperationLog();
  HotKeys->RefusedHandler(200050);
  EXPECT_EQ(LogRows(), (std::vector<TRow>{{2, -7, "노드 인덱스 : 4 클립보드 타입 : 200050 핫키 : 16433 등록 중 에러가 발생하였습니다."}}));
  // The same identifier and shortcut again, so told must not grow.
  HotKeys->RefusedHandler(200050);
  UnregisterGlobalHotKey(200042);
  HotKeys->RefusedHandler(200042);  // released meanwhile: nothing to tell
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{200050, 0x4031}}));
  // Removes the handler. A later refusal must then neither fail nor add to told.
  SetHotKeyRefusedHandler(nullptr);
  HotKeys->RefusedHandler(200050);
  EXPECT_EQ(told.size(), 1u);
}

TEST_F(HotKeyRegistry, TheHandlerReceivesThePressedIdentifier) {
  std::vector<int> got;
  SetGlobalHotKeyHandler([&](int id) { got.push_back(id); });
  // The handler gets the identifier as it was registered, not decoded into clip and action, for
  // ordinary and global hotkeys alike.
  HotKeys->Press(200042);
  HotKeys->Press(GlobalHotKeyCut);
  EXPECT_EQ(got, (std::vector<int>{200042, GlobalHotKeyCut}));
}

// --- keystroke synthesis ---------------------------------------------------

constexpr uint8_t Shift = 0x10, Ctrl = 0x11, Alt = 0x12;
constexpr uint32_t Up = IKeyInjector::KeyUp, Ext = IKeyInjector::ExtendedKey;

// Scan codes come from the injector's own translation (the double adds 100).
TKeyEventRecord Ev(uint8_t key, uint32_t flags) { return {key, static_cast<uint8_t>(key + 100), flags}; }

class KeyStroke : public TPlatformTest {};

TEST_F(KeyStroke, SendKeyStrokeLiftsAllThenPressesOnlyItsModifiers) {
  struct TCase {
    const char* What;
    uint16_t Key;
    TShiftState Shift;
    bool Extended;
    std::vector<TKeyEventRecord> Events;
  };
  // These three releases go out whatever the stroke needs, because a modifier still down would
  // change its meaning. The order, Alt, Shift, Ctrl, is the reverse of the order of pressing.
  const std::vector<TKeyEventRecord> liftAll = {Ev(Alt, Up), Ev(Shift, Up), Ev(Ctrl, Up)};
  auto then = [&](std::vector<TKeyEventRecord> rest) {
    std::vector<TKeyEventRecord> all = liftAll;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  // The stroke's modifiers go down as Ctrl, Shift, Alt and come up in reverse, around the key
  // itself. The extended flag belongs to the key's two events and not to those of the modifiers.
  const TCase cases[] = {
      {"Ctrl+C", 0x43, ssCtrl, false, then({Ev(Ctrl, 0), Ev(0x43, 0), Ev(0x43, Up), Ev(Ctrl, Up)})},
      {"Ctrl+V", 0x56, ssCtrl, false, then({Ev(Ctrl, 0), Ev(0x56, 0), Ev(0x56, Up), Ev(Ctrl, Up)})},
      {"no modifier", 0x41, 0, false, then({Ev(0x41, 0), Ev(0x41, Up)})},
      {"all modifiers", 0x58, ssCtrl | ssShift | ssAlt, false,
       then({Ev(Ctrl, 0), Ev(Shift, 0), Ev(Alt, 0), Ev(0x58, 0), Ev(0x58, Up), Ev(Alt, Up), Ev(Shift, Up), Ev(Ctrl, Up)})},
      {"extended Shift+Insert", 0x2D, ssShift, true,
       then({Ev(Shift, 0), Ev(0x2D, Ext), Ev(0x2D, Ext | Up), Ev(Shift, Up)})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Keys->Events.clear();
    SendKeyStroke(c.Key, c.Shift, c.Extended);
    EXPECT_EQ(Keys->Events, c.Events);
  }
  // Typing keys leaves no trace in the operation log.
  EXPECT_EQ(GetOperationLog().RowCount(), 0);
}

TEST_F(KeyStroke, PressModifiersPressesForwardAndLeavesThemDown) {
  struct TCase {
    TShiftState Shift;
    std::vector<TKeyEventRecord> Events;
  };
  // The order of the events is fixed by the routine: Alt, Shift and Ctrl are still pressed as
  // Ctrl, Shift, Alt. No release follows.
  const TCase cases[] = {
      {0, {}},
      {ssCtrl | ssAlt, {Ev(Ctrl, 0), Ev(Alt, 0)}},
      {ssAlt | ssShift | ssCtrl, {Ev(Ctrl, 0), Ev(Shift, 0), Ev(Alt, 0)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Shift);
    Keys->Events.clear();
    PressModifiers(c.Shift);
    EXPECT_EQ(Keys->Events, c.Events);
  }
}

// The user let go of Alt before the stroke lifted it; pressing it again would leave it stuck.
class TReleasedAltInjector : public TRecordingKeyInjector {
public:
  bool UserHolds(uint8_t key) override { return key != Alt; }
};

class KeyStrokeAfterATap : public TPlatformTest {
protected:
  KeyStrokeAfterATap() { Keys = std::make_shared<TReleasedAltInjector>(); }
};

TEST_F(KeyStrokeAfterATap, OnlyModifiersStillHeldArePressedAgain) {
  SendKeyStroke(0x43, ssCtrl, false);
  // Asks for Ctrl and Alt, but the injector says Alt is no longer held, so a single Ctrl press is
  // added after the stroke's seven events.
  PressModifiers(ssCtrl | ssAlt);
  EXPECT_EQ(Keys->Events, (std::vector<TKeyEventRecord>{Ev(Alt, Up), Ev(Shift, Up), Ev(Ctrl, Up), Ev(Ctrl, 0),
                                                        Ev(0x43, 0), Ev(0x43, Up), Ev(Ctrl, Up), Ev(Ctrl, 0)}));
}

// --- the stroke a hotkey triggers --------------------------------------------

// A keyboard as the server keeps it: the user's hand holds some keys, the
// injector's events change what is down. Like the X11 injector, a modifier
// counts as held when the user (not the injector) held it at its last lift.
class TKeyboardModel : public TRecordingKeyInjector {
public:
  // Hand is copied before Down takes the argument by move. Members are initialised in the order of
  // their declaration, so Down must stay declared after Hand.
  explicit TKeyboardModel(std::set<uint8_t> hand) : Hand(hand), Down(std::move(hand)) {}
  // Passes the event to the recording base first, then updates the model. A release clears the key
  // from both Down and Own; a press adds it to both.
  void KeyEvent(uint8_t key, uint8_t scan, uint32_t flags) override {
    TRecordingKeyInjector::KeyEvent(key, scan, flags);
    const bool modifier = key == Shift || key == Ctrl || key == Alt;
    if (flags & Up) {
      // Lifting the model's own press says nothing about the hand.
      if (modifier && !Own.count(key)) HeldAtLift[key] = Down.count(key) > 0;
      Down.erase(key);
      Own.erase(key);
      return;
    }
    if (Down.count(key)) ++Repeats;  // the server would make it a repeat
    // Taken before the key is inserted, so the set holds the other keys that were down and not the
    // key itself.
    DownAtPress[key] = Down;
    Down.insert(key);
    Own.insert(key);
  }
  // The answer noted at the last lift goes first, because by then Down no longer shows what the
  // hand holds. Keys other than modifiers have no such note and are judged by Down.
  bool UserHolds(uint8_t key) override {
    if (auto it = HeldAtLift.find(key); it != HeldAtLift.end()) return it->second;
    return Down.count(key) > 0;
  }
  std::set<uint8_t> Hand, Down, Own;
  std::map<uint8_t, bool> HeldAtLift;
  std::map<uint8_t, std::set<uint8_t>> DownAtPress;  // key -> what was down when it was pressed
  int Repeats = 0;
};

class HotKeyStroke : public TPlatformTest {
protected:
  // Installs a new model as the platform's keyboard for each case and returns it, so the test can
  // read the events and the final state.
  std::shared_ptr<TKeyboardModel> Hold(std::set<uint8_t> hand) {
    auto model = std::make_shared<TKeyboardModel>(std::move(hand));
    GetPlatform().Keyboard = model;
    return model;
  }
};

// The keys a program takes: a shift state and a key, as SendKeyStroke sends them.
struct TStrokeKeys {
  uint16_t Key;
  TShiftState Shift;
  bool Extended;
};
// The closure keeps its own copy of the keys, so it can outlive the argument. Returning true
// reports that keys were sent.
std::function<bool()> Sending(TStrokeKeys k) {
  return [k] {
    SendKeyStroke(k.Key, k.Shift, k.Extended);
    return true;
  };
}

TEST_F(HotKeyStroke, TheHeldKeyGoesUpBeforeAnyModifierChanges) {
  struct TCase {
    const char* What;
    int HotKey;
    std::set<uint8_t> Hand;
    std::function<bool()> Send;
    std::vector<TKeyEventRecord> Events;
  };
  // In the first case C goes up first, then come the seven events of Ctrl+C, then Ctrl and Shift
  // are pressed back because the hand still holds them. With an empty hand neither the lift nor
  // the pressing back appears.
  const TCase cases[] = {
      {"Ctrl+Shift+C held", 0x6043, {Ctrl, Shift, 0x43}, Sending({0x43, ssCtrl, false}),
       {Ev(0x43, Up), Ev(Alt, Up), Ev(Shift, Up), Ev(Ctrl, Up), Ev(Ctrl, 0), Ev(0x43, 0), Ev(0x43, Up), Ev(Ctrl, Up),
        Ev(Ctrl, 0), Ev(Shift, 0)}},
      {"Ctrl+Alt+1 held, pasting", 0xC031, {Ctrl, Alt, 0x31}, Sending({0x56, ssCtrl, false}),
       {Ev(0x31, Up), Ev(Alt, Up), Ev(Shift, Up), Ev(Ctrl, Up), Ev(Ctrl, 0), Ev(0x56, 0), Ev(0x56, Up), Ev(Ctrl, Up),
        Ev(Ctrl, 0), Ev(Alt, 0)}},
      {"tapped and let go", 0x6043, {}, Sending({0x43, ssCtrl, false}),
       {Ev(Alt, Up), Ev(Shift, Up), Ev(Ctrl, Up), Ev(Ctrl, 0), Ev(0x43, 0), Ev(0x43, Up), Ev(Ctrl, Up)}},
      // A program that copies on selection gets no key at all, not even the lift.
      {"no keys sent", 0x6043, {Ctrl, Shift, 0x43}, [] { return false; }, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto keys = Hold(c.Hand);
    SendHotKeyStroke(c.HotKey, c.Send);
    EXPECT_EQ(keys->Events, c.Events);
  }
  // Outside a hotkey's stroke (the grid's paste) nothing extra is lifted.
  auto keys = Hold({0x43});
  // Key 0x43 is held, yet no release for it is expected.
  SendKeyStroke(0x56, ssCtrl, false);
  EXPECT_EQ(keys->Events, (std::vector<TKeyEventRecord>{Ev(Alt, Up), Ev(Shift, Up), Ev(Ctrl, Up), Ev(Ctrl, 0),
                                                        Ev(0x56, 0), Ev(0x56, Up), Ev(Ctrl, Up)}));
}

// Another client's release between our keys would split Ctrl from C: every
// key of a stroke goes while others' input is held off, and the hold ends
// with the stroke, whatever way it ends.
TEST_F(HotKeyStroke, OthersInputIsHeldOffFromTheFirstKeyToTheLast) {
  struct TCase {
    const char* What;
    std::function<void()> Run;
    size_t Events;
    int HoldChanges;
  };
  // The held case is 1 lift + 7 stroke events + 2 modifiers pressed back = 10. With two strokes it
  // is 1 + 7 + 7 = 15: the second stroke lifts modifiers that are already up, so the model notes
  // them as not held and none is pressed back. When the sender throws, the count stays at 1 + 7 =
  // 8.
  const TCase cases[] = {
      {"held hotkey, modifiers pressed back", [] { SendHotKeyStroke(0x6043, Sending({0x43, ssCtrl, false})); }, 10, 2},
      {"two strokes in one hotkey", [] {
         SendHotKeyStroke(0x6043, [] {
           SendKeyStroke(0x43, ssCtrl, false);
           SendKeyStroke(0x43, ssCtrl, false);
           return true;
         });
       }, 15, 2},
      {"the grid's stroke alone", [] { SendKeyStroke(0x56, ssCtrl, false); }, 7, 2},
      {"no keys sent", [] { SendHotKeyStroke(0x6043, [] { return false; }); }, 0, 0},
      {"the sender throws after its keys", [] {
         // Catches the exception within the case, so the checks below can confirm that the hold
         // ended during unwinding.
         try {
           SendHotKeyStroke(0x6043, [] {
             SendKeyStroke(0x43, ssCtrl, false);
             throw std::runtime_error("gone");
             return true;
           });
         } catch (const std::runtime_error&) {
         }
       }, 8, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto keys = Hold({Ctrl, Shift, 0x43});
    c.Run();
    EXPECT_EQ(keys->Events.size(), c.Events);
    // One flag for each event, and each must show that the hold was on when the key went out.
    EXPECT_EQ(keys->SentHolding, std::vector<bool>(c.Events, true));
    EXPECT_FALSE(keys->Holding);
    // Two changes mean one start and one end, even for two strokes in one hotkey, which share a
    // single hold. Without keys the hold is not even started.
    EXPECT_EQ(keys->HoldChanges, c.HoldChanges);
  }
}

// Every combination of the hotkey's modifiers, the part of them the user still
// holds, whether the hotkey's own key is still down and whether it is the
// stroke's own key, for the strokes editors and terminals take.
TEST_F(HotKeyStroke, EveryHeldCombinationTypesACleanStrokeAndLeavesOnlyTheHandsModifiersDown) {
  // The index must follow ModifierKeyTable, since bit i of combo and heldMods picks both this flag
  // and that table's key.
  const int shortCutBit[3] = {0x4000, 0x2000, 0x8000};  // Ctrl, Shift, Alt as in ModifierKeyTable
  const TStrokeKeys strokes[] = {{0x43, ssCtrl, false}, {0x58, ssCtrl, false},          {0x56, ssCtrl, false},
                                 {0x43, ssCtrl | ssShift, false}, {0x56, ssCtrl | ssShift, false},
                                 {0x2D, ssShift, true}};
  for (const TStrokeKeys& stroke : strokes) {
    const auto strokeKey = static_cast<uint8_t>(stroke.Key);
    std::set<uint8_t> strokeMods;
    for (const TModifierKey& m : ModifierKeyTable)
      if (stroke.Shift & m.Shift) strokeMods.insert(m.Key);
    for (uint8_t hotKeyKey : {strokeKey, uint8_t{0x31}}) {
      for (int combo = 0; combo < 8; ++combo) {
        for (int heldMods = 0; heldMods < 8; ++heldMods) {
          // The user can hold only modifiers that belong to the hotkey: combo 1 with heldMods 2
          // would be Shift held for a Ctrl hotkey and is skipped. That leaves 27 pairs, and 27 x 2
          // keys x 2 key states x 6 strokes = 648 runs.
          if (heldMods & ~combo) continue;
          for (bool keyHeld : {false, true}) {
            int hotKey = hotKeyKey;
            std::set<uint8_t> hand, handMods;
            for (int i = 0; i < 3; ++i) {
              if (combo & (1 << i)) hotKey |= shortCutBit[i];
              if (heldMods & (1 << i)) {
                hand.insert(ModifierKeyTable[i].Key);
                handMods.insert(ModifierKeyTable[i].Key);
              }
            }
            if (keyHeld) hand.insert(hotKeyKey);
            SCOPED_TRACE(testing::Message() << "hotkey 0x" << std::hex << hotKey << " stroke 0x" << stroke.Key
                                            << " shift " << int(stroke.Shift) << " held modifiers " << heldMods
                                            << " key held " << keyHeld);
            auto keys = Hold(hand);
            SendHotKeyStroke(hotKey, Sending(stroke));

            // The stroke's key went down once, over its own modifiers alone,
            // as a fresh press.
            const uint32_t ext = stroke.Extended ? Ext : 0;
            EXPECT_EQ(std::count(keys->Events.begin(), keys->Events.end(), Ev(strokeKey, ext)), 1);
            // Fails if a held modifier or the hotkey's own key was still down when the stroke's
            // key was pressed.
            EXPECT_EQ(keys->DownAtPress[strokeKey], strokeMods);
            // Matters most when the hotkey and the stroke share a key: had it not been lifted
            // first, the press would count as a repeat.
            EXPECT_EQ(keys->Repeats, 0);
            // A held hotkey key went up before any modifier moved.
            if (keyHeld) {
              ASSERT_FALSE(keys->Events.empty());
              EXPECT_EQ(keys->Events.front(), Ev(hotKeyKey, Up));
            }
            // Afterwards exactly the modifiers the hand holds are down: its own
            // release lifts them, and nothing else is left stuck.
            EXPECT_EQ(keys->Down, handMods);
          }
        }
      }
    }
  }
}

}  // namespace
