#pragma once
// Global hotkeys on KDE Plasma through KGlobalAccel on the session bus (in
// a Wayland session KWin runs it). Each hotkey is an action of our own
// component; a key another program's action has is a refused registration.
#include <memory>
#include "platform/IHotKeyService.h"

class TWaylandConnection;

// Null when the session bus has no KGlobalAccel of KWin's. link (may be null) lets a
// stroke equal to one of our shortcuts reach the focused program.
std::shared_ptr<IHotKeyService> CreateKGlobalAccelHotKeyService(std::shared_ptr<TWaylandConnection> link);

// Whether KGlobalAccel reported the shortcut last pressed as released, as of
// the signals that have reached this process so far. Fake input shares the
// seat with the user's keyboard: a modifier pressed again after the user let
// go would stay down. False when there is no KGlobalAccel service.
bool KGlobalAccelShortcutReleased();
