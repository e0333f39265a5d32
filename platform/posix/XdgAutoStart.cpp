#include "platform/posix/XdgAutoStart.h"

std::shared_ptr<IAutoStart> CreateXdgAutoStart() { return nullptr; }
