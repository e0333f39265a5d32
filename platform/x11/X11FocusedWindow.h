#pragma once
// The focused top-level window's WM_CLASS.
#include <QByteArray>
#include <memory>

#include "platform/IFocusedWindow.h"

// Null when the program has no X display.
std::shared_ptr<IFocusedWindow> CreateX11FocusedWindow();

// The two strings of a WM_CLASS value as a client set it: instance and
// class, each ended by a NUL. Clients get it wrong (no final NUL, one
// string only, stray bytes after the second): what is there is taken, and
// nothing is read past the value.
TWindowClass ParseWmClass(const QByteArray& value);
