#pragma once
// The client side of the command line: sends one command to the running
// instance over the session D-Bus and prints its answer.
#include <QTextStream>

#include "app/CommandLine.h"

// 0 when the instance did it; 1 when no instance runs, the clip does not
// exist or the instance did not answer (the reason goes to err).
int RunRemoteCommand(const TCommandLine& command, QTextStream& out, QTextStream& err);
