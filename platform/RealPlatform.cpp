/*
 * Builds the set from the POSIX, Qt and X11 factories and installs it in one step, so GetPlatform
 * gives the earlier set until every factory has run.
 */
#include "platform/RealPlatform.h"

#include "platform/Platform.h"
#include "platform/posix/InstanceGuard.h"
#include "platform/posix/SystemInfo.h"
#include "platform/posix/XdgAutoStart.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/TrayService.h"
#include "platform/qt/UrlOpener.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11FocusedWindow.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11Keyboard.h"

void InstallRealPlatform(std::shared_ptr<IInstanceGuard> guard) {
  TPlatform p;
  // A guard passed in is used as it is, so a lock it already holds lives on in the installed set;
  // null makes a new one.
  p.InstanceGuard = guard ? std::move(guard) : CreatePosixInstanceGuard();
  p.System = CreatePosixSystemInfo();
  p.MessageBox = CreateQtMessageBox();
  p.Clipboard = CreateX11ClipboardService();
  p.HotKeys = CreateX11HotKeyService();
  p.Keyboard = CreateX11KeyInjector();
  p.Tray = CreateQtTrayService();
  p.AutoStart = CreateXdgAutoStart();
  p.Urls = CreateQtUrlOpener();
  p.FocusedWindow = CreateX11FocusedWindow();
  SetPlatform(std::move(p));  // a factory that returned nothing gets the do-nothing service
}
