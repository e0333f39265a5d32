#include "platform/x11/X11Keyboard.h"

std::shared_ptr<IKeyInjector> CreateX11KeyInjector() { return nullptr; }
