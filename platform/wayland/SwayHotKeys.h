#pragma once
// System-wide hotkeys on sway: runtime key bindings made through its IPC
// socket ($SWAYSOCK) whose command is a no-op naming the hotkey, and the
// "binding" events that report their presses. The press never reaches the
// focused program, as with an X11 grab.
#include <memory>
#include "platform/IHotKeyService.h"

// Null when no sway IPC socket answers.
std::shared_ptr<IHotKeyService> CreateSwayHotKeyService();
