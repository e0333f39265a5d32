#pragma once
// How Pavlon's hotkeys and focus questions are put to KDE's services, as
// values and text: the key code KGlobalAccel takes, the names of our
// actions, and the KWin script that reports the active window. No D-Bus
// involved, so the rules run in unit tests.
#include <QString>
#include <cstdint>

// Qt's key code with Qt's modifier bits (Qt::CTRL | Qt::SHIFT | Qt::Key_C)
// for a hotkey; modifiers as the hotkey service takes them (MOD_ALT 1,
// MOD_CONTROL 2, MOD_SHIFT 4). 0 when the key has no Qt key. KWin reports
// the numeric pad's keys without Qt's keypad flag, so it is left out.
int KGlobalAccelKey(uint32_t modifiers, uint32_t virtualKey);

// Our action of a hotkey identifier, and back; 0 for a name not ours.
QString KGlobalAccelAction(int id);
int HotKeyOfKGlobalAccelAction(const QString& action);

// A KWin script that calls method of interface at path on service (our own
// bus name) with the active window's resource name, class and pid, each
// time the active window changes and once at the start.
QString KWinFocusScript(const QString& service, const QString& path, const QString& interface, const QString& method);
