#pragma once
#include <memory>
#include "platform/IInstanceGuard.h"

// An exclusive flock on a file named like the guard in $XDG_RUNTIME_DIR
// (fallback: a private folder under /tmp). The kernel drops it when the
// process dies, so a crash never leaves a stale guard.
std::shared_ptr<IInstanceGuard> CreatePosixInstanceGuard();
// The folder the guard and other per-session sockets live in.
QString RuntimeFolder();
