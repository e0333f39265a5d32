#pragma once
// Installs the real Linux services: Wayland ones in a Wayland session whose
// compositor offers what they need, X11 ones otherwise. X services need a
// QGuiApplication on the xcb platform; without an X connection they fall
// back to do-nothing ones.
#include <QString>
#include <memory>

class IInstanceGuard;

// guard: an instance guard already taken (start-up takes it before Qt
// exists); without one a fresh, untaken guard is installed.
void InstallRealPlatform(std::shared_ptr<IInstanceGuard> guard = nullptr);
// What the session lacks for Pavlon to work, for the user; empty when
// nothing is missing.
QString RealPlatformProblem();
