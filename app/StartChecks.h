#pragma once
// What a start checks before the toolkit opens a display: without one the
// toolkit would end the process with its own message and a core dump.
#include <QString>
#include <functional>

// The one line (without the line end) a start prints when the session has
// no display Pavlon could open, or empty when it has one. env returns a
// variable's value, empty when unset; x11Opens says whether DISPLAY's X
// server takes a connection (asked only when X11 is the one to use). Any
// QT_QPA_PLATFORM but xcb (wayland, offscreen, vnc) is left to the toolkit.
QString MissingDisplayLine(const std::function<QString(const char*)>& env, const std::function<bool()>& x11Opens);
