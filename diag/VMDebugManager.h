#pragma once
// Sends diagnostic lines to the external debug viewer.
#include <QString>

// Installs DebugAssertHandler as the handler of the toolkit's failed checks
// and warnings. Runs first thing at start-up.
void InstallDebugAssertHandler();
void SendDebugMessage(const QString& text);
