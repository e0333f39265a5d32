#include "platform/x11/X11Clipboard.h"

std::shared_ptr<IClipboardService> CreateX11ClipboardService() { return nullptr; }
