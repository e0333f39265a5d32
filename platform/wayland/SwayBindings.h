#pragma once
// How Pavlon's hotkeys become sway key bindings, as text: the combination
// bindsym takes, the bindings the user's configuration already has, and the
// identifier of a binding event. No sway involved, so the rules run in unit
// tests.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstdint>

// "Ctrl+Shift+c" for MOD_CONTROL|MOD_SHIFT and virtual key 'C'; empty when the
// key has no keysym. Modifiers as the hotkey service takes them (MOD_ALT 1,
// MOD_CONTROL 2, MOD_SHIFT 4).
QString SwayCombo(uint32_t modifiers, uint32_t virtualKey);
// One spelling of a combination for comparing: modifiers in a fixed order
// under their canonical names, the key as given but letters in lower case.
QString NormalizeSwayCombo(const QString& combo);
// The normalised combinations of the default mode's bindsym lines of a sway
// configuration (as GET_CONFIG returns it), with its variables expanded.
QSet<QString> BoundCombos(const QString& config);
// The command Pavlon binds for a hotkey identifier, and the identifier of a
// binding event's JSON payload; 0 when the event is not one of ours.
QString HotKeyCommand(int id);
int HotKeyOfBindingEvent(const QByteArray& json);
