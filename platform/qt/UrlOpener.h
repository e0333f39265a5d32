/*
 * Declares the factory for the URL opener built on Qt.
 */
#pragma once
#include <memory>
#include "platform/IUrlOpener.h"

std::shared_ptr<IUrlOpener> CreateQtUrlOpener();
