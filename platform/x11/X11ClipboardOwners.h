#pragma once
// The programs behind the CLIPBOARD selection on X11, on a connection of its
// own: who owns it at each change (the owner window's client: its WM_CLASS,
// its process through the X-Resource extension or _NET_WM_PID), and the
// session's clipboard manager (CLIPBOARD_MANAGER, answering SAVE_TARGETS).
#include <memory>

#include "platform/IClipboardOwners.h"

// Null without an X display or without XFixes.
std::shared_ptr<IClipboardOwners> CreateX11ClipboardOwners();
