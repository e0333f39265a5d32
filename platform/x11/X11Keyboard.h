#pragma once
#include <memory>
#include "platform/IKeyInjector.h"

// Null when the program has no X display.
std::shared_ptr<IKeyInjector> CreateX11KeyInjector();
