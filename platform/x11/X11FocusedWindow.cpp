#include "platform/x11/X11FocusedWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/x11/X11Keyboard.h"
#include "platform/x11/Xcb.h"

TWindowClass ParseWmClass(const QByteArray& value) {
  TWindowClass names;
  const qsizetype end = value.indexOf('\0');
  names.Instance = QString::fromLatin1(value.left(end < 0 ? value.size() : end));
  if (end >= 0) {
    const QByteArray rest = value.mid(end + 1);
    const qsizetype classEnd = rest.indexOf('\0');
    names.Class = QString::fromLatin1(rest.left(classEnd < 0 ? rest.size() : classEnd));
  }
  return names;
}

namespace {

using xcb::TReply;

// WM_CLASS is two short names; a client offering more is not read further.
constexpr uint32_t kMaxClassLongs = 256;
// Window trees are shallow; a deeper walk means a loop or a hostile client.
constexpr int kMaxDepth = 32;

class TX11FocusedWindow : public IFocusedWindow {
public:
  explicit TX11FocusedWindow(std::shared_ptr<TX11KeyboardLink> link) : FLink(std::move(link)) {
    xcb_connection_t* c = FLink->Connection();
    static const char name[] = "_NET_ACTIVE_WINDOW";
    TReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
    FActiveWindow = reply ? reply->atom : XCB_NONE;
  }

  // The window with the input focus, or the nearest ancestor naming its
  // class (toolkits focus a child of the top-level window); the window
  // manager's active window when the focus rests on none of them (its own
  // frame, the root).
  TWindowClass FocusedWindowClass() override {
    xcb_connection_t* c = FLink->Connection();
    TWindowClass names;
    TReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT)
      names = ClassUpFrom(focus->focus);
    if (names.IsEmpty()) {
      if (const xcb_window_t active = ActiveWindow()) names = ClassUpFrom(active);
    }
    FLink->DrainLater();  // the replies waited for may have queued key events
    return names;
  }

private:
  TWindowClass ClassUpFrom(xcb_window_t window) {
    xcb_connection_t* c = FLink->Connection();
    for (int depth = 0; depth < kMaxDepth && window != XCB_NONE && window != FLink->Root(); ++depth) {
      if (auto names = WindowClass(window)) return *names;
      TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
      if (!tree) break;  // the window went away
      window = tree->parent;
    }
    return {};
  }

  std::optional<TWindowClass> WindowClass(xcb_window_t window) {
    xcb_connection_t* c = FLink->Connection();
    TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, kMaxClassLongs), nullptr));
    if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) return std::nullopt;
    TWindowClass names =
        ParseWmClass(QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length));
    if (names.IsEmpty()) return std::nullopt;
    return names;
  }

  xcb_window_t ActiveWindow() {
    if (FActiveWindow == XCB_NONE) return XCB_NONE;
    xcb_connection_t* c = FLink->Connection();
    TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, FLink->Root(), FActiveWindow, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->format != 32) return XCB_NONE;
    return xcb::ValueAt<xcb_window_t>(xcb_get_property_value(reply.get()), size_t(xcb_get_property_value_length(reply.get())), 0,
                                      XCB_NONE);
  }

  std::shared_ptr<TX11KeyboardLink> FLink;
  xcb_atom_t FActiveWindow = XCB_NONE;
};

}  // namespace

std::shared_ptr<IFocusedWindow> CreateX11FocusedWindow() {
  auto link = TX11KeyboardLink::Get();
  if (!link) return nullptr;
  return std::make_shared<TX11FocusedWindow>(std::move(link));
}
