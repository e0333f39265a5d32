#include "platform/Platform.h"

#include "platform/IAutoStart.h"
#include "platform/IClipboardOwners.h"
#include "platform/IClipboardService.h"
#include "platform/IFocusedWindow.h"
#include "platform/IHotKeyService.h"
#include "platform/IInstanceGuard.h"
#include "platform/IKeyInjector.h"
#include "platform/IMessageBox.h"
#include "platform/ISystemInfo.h"
#include "platform/ITrayService.h"
#include "platform/IUrlOpener.h"

namespace {
// Built on first use, so it is ready even for a call made during static initialization.
TPlatform& Installed() {
  static TPlatform platform = NullPlatform();
  return platform;
}
}  // namespace

TPlatform NullPlatform() {
  TPlatform p;
  p.InstanceGuard = std::make_shared<TNullInstanceGuard>();
  p.System = std::make_shared<TNullSystemInfo>();
  p.MessageBox = std::make_shared<TNullMessageBox>();
  p.Clipboard = std::make_shared<TNullClipboardService>();
  p.HotKeys = std::make_shared<TNullHotKeyService>();
  p.Keyboard = std::make_shared<TNullKeyInjector>();
  p.Tray = std::make_shared<TNullTrayService>();
  p.AutoStart = std::make_shared<TNullAutoStart>();
  p.Urls = std::make_shared<TNullUrlOpener>();
  p.FocusedWindow = std::make_shared<TNullFocusedWindow>();
  p.ClipboardOwners = std::make_shared<TNullClipboardOwners>();
  return p;
}

// The reference stays valid across SetPlatform, which assigns into the same object; a service
// pointer copied from it earlier still names the old service.
TPlatform& GetPlatform() { return Installed(); }

void SetPlatform(TPlatform platform) {
  // Fills the gaps before installing: a platform that sets only Clipboard gets null services in
  // the other ten slots, not those installed before.
  const TPlatform null = NullPlatform();
  if (!platform.InstanceGuard) platform.InstanceGuard = null.InstanceGuard;
  if (!platform.System) platform.System = null.System;
  if (!platform.MessageBox) platform.MessageBox = null.MessageBox;
  if (!platform.Clipboard) platform.Clipboard = null.Clipboard;
  if (!platform.HotKeys) platform.HotKeys = null.HotKeys;
  if (!platform.Keyboard) platform.Keyboard = null.Keyboard;
  if (!platform.Tray) platform.Tray = null.Tray;
  if (!platform.AutoStart) platform.AutoStart = null.AutoStart;
  if (!platform.Urls) platform.Urls = null.Urls;
  if (!platform.FocusedWindow) platform.FocusedWindow = null.FocusedWindow;
  if (!platform.ClipboardOwners) platform.ClipboardOwners = null.ClipboardOwners;
  Installed() = std::move(platform);
}
