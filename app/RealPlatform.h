#pragma once
// Installs the real Linux services. X services need a QGuiApplication on the
// xcb platform; without an X connection they fall back to do-nothing ones.
#include <memory>

class IInstanceGuard;

// guard: an instance guard already taken (start-up takes it before Qt
// exists); without one a fresh, untaken guard is installed.
void InstallRealPlatform(std::shared_ptr<IInstanceGuard> guard = nullptr);
