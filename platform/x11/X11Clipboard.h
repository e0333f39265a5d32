#pragma once
// The CLIPBOARD selection on a connection of its own: every target read with
// its exact bytes (INCR for large data, a deadline on each reply), a saved
// set owned and served byte for byte (TARGETS, TIMESTAMP, MULTIPLE, INCR),
// and XFixes owner changes reported from the GUI thread's event loop.
#include <memory>
#include "platform/IClipboardService.h"

// Null when the program has no X display (Qt on "offscreen", no DISPLAY, no
// XFixes): the do-nothing service then stands in.
std::shared_ptr<IClipboardService> CreateX11ClipboardService();
