/*
 * Decides from environment variables, and a trial X11 connection where needed, whether a start can
 * reach a display.
 */
#include "app/StartChecks.h"

QString MissingDisplayLine(const std::function<QString(const char*)>& env, const std::function<bool()>& x11Opens) {
  const QString platform = env("QT_QPA_PLATFORM");
  const bool onlyX11 = platform.startsWith(QLatin1String("xcb"));
  // Any other platform the user named is the toolkit's to open.
  if (!platform.isEmpty() && !onlyX11) return {};
  const QString display = env("DISPLAY");
  const bool wayland = !env("WAYLAND_DISPLAY").isEmpty();
  // With xcb requested, WAYLAND_DISPLAY does not make up for an empty DISPLAY.
  if (display.isEmpty() && (onlyX11 || !wayland))
    return onlyX11 ? QStringLiteral("pavlon: no X11 display: DISPLAY is not set (QT_QPA_PLATFORM asks for X11)")
                   : QStringLiteral("pavlon: no display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set; "
                                    "Pavlon runs in a graphical session");
  // When both displays are set and no platform is named, x11Opens is not called.
  if (!display.isEmpty() && (onlyX11 || !wayland) && !x11Opens())
    return QStringLiteral("pavlon: cannot open the X11 display \"%1\" (DISPLAY)").arg(display);
  return {};
}
