#include "platform/x11/X11Display.h"

#include "platform/x11/Xcb.h"

bool X11DisplayOpens() {
  const xcb::TConnection c = xcb::OpenConnection();
  if (!c.Connection) return false;
  xcb_disconnect(c.Connection);
  return true;
}
