#pragma once
// The services the program reaches outside itself (X server, desktop, file
// system conventions). Start-up installs the real set; unit tests install
// recording doubles from tests/support. Every member is always set: where a
// service is unavailable (no X display) a do-nothing implementation stands in.
#include <memory>

class IInstanceGuard;
class ISystemInfo;
class IMessageBox;
class IClipboardService;
class IHotKeyService;
class IKeyInjector;
class ITrayService;
class IAutoStart;
class IUrlOpener;
class IFocusedWindow;
class IClipboardOwners;

struct TPlatform {
  std::shared_ptr<IInstanceGuard> InstanceGuard;
  std::shared_ptr<ISystemInfo> System;
  std::shared_ptr<IMessageBox> MessageBox;
  std::shared_ptr<IClipboardService> Clipboard;
  std::shared_ptr<IHotKeyService> HotKeys;
  std::shared_ptr<IKeyInjector> Keyboard;
  std::shared_ptr<ITrayService> Tray;
  std::shared_ptr<IAutoStart> AutoStart;
  std::shared_ptr<IUrlOpener> Urls;
  std::shared_ptr<IFocusedWindow> FocusedWindow;
  std::shared_ptr<IClipboardOwners> ClipboardOwners;
};

// The installed set. Before anything is installed it holds the do-nothing set.
TPlatform& GetPlatform();
// Replaces the installed set; members left empty get the do-nothing service.
void SetPlatform(TPlatform platform);
// The do-nothing set (used by SetPlatform to fill gaps).
TPlatform NullPlatform();
