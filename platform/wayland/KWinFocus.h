#pragma once
// The program that has the focus on KWin, told by a small KWin script of
// ours: it calls back over the session bus each time the active window
// changes, with the window's resource name and class (an XWayland window's
// WM_CLASS, a Wayland window's program and app id).
#include <memory>
#include "platform/IFocusedWindow.h"

// Null when the session bus has no KWin or it would not run the script.
std::shared_ptr<IFocusedWindow> CreateKWinFocusedWindow();
