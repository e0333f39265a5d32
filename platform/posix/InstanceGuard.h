#pragma once
#include <memory>
#include "platform/IInstanceGuard.h"

// An exclusive flock on a file named like the guard in $XDG_RUNTIME_DIR
// (without one, in the private folder SetPrivateRuntimeFolder names). The
// kernel drops it when the process dies, so a crash never leaves a stale guard.
std::shared_ptr<IInstanceGuard> CreatePosixInstanceGuard();
// The folder the guard and other per-session sockets live in; empty when
// there is none this user owns, with problem (when given) saying why.
QString RuntimeFolder(QString* problem = nullptr);
// The folder RuntimeFolder falls back on without $XDG_RUNTIME_DIR: one inside
// the user's own data folder, which no other user can make first (a name
// under /tmp anyone can take). Made when first asked for.
void SetPrivateRuntimeFolder(const QString& folder);
