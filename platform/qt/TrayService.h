#pragma once
#include <memory>

#include "platform/ITrayService.h"

// QSystemTrayIcon behind the tray service. Icons are added even while no tray
// host runs: Qt embeds them as soon as one appears.
std::shared_ptr<ITrayService> CreateQtTrayService();
