#pragma once
#include <memory>
#include "platform/IHotKeyService.h"

// Null when the program has no X display.
std::shared_ptr<IHotKeyService> CreateX11HotKeyService();
