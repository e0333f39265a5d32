#pragma once
#include <memory>
#include "platform/ITrayService.h"

// QSystemTrayIcon behind the tray service.
std::shared_ptr<ITrayService> CreateQtTrayService();
