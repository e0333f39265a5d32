#include "app/RealPlatform.h"

#include <QCoreApplication>
#include <QObject>

#include "platform/IClipboardOwners.h"
#include "platform/IFocusedWindow.h"
#include "platform/Platform.h"
#include "platform/posix/InstanceGuard.h"
#include "platform/posix/SystemInfo.h"
#include "platform/posix/XdgAutoStart.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/TrayService.h"
#include "platform/qt/UrlOpener.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11ClipboardOwners.h"
#include "platform/x11/X11FocusedWindow.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11Keyboard.h"
#ifdef PAVLON_WAYLAND
#include "platform/wayland/KGlobalAccelHotKeys.h"
#include "platform/wayland/KWinFocus.h"
#include "platform/wayland/KWinKeyboard.h"
#include "platform/wayland/SessionProblem.h"
#include "platform/wayland/SwayHotKeys.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeyboard.h"
#include "platform/wayland/WaylandToplevels.h"
#endif

namespace {

QString g_problem;

#ifdef PAVLON_WAYLAND
// A Wayland toplevel names its program by its app id alone (an XWayland
// window's is its X class): it stands for both names of the key table.
class TWaylandFocusedWindow : public IFocusedWindow {
public:
  explicit TWaylandFocusedWindow(std::shared_ptr<IWaylandFocus> focus) : FFocus(std::move(focus)) {}
  TWindowClass FocusedWindowClass() override {
    const QString id = FFocus->ActiveAppId();
    return {id, id};
  }

private:
  std::shared_ptr<IWaylandFocus> FFocus;
};

// Wayland services when the session is Wayland and its compositor lets a
// client without focus see the clipboard; false leaves the X11 ones.
bool InstallWayland(TPlatform& p) {
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
  // A compositor that cannot be reached leaves an X11 session as it was.
  auto link = TWaylandConnection::Get();
  if (!link) return false;
  // sway's IPC where it answers, else KDE's KGlobalAccel (KWin runs it).
  std::shared_ptr<IHotKeyService> hotKeys = CreateSwayHotKeyService(link);
  bool kde = false;
  if (!hotKeys) kde = (hotKeys = CreateKGlobalAccelHotKeyService(link)) != nullptr;
  QStringList missing = link->Missing(kde);
  if (!hotKeys) missing << QStringLiteral("sway IPC ($SWAYSOCK) / KGlobalAccel");
  if (!missing.isEmpty()) g_problem = WaylandProblemText(missing, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
  if (!link->DataControl()) return false;
  p.Clipboard = CreateWaylandClipboardService(link);
  p.ClipboardOwners = std::dynamic_pointer_cast<IClipboardOwners>(p.Clipboard);
  // A virtual keyboard keeps its own modifiers; KWin offers fake input instead.
  p.Keyboard = CreateWaylandKeyInjector(link);
  if (!p.Keyboard) p.Keyboard = CreateKWinKeyInjector(link);
  p.HotKeys = hotKeys;
  if (auto focus = CreateWaylandFocus(link))
    p.FocusedWindow = std::make_shared<TWaylandFocusedWindow>(std::move(focus));
  else
    p.FocusedWindow = CreateKWinFocusedWindow();
  return true;
}
#endif

}  // namespace

void InstallRealPlatform(std::shared_ptr<IInstanceGuard> guard) {
  TPlatform p;
  p.InstanceGuard = guard ? std::move(guard) : CreatePosixInstanceGuard();
  p.System = CreatePosixSystemInfo();
  p.MessageBox = CreateQtMessageBox();
#ifdef PAVLON_WAYLAND
  const bool wayland = InstallWayland(p);
#else
  const bool wayland = false;
#endif
  if (!wayland) {
    p.Clipboard = CreateX11ClipboardService();
    p.HotKeys = CreateX11HotKeyService();
    p.Keyboard = CreateX11KeyInjector();
    p.FocusedWindow = CreateX11FocusedWindow();
    p.ClipboardOwners = CreateX11ClipboardOwners();
  }
  p.Tray = CreateQtTrayService();
  p.AutoStart = CreateXdgAutoStart();
  p.Urls = CreateQtUrlOpener();
  SetPlatform(std::move(p));  // a factory that returned nothing gets the do-nothing service
}

QString RealPlatformProblem() { return g_problem; }
