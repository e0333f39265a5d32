"""A window that copies on Ctrl+C the way toolkits that detect auto-repeat do
(LibreOffice's own X11 backend): a press that directly follows a release of
the same key is taken for a repeat and copies nothing.

    python3 keyorderapp.py TITLE FILE

Every accepted Ctrl+C puts the text "copy N" on the CLIPBOARD and adds the
line "copy N" to FILE; a refused one adds "repeat". FILE is created once the
window is mapped; every key event adds a line starting with "#".
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

title, out = sys.argv[1], sys.argv[2]
last = [None, None]  # type and keycode of the previous key event
copies = [0]


def line(text):
    with open(out, "a") as f:
        f.write(text + "\n")


def on_key(_widget, event):
    pressed = event.type == Gdk.EventType.KEY_PRESS
    line("# %s %d state %d" % ("press" if pressed else "release", event.hardware_keycode, int(event.state)))
    repeat = pressed and last == [Gdk.EventType.KEY_RELEASE, event.hardware_keycode]
    last[:] = [event.type, event.hardware_keycode]
    mods = event.state & (Gdk.ModifierType.SHIFT_MASK | Gdk.ModifierType.CONTROL_MASK | Gdk.ModifierType.MOD1_MASK)
    if not pressed or Gdk.keyval_to_lower(event.keyval) != Gdk.KEY_c or mods != Gdk.ModifierType.CONTROL_MASK:
        return True
    if repeat:
        line("repeat")
        return True
    copies[0] += 1
    text = "copy %d" % copies[0]
    Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(text, -1)
    line(text)
    return True


window = Gtk.Window(title=title)
window.set_default_size(300, 120)
window.connect("key-press-event", on_key)
window.connect("key-release-event", on_key)
window.connect("map-event", lambda *_: line("ready") or False)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
