#pragma once
// Key injection on KWin through its fake input. Unlike a virtual keyboard,
// these keys join the seat's one keyboard state, so the keys the user still
// holds (the hotkey's own) mix into what is typed: a stroke lifts them and
// presses the modifiers again afterwards, as under X11. KWin offers the
// protocol only to programs whose desktop file asks for it
// (X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input).
#include <memory>
#include "platform/IKeyInjector.h"

class TWaylandConnection;

// Null when the compositor offers no fake input to this program.
std::shared_ptr<IKeyInjector> CreateKWinKeyInjector(std::shared_ptr<TWaylandConnection> link);
