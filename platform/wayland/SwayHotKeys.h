#pragma once
// System-wide hotkeys on sway: runtime key bindings made through its IPC
// socket ($SWAYSOCK) whose command is a no-op naming the hotkey, and the
// "binding" events that report their presses. The press never reaches the
// focused program, as with an X11 grab. A reload of sway's configuration
// drops runtime bindings: they are made again when sway tells of it.
#include <memory>
#include "platform/IHotKeyService.h"

class TWaylandConnection;

// Null when no sway IPC socket answers. link: the connection our keys are
// typed on, waited on before a binding lifted for our own stroke comes back.
std::shared_ptr<IHotKeyService> CreateSwayHotKeyService(std::shared_ptr<TWaylandConnection> link);
