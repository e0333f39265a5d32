#pragma once
// Installs the real Linux services. X services need a QGuiApplication on the
// xcb platform; without an X connection they fall back to do-nothing ones.
void InstallRealPlatform();
