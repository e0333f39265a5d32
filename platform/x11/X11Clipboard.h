#pragma once
#include <memory>
#include "platform/IClipboardService.h"

// Null when the program has no X display.
std::shared_ptr<IClipboardService> CreateX11ClipboardService();
