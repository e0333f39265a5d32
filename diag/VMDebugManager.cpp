#include "diag/VMDebugManager.h"

// Placeholder until the debug channel lands.
void InstallDebugAssertHandler() {}
void SendDebugMessage(const QString&) {}
