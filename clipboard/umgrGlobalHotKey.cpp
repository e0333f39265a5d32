#include "clipboard/umgrGlobalHotKey.h"

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "diag/OperationLog.h"
#include "platform/IHotKeyService.h"
#include "platform/IKeyInjector.h"
#include "platform/Platform.h"

namespace {

constexpr int HotKeyIdBase = 200010;
constexpr int ShortCutShift = 0x2000;
constexpr int ShortCutCtrl = 0x4000;
constexpr int ShortCutAlt = 0x8000;

constexpr uint8_t VK_SHIFT = 0x10;
constexpr uint8_t VK_CONTROL = 0x11;
constexpr uint8_t VK_MENU = 0x12;

// The registration lines show 200010 + number x 10 + action even for the
// global identifiers; 64 bits keep that text right for any number.
QString RegistrationText(int number, int action, int shortCut) {
  const long long logId = HotKeyIdBase + static_cast<long long>(number) * 10 + action;
  return QCoreApplication::translate("umgrGlobalHotKey", "노드 인덱스 : %1 클립보드 타입 : %2 핫키 : %3").arg(number).arg(logId).arg(shortCut);
}

struct TOnExit {
  std::function<void()> F;
  ~TOnExit() { F(); }
};

// The key of the hotkey whose stroke is being sent (SendHotKeyStroke).
uint8_t HeldHotKeyKey = 0;
// Inside SendHotKeyStroke, whose modifiers pressed back end the stroke.
bool InHotKeyStroke = false;
bool HoldingInput = false;

// From the first key sent to the last, other clients' synthetic keys wait:
// a release of theirs in between could split Ctrl from C, or come before the
// modifiers are pressed back and leave them down.
void HoldInput() {
  if (HoldingInput) return;
  GetPlatform().Keyboard->HoldOthersInput(true);
  HoldingInput = true;
}

void ReleaseInput() {
  if (!HoldingInput) return;
  HoldingInput = false;
  GetPlatform().Keyboard->HoldOthersInput(false);
}
// What each identifier was registered with, to name a refusal found later.
struct TRegistration {
  int Number, Action, ShortCut;
};
std::map<int, TRegistration> g_registered;
std::set<std::pair<int, int>> g_toldRefusals;
std::function<void(int, int)> g_refusedHandler;

void TellRefusal(int id, int shortCut) {
  if (!g_refusedHandler || !g_toldRefusals.insert({id, shortCut}).second) return;
  g_refusedHandler(id, shortCut);
}

void KeyEvent(uint8_t key, uint32_t flags) {
  IKeyInjector& keyboard = *GetPlatform().Keyboard;
  keyboard.KeyEvent(key, static_cast<uint8_t>(keyboard.MapVirtualKey(key)), flags);
}

}  // namespace

const TModifierKey ModifierKeyTable[3] = {
    {ssCtrl, VK_CONTROL},
    {ssShift, VK_SHIFT},
    {ssAlt, VK_MENU},
};

int8_t RegisterGlobalHotKey(int number, int action, int shortCut) {
  if (shortCut <= 0) return -7;
  try {
    uint32_t modifiers = 0, virtualKey = 0;
    ShortCutToHotKey(shortCut, modifiers, virtualKey);
    const int id = action < 0 ? number : MakeHotKeyId(number, action);
    // A combination the system refuses (another program grabbed it, or the
    // key is missing from the layout) works nowhere: say so instead of
    // logging it as registered.
    g_registered[id] = {number, action, shortCut};
    if (!GetPlatform().HotKeys->Register(id, modifiers, virtualKey)) {
      WriteLog(2, -7, QCoreApplication::translate("umgrGlobalHotKey", "%1 등록 중 에러가 발생하였습니다.").arg(RegistrationText(number, action, shortCut)));
      TellRefusal(id, shortCut);
      return -7;
    }
    WriteLog(0, 0, QCoreApplication::translate("umgrGlobalHotKey", "%1 등록을 정상적으로 등록하였습니다.").arg(RegistrationText(number, action, shortCut)));
    return 0;
  } catch (...) {
    WriteLog(2, -7, QCoreApplication::translate("umgrGlobalHotKey", "%1 등록 중 에러가 발생하였습니다.").arg(RegistrationText(number, action, shortCut)));
    return -7;
  }
}

int8_t UnregisterGlobalHotKey(int id) {
  try {
    // Releasing an identifier that holds nothing is harmless.
    GetPlatform().HotKeys->Unregister(id);
    g_registered.erase(id);
    WriteLog(0, 0, QCoreApplication::translate("umgrGlobalHotKey", "핫키 인덱스 : %1 해제를 정상적으로 해제하였습니다.").arg(id));
    return 0;
  } catch (...) {
    WriteLog(2, -8, QCoreApplication::translate("umgrGlobalHotKey", "핫키 인덱스 : %1 해제 중 에러가 발생하였습니다.").arg(id));
    return -8;
  }
}

int8_t ShortCutToHotKey(int shortCut, uint32_t& modifiers, uint32_t& virtualKey) {
  modifiers = 0;
  virtualKey = 0;
  try {
    virtualKey = static_cast<uint32_t>(shortCut) & ~static_cast<uint32_t>(ShortCutShift | ShortCutCtrl | ShortCutAlt);
    if (shortCut & ShortCutCtrl) modifiers = MOD_CONTROL;
    if (shortCut & ShortCutShift) modifiers |= MOD_SHIFT;
    if (shortCut & ShortCutAlt) modifiers |= MOD_ALT;
    WriteLog(0, 0, QCoreApplication::translate("umgrGlobalHotKey", "핫키 추출을 정상적으로 해제하였습니다."));
    return 0;
  } catch (...) {
    WriteLog(2, -9, QCoreApplication::translate("umgrGlobalHotKey", "핫키 추출 중 에러가 발생하였습니다."));
    return -9;
  }
}

int MakeHotKeyId(int clipIndex, int action) {
  // Wraps instead of overflowing; clip indexes are kept small enough by the list.
  return static_cast<int>(static_cast<uint32_t>(HotKeyIdBase + static_cast<int64_t>(clipIndex) * 10 + action));
}

int8_t DecodeHotKeyId(int id, int& clipIndex, int& action) {
  try {
    clipIndex = static_cast<int>((static_cast<int64_t>(id) - HotKeyIdBase) / 10);
    action = id % 10;
    WriteLog(0, 0, QCoreApplication::translate("umgrGlobalHotKey", "핫키 분석을 정상적으로 해제하였습니다."));
    return 0;
  } catch (...) {
    WriteLog(2, -10, QCoreApplication::translate("umgrGlobalHotKey", "핫키 분석 중 에러가 발생하였습니다."));
    return -10;
  }
}

int8_t CheckForbiddenShortCut(int shortCut) {
  try {
    if (shortCut > 0 && (shortCut & ShortCutCtrl)) {
      const int key = shortCut & ~(ShortCutShift | ShortCutCtrl | ShortCutAlt);
      if (key == 0x43 || key == 0x58 || key == 0x56) {
        WriteLog(3, -14, QCoreApplication::translate("umgrGlobalHotKey", "타 에디터와 충돌로 인하여 Ctrl + C X V 키가 포함된 단축키는 단축키로 설정 할 수 없습니다."));
        return -14;
      }
    }
    WriteLog(0, 0, QCoreApplication::translate("umgrGlobalHotKey", "Ctrl + C X V 키가 눌렸는지 확인을 정상적으로 실행하였습니다."));
    return 0;
  } catch (...) {
    WriteLog(2, -14, QCoreApplication::translate("umgrGlobalHotKey", "Ctrl + C X V 키가 눌렸는지 확인 중 에러가 발생하였습니다."));
    return -14;
  }
}

bool IsTypingKey(uint8_t vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return true;
  if (vk >= 0x60 && vk <= 0x6F) return true;  // the numeric pad's digits and operators
  if ((vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDF) || vk == 0xE2) return true;  // punctuation
  if (vk >= 0x20 && vk <= 0x28) return true;  // Space, PgUp, PgDn, End, Home, the arrows
  switch (vk) {
    case 0x08:  // Backspace
    case 0x09:  // Tab
    case 0x0C:  // Clear (the pad's 5 without NumLock)
    case 0x0D:  // Enter
    case 0x1B:  // Escape
    case 0x2D:  // Insert
    case 0x2E:  // Delete
      return true;
    default: return false;
  }
}

int8_t CheckTypingShortCut(int shortCut) {
  try {
    if (shortCut > 0 && !(shortCut & (ShortCutCtrl | ShortCutAlt)) && IsTypingKey(static_cast<uint8_t>(shortCut & 0xFF))) {
      WriteLog(3, TypingShortCutRefused,
               QCoreApplication::translate("umgrGlobalHotKey", "Ctrl 또는 Alt 없이 문자, 숫자, Enter, Space, Tab, 방향키 같은 입력용 키는 단축키로 설정 할 수 없습니다."));
      return TypingShortCutRefused;
    }
    return 0;
  } catch (...) {
    WriteLog(2, TypingShortCutRefused, QCoreApplication::translate("umgrGlobalHotKey", "입력용 키인지 확인 중 에러가 발생하였습니다."));
    return TypingShortCutRefused;
  }
}

namespace {
uint32_t HotKeyModifiersOf(TShiftState shift) {
  uint32_t modifiers = 0;
  if (shift & ssShift) modifiers |= MOD_SHIFT;
  if (shift & ssCtrl) modifiers |= MOD_CONTROL;
  if (shift & ssAlt) modifiers |= MOD_ALT;
  return modifiers;
}

void SendKeyEvents(uint16_t key, TShiftState shift, bool extended) {
  for (int i = 2; i >= 0; --i) KeyEvent(ModifierKeyTable[i].Key, IKeyInjector::KeyUp);
  for (const TModifierKey& m : ModifierKeyTable)
    if (shift & m.Shift) KeyEvent(m.Key, 0);
  const uint32_t flags = extended ? IKeyInjector::ExtendedKey : 0;
  KeyEvent(static_cast<uint8_t>(key), flags);
  KeyEvent(static_cast<uint8_t>(key), flags | IKeyInjector::KeyUp);
  for (int i = 2; i >= 0; --i)
    if (shift & ModifierKeyTable[i].Shift) KeyEvent(ModifierKeyTable[i].Key, IKeyInjector::KeyUp);
}
}  // namespace

void SendKeyStroke(uint16_t key, TShiftState shift, bool extended) {
  HoldInput();
  const TOnExit released{[] {
    if (!InHotKeyStroke) ReleaseInput();
  }};
  // Only a stroke that is really sent lifts the hotkey's key: a program that
  // copies on selection gets no key at all.
  if (const uint8_t held = std::exchange(HeldHotKeyKey, 0); held && GetPlatform().Keyboard->UserHolds(held))
    KeyEvent(held, IKeyInjector::KeyUp);
  // A stroke equal to one of our own hotkeys (a terminal's Ctrl+Shift+C
  // under the global Copy) must reach the program, not our grab.
  GetPlatform().HotKeys->PassThrough(HotKeyModifiersOf(shift), key, [&] { SendKeyEvents(key, shift, extended); });
}

void PressModifiers(TShiftState shift) {
  // A modifier the user let go before the stroke lifted it would stay down
  // for good if pressed again.
  IKeyInjector& keyboard = *GetPlatform().Keyboard;
  for (const TModifierKey& m : ModifierKeyTable)
    if ((shift & m.Shift) && keyboard.UserHolds(m.Key)) KeyEvent(m.Key, 0);
}

TShiftState ShortCutToShiftState(int shortCut) {
  TShiftState shift = 0;
  if (shortCut & ShortCutShift) shift |= ssShift;
  if (shortCut & ShortCutCtrl) shift |= ssCtrl;
  if (shortCut & ShortCutAlt) shift |= ssAlt;
  return shift;
}

bool SendHotKeyStroke(int hotKeyShortCut, const std::function<bool()>& sendKeys) {
  const auto key = static_cast<uint8_t>(hotKeyShortCut & 0xFF);
  // A stroke lifts the modifiers itself.
  const bool isModifier = key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU;
  HeldHotKeyKey = hotKeyShortCut > 0 && !isModifier ? key : 0;
  InHotKeyStroke = true;
  const TOnExit done{[] {
    HeldHotKeyKey = 0;
    InHotKeyStroke = false;
    ReleaseInput();
  }};
  const bool sent = sendKeys();
  if (sent && hotKeyShortCut > 0) PressModifiers(ShortCutToShiftState(hotKeyShortCut));
  return sent;
}

void SetGlobalHotKeyHandler(std::function<void(int)> handler) { GetPlatform().HotKeys->SetHandler(std::move(handler)); }

void SetHotKeyRefusedHandler(std::function<void(int, int)> handler) {
  g_refusedHandler = std::move(handler);
  g_toldRefusals.clear();
  GetPlatform().HotKeys->SetRefusedHandler([](int id) {
    const auto it = g_registered.find(id);
    if (it == g_registered.end()) return;
    // Registered once, refused when grabbed again: the same failure line.
    const TRegistration r = it->second;
    WriteLog(2, -7, QCoreApplication::translate("umgrGlobalHotKey", "%1 등록 중 에러가 발생하였습니다.")
                        .arg(RegistrationText(r.Number, r.Action, r.ShortCut)));
    TellRefusal(id, r.ShortCut);
  });
}

void ResetHotKeyRefusals() {
  g_refusedHandler = nullptr;
  g_toldRefusals.clear();
  g_registered.clear();
}
