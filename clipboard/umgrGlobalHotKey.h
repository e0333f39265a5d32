#pragma once
// System-wide hotkeys with their identifier scheme, and keystroke synthesis.
#include <cstdint>
#include <functional>

inline constexpr int GlobalHotKeyCopy = 200001;
inline constexpr int GlobalHotKeyCut = 200002;
inline constexpr int GlobalHotKeyPaste = 200003;

inline constexpr uint32_t MOD_ALT = 1;
inline constexpr uint32_t MOD_CONTROL = 2;
inline constexpr uint32_t MOD_SHIFT = 4;

// Shift state: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
using TShiftState = uint8_t;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;

int8_t RegisterGlobalHotKey(int number, int action, int shortCut);
int8_t UnregisterGlobalHotKey(int id);
int8_t ShortCutToHotKey(int shortCut, uint32_t& modifiers, uint32_t& virtualKey);
int MakeHotKeyId(int clipIndex, int action);
int8_t DecodeHotKeyId(int id, int& clipIndex, int& action);
int8_t CheckForbiddenShortCut(int shortCut);

// A key people type with (letters, digits, punctuation, Space, Enter, Tab,
// Backspace, Escape, Delete, Insert, arrows, Home/End/PgUp/PgDn, the
// numeric pad), by virtual key. Function keys, Pause, Print, media keys and
// the like are not.
bool IsTypingKey(uint8_t virtualKey);
// Code of the refusal below, apart from every other code of the log.
inline constexpr int8_t TypingShortCutRefused = -30;
// Refuses a typing key with no modifier or with Shift alone: as a
// system-wide shortcut it would take that key from every program. Writes
// the refusal line (kind 3: a box) and returns TypingShortCutRefused;
// an allowed one writes nothing and gives 0.
int8_t CheckTypingShortCut(int shortCut);

// Modifier keys with their shift-state bit: walked forward to press (Ctrl,
// Shift, Alt) and backward to release.
struct TModifierKey {
  TShiftState Shift;
  uint8_t Key;
};
extern const TModifierKey ModifierKeyTable[3];

void SendKeyStroke(uint16_t key, TShiftState shift, bool extended);
void PressModifiers(TShiftState shift);

// The modifiers of a shortcut value as a shift state.
TShiftState ShortCutToShiftState(int shortCut);

// The keys a hotkey makes Pavlon type: the hotkey's own key, when the user
// still holds it, goes up before any modifier changes; then sendKeys runs
// (true when it sent keys, which lifted the user's modifiers); then the
// hotkey's modifiers the user still holds go down again. Returns what
// sendKeys returned. Toolkits that detect auto-repeat (LibreOffice's own X11
// backend) drop a press that directly follows a release of the same key, so
// the held key must not go up just before the stroke presses it.
bool SendHotKeyStroke(int hotKeyShortCut, const std::function<bool()>& sendKeys);

// The main window receives every hotkey identifier here.
void SetGlobalHotKeyHandler(std::function<void(int id)> handler);

// Told once per identifier and shortcut when the system refuses a
// registration (another program holds the combination), at registration or
// when a kept registration is grabbed again later.
void SetHotKeyRefusedHandler(std::function<void(int id, int shortCut)> handler);
// Drops the handler and forgets what was registered and told.
void ResetHotKeyRefusals();
