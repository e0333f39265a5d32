#pragma once
// Sends diagnostic lines to the external debug viewer over a Unix-domain
// socket named "TfrmDebugInformation" in the runtime folder. The viewer
// creates the socket (mode 0600); a line goes only to a socket of our own
// user. One connection carries one line: the line is written whole, the
// writing side is shut down, and the viewer closes once it has taken it.
#include <QString>

// Installs the handler of the toolkit's failed checks and warnings (once per
// process; later calls do nothing). Runs first thing at start-up.
void InstallDebugAssertHandler();
// "TMessageSendReceive " + text to the viewer, starting it when nothing
// listens. Silent when there is no viewer.
void SendDebugMessage(const QString& text);
// Starts the viewer and waits at most 3000 ms for its socket. Returns a
// connected socket (the caller closes it), or -1.
int StartDebugViewer();
// One failed check: payload "message (file, line N)" with the file's folder stripped.
void DebugAssertHandler(const QString& message, const char* fileName, int lineNumber, const void* address);
// The payload DebugAssertHandler sends.
QString DebugAssertPayload(const QString& message, const char* fileName, int lineNumber);

// The viewer's executable: $PAVLON_DEBUG_VIEWER; empty means no viewer.
QString DebugViewerPath();
// The viewer's socket, or empty when there is no runtime folder.
QString DebugSocketPath();
