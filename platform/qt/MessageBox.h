/*
 * Gives callers a Qt message box through the platform-neutral interface.
 */
#pragma once
#include <memory>
#include "platform/IMessageBox.h"

std::shared_ptr<IMessageBox> CreateQtMessageBox();
