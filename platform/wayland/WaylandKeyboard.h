#pragma once
// Key injection through one virtual keyboard of Pavlon's own, created once
// with a US keymap (a keyboard made per keystroke loses keys). The keyboard
// carries its own modifier state, so the keys the user still holds on the
// real keyboard do not mix into what it types, and nothing needs pressing
// again afterwards.
#include <memory>
#include "platform/IKeyInjector.h"

class TWaylandConnection;

// Null when the compositor offers no virtual keyboards.
std::shared_ptr<IKeyInjector> CreateWaylandKeyInjector(std::shared_ptr<TWaylandConnection> link);
