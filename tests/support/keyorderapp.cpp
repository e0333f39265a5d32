// A window that copies on Ctrl+C the way toolkits that detect auto-repeat do
// (LibreOffice's own X11 backend): a press that directly follows a release of
// the same key is taken for a repeat and copies nothing.
//   pavlon_keyorderapp --title TITLE --out FILE
// Every accepted Ctrl+C owns the CLIPBOARD with the text "copy N" and adds
// the line "copy N" to FILE; a refused one adds "repeat". FILE is created
// once the window is mapped; every key event adds a line starting with "#".
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Maps one plain xcb window and then serves its events from a single loop until the connection
// breaks. Key events are logged and the last one's type and keycode kept, and the next press is
// compared with them to tell a repeat from a new stroke. An accepted Ctrl+C sets the text and
// claims the CLIPBOARD; later selection requests are answered from that same text, so the two have
// to change together. Each output line opens, appends and closes the file, so a reader sees it at
// once.
xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  // A failed request gives a null reply, which becomes XCB_NONE; free takes the null as well.
  const xcb_atom_t atom = r ? r->atom : XCB_NONE;
  std::free(r);
  return atom;
}

// The first call creates the file, so its appearance means "ready" only as long as nothing is
// logged before the window is mapped. If the file can't be opened the line is dropped.
void AppendLine(const std::string& path, const std::string& line) {
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string title = "pavlon-keyorder", out;
  // Name and value come in pairs, and a lone last argument is ignored: with "--title T --out" argc
  // is 4, i = 3 fails 3 + 1 < 4, and out stays empty.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--title")) title = argv[i + 1];
    if (!std::strcmp(argv[i], "--out")) out = argv[i + 1];
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: %s --title TITLE --out FILE\n", argv[0]);
    return 2;
  }
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  // xcb_connect returns an object even when it fails, so the error has to be asked for.
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // The iterator starts at screen 0, so screenNumber steps lead to the display's default screen.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;

  const xcb_atom_t clipboard = Intern(c, "CLIPBOARD"), targets = Intern(c, "TARGETS"),
                   utf8 = Intern(c, "UTF8_STRING"), netName = Intern(c, "_NET_WM_NAME");
  const xcb_window_t w = xcb_generate_id(c);
  // The values must follow the order of the mask bits, lowest first: background pixel, then event
  // mask. The structure events bring the map notice.
  const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                                      XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 300, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(), title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8, title.size(), title.data());
  const uint32_t hints[] = {1, 1};  // WM_HINTS: InputHint set, input true
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 2, hints);
  xcb_map_window(c, w);
  // Requests wait in a buffer and waiting for events does not send them, so the map request is
  // pushed out here.
  xcb_flush(c);
  xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);

  int copies = 0;
  std::string text;
  // 0 is neither a press (2) nor a release (3), so the first press can't count as a repeat.
  uint8_t lastType = 0, lastKey = 0;
  bool announced = false;
  while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) {
    // The top bit marks events sent by another client; masking it treats them like the server's
    // own.
    switch (ev->response_type & 0x7f) {
      case XCB_MAP_NOTIFY:
        // A window can be mapped again after being iconified; "ready" is still written once.
        if (!announced) {
          AppendLine(out, "ready");
          announced = true;
        }
        break;
      case XCB_MAPPING_NOTIFY:
        xcb_refresh_keyboard_mapping(syms, reinterpret_cast<xcb_mapping_notify_event_t*>(ev));
        break;
      case XCB_KEY_PRESS: {
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
        AppendLine(out, "# press " + std::to_string(k->detail) + " state " + std::to_string(k->state));
        // Must be worked out before the two variables are overwritten. Release 54, press 54 is a
        // repeat; release 54, press 37, press 54 is not. Time plays no part, so a second C tapped
        // while Ctrl stays down is refused however late it comes.
        const bool repeat = lastType == XCB_KEY_RELEASE && lastKey == k->detail;
        lastType = XCB_KEY_PRESS;
        lastKey = k->detail;
        // Caps Lock and Num Lock are masked out: state 0x14 (Control and Mod2) leaves 4 and
        // copies, 0x05 (Control and Shift) leaves 5 and does not.
        const uint16_t mods = k->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
        if (xcb_key_symbols_get_keysym(syms, k->detail, 0) != 'c' || mods != XCB_MOD_MASK_CONTROL) break;
        if (repeat) {
          AppendLine(out, "repeat");
          break;
        }
        text = "copy " + std::to_string(++copies);
        // The key event's own time lets the server order this claim against those of other
        // clients.
        xcb_set_selection_owner(c, w, clipboard, k->time);
        xcb_flush(c);
        AppendLine(out, text);
        break;
      }
      case XCB_KEY_RELEASE: {
        auto* k = reinterpret_cast<xcb_key_release_event_t*>(ev);
        AppendLine(out, "# release " + std::to_string(k->detail) + " state " + std::to_string(k->state));
        lastType = XCB_KEY_RELEASE;
        lastKey = k->detail;
        break;
      }
      case XCB_SELECTION_REQUEST: {
        auto* r = reinterpret_cast<xcb_selection_request_event_t*>(ev);
        // Old requestors may name no property; by convention the target's name then serves as the
        // property.
        xcb_atom_t property = r->property ? r->property : r->target;
        if (r->target == targets) {
          const xcb_atom_t list[] = {targets, utf8};
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, XCB_ATOM_ATOM, 32, 2, list);
        } else if (r->target == utf8 && !text.empty()) {
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, utf8, 8, text.size(), text.data());
        } else {
          property = XCB_NONE;
        }
        xcb_selection_notify_event_t n = {};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r->time;
        n.requestor = r->requestor;
        n.selection = r->selection;
        n.target = r->target;
        // XCB_NONE tells the requestor it was refused; otherwise the data is already in the
        // property, because that change was sent first.
        n.property = property;
        xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
        xcb_flush(c);
        break;
      }
    }
    // The breaks above leave only the switch, so each event gets here and is freed.
    std::free(ev);
  }
  xcb_key_symbols_free(syms);
  xcb_disconnect(c);
  return 0;
}
