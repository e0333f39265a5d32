#pragma once
#include <QString>
#include <memory>
#include "platform/IAutoStart.h"

// The per-user XDG autostart entry pavlon.desktop in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart). On when the entry
// exists, whatever it holds; Enable writes it, Disable deletes it.
std::shared_ptr<IAutoStart> CreateXdgAutoStart();

// Where the entry lives, worked out afresh at each call.
QString XdgAutoStartEntryPath();

// The Exec value that runs executable with one argument: the path quoted and
// escaped as the desktop-entry format requires.
QString DesktopExecLine(const QString& executable, const QString& argument);
