#pragma once
#include <memory>
#include "platform/IAutoStart.h"

// The per-user XDG autostart entry pavlon.desktop.
std::shared_ptr<IAutoStart> CreateXdgAutoStart();
