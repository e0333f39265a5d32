#include "platform/x11/X11HotKeys.h"

std::shared_ptr<IHotKeyService> CreateX11HotKeyService() { return nullptr; }
