#include "platform/qt/TrayService.h"

std::shared_ptr<ITrayService> CreateQtTrayService() { return nullptr; }
