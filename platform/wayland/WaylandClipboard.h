#pragma once
// The Wayland selection through wlr data-control: watched, read and served
// by a client without focus or windows. Reads go through a pipe with a
// deadline for the whole transfer; serving writes without blocking.
#include <memory>
#include "platform/IClipboardService.h"

class TWaylandConnection;

// Null when the compositor offers no data-control.
std::shared_ptr<IClipboardService> CreateWaylandClipboardService(std::shared_ptr<TWaylandConnection> link);
