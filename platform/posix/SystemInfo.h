#pragma once
#include <memory>
#include "platform/ISystemInfo.h"

std::shared_ptr<ISystemInfo> CreatePosixSystemInfo();
