"""Targets as their owner served them: a GTK owner that labels its replies with
types of its own (as LibreOffice and Firefox do), offers a link target whose
conversion would change its document, and notes every target asked of it."""
import ctypes
import json
import os
import struct
import subprocess

from harness import SessionTest, read_line, wait_for
from pavlondata import content_file
from test_clipboard import SYSTEM_PYTHON, Driver, XRequestor

# offer.json: [[target, type, format, payload file], ...]; asked targets are
# appended to the requests file, one a line.
OWNER_SOURCE = r'''
import json, struct, sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gtk, Gdk
offer = json.load(open(sys.argv[1]))
requests = sys.argv[2]
clipboard = Gdk.Atom.intern("CLIPBOARD", False)
owner = Gtk.Invisible()
for i, (target, kind, unit, path) in enumerate(offer):
    Gtk.selection_add_target(owner, clipboard, Gdk.Atom.intern(target, False), i)
def get(widget, data, info, time):
    target, kind, unit, path = offer[info]
    with open(requests, "a") as f:
        f.write(target + "\n")
    payload = open(path, "rb").read()
    if unit == 32:  # GDK, like Xlib, takes 32-bit items as longs
        payload = struct.pack("@%dl" % (len(payload) // 4), *struct.unpack("<%di" % (len(payload) // 4), payload))
    data.set(Gdk.Atom.intern(kind, False), unit, payload)
owner.connect("selection-get", get)
owner.connect("selection-clear-event", lambda *a: Gtk.main_quit())
if not Gtk.selection_owner_set(owner, clipboard, Gdk.CURRENT_TIME):
    sys.exit(3)
print("owned", flush=True)
Gtk.main()
'''

LINK = 'application/x-openoffice-link;windows_formatname="Link"'
EMBED = 'application/x-openoffice-embed-source-xml;windows_formatname="Star Embed Source (XML)"'
# target, reply type, format, bytes
OFFER = [
    ("UTF8_STRING", "UTF8_STRING", 8, "a paragraph \u00e9".encode()),
    ("TEXT", "COMPOUND_TEXT", 8, b"a paragraph"),  # Firefox types ASCII text so
    ("application/x-libreoffice-internal-id-4242", EMBED, 8, b"PK\x03\x04 embedded document"),
    (LINK, LINK, 8, b"soffice\0file:///tmp/doc.odt\0__DdeLink__1\0\0"),
    ("application/x-pavlon-numbers", "INTEGER", 32, struct.pack("<3i", 7, -1, 65536)),
    ("application/x-pavlon-words", "application/x-pavlon-words", 16, struct.pack("<3H", 1, 2, 0xFFFF)),
    ("COMPOUND_TEXT", "COMPOUND_TEXT", 8, b""),  # GTK 3 offers it empty: back with no bytes
]


class TargetTypesTest(SessionTest):
    tray = False

    def owner(self, offer):
        entries = []
        for i, (target, kind, unit, data) in enumerate(offer):
            path = os.path.join(self.s.root, "payload-%d" % i)
            with open(path, "wb") as f:
                f.write(data)
            entries.append([target, kind, unit, path])
        offer_path = os.path.join(self.s.root, "offer.json")
        with open(offer_path, "w") as f:
            json.dump(entries, f)
        script = os.path.join(self.s.root, "typed_owner.py")
        with open(script, "w") as f:
            f.write(OWNER_SOURCE)
        requests = os.path.join(self.s.root, "requests.txt")
        p = self.s.spawn([SYSTEM_PYTHON, script, offer_path, requests], stdout=subprocess.PIPE)
        self.assertEqual(read_line(p.stdout, 20, "the GTK owner").strip(), b"owned")
        return p, requests

    def served(self, x, target):
        """(type name, format, bytes) of the current owner's reply for target."""
        prop = x.atom("PAVLON_TEST_REPLY")
        self.assertEqual(x.convert(x.atom(target), prop), prop, "%s refused" % target)
        kind, unit, value = x.get(prop)
        if unit == 32:  # Xlib hands 32-bit items over as longs
            value = struct.pack("<%dI" % len(value), *[v & 0xFFFFFFFF for v in value])
        return self.atom_name(x, kind), unit, value

    def atom_name(self, x, atom):
        x.x.XGetAtomName.restype = ctypes.c_void_p
        x.x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        return ctypes.string_at(x.x.XGetAtomName(x.dpy, atom)).decode()

    def test_every_target_comes_back_with_its_type_and_format_and_the_link_is_never_asked_for(self):
        d = Driver(self.s)
        _, requests = self.owner(OFFER)
        x = XRequestor(self.s.display)
        self.addCleanup(x.close)
        readable = [o for o in OFFER if o[0] != LINK]
        original = {target: self.served(x, target) for target, _, _, _ in readable}
        for target, kind, unit, data in readable:
            self.assertEqual(original[target], (kind, unit, data), "the owner's own reply for " + target)
        with open(requests, "w"):
            pass  # from here on, only what the capture asks for

        self.assertEqual(d.ask("save clip"), "0")
        with open(requests) as f:
            asked = f.read().split()
        self.assertNotIn(LINK, asked)
        self.assertEqual(sorted(asked), sorted(t for t, _, _, _ in readable))

        self.s.clipboard_set("something else")
        self.assertEqual(d.ask("restore clip"), "0")
        self.assertNotIn(LINK, self.s.clipboard_targets())
        for target, _, _, _ in readable:
            with self.subTest(target):
                self.assertEqual(self.served(x, target), original[target])

    def test_a_file_without_types_is_served_as_before(self):
        # Written as every content file was before types were kept.
        d = Driver(self.s)
        path = os.path.join(d.folder, "old")
        with open(path, "wb") as f:
            f.write(content_file([("TEXT", b"plain ascii"), ("application/x-pavlon-test", b"\x01\x02\x03")]))
        os.chmod(path, 0o600)
        self.assertEqual(d.ask("restore old"), "0")
        x = XRequestor(self.s.display)
        self.addCleanup(x.close)
        self.assertEqual(self.served(x, "TEXT"), ("UTF8_STRING", 8, b"plain ascii"))
        self.assertEqual(self.served(x, "application/x-pavlon-test"), ("application/x-pavlon-test", 8, b"\x01\x02\x03"))


if __name__ == "__main__":
    import unittest
    unittest.main()
