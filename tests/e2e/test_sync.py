"""Sync between two machines, for real: two Pavlon sessions on two X
displays, each with its own data folder, and two real Syncthing engines on
localhost keeping their sync folders in step."""
import glob
import os
import subprocess
import time
import unittest

from gridharness import GridSessionTest
from harness import BIN, Session, read_text, wait_for
from pavlondata import read_clips, write_store
from syncthingpair import SyncthingPair
from test_clipboard import SYSTEM_PYTHON

CTRL_ALT = 0x4000 | 0x8000

# A GTK window that, on Ctrl+C, owns the clipboard with exactly two targets
# of its own (bytes given on the command line as hex).
TWO_TARGETS = r'''
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gtk, Gdk
targets = [(sys.argv[2], bytes.fromhex(sys.argv[3])), (sys.argv[4], bytes.fromhex(sys.argv[5]))]
win = Gtk.Window(title=sys.argv[1])
win.set_default_size(300, 100)
clipboard = Gdk.Atom.intern("CLIPBOARD", False)
def get(widget, data, info, time):
    name, payload = targets[info]
    data.set(Gdk.Atom.intern(name, False), 8, payload)
win.connect("selection-get", get)
for i, (name, _) in enumerate(targets):
    Gtk.selection_add_target(win, clipboard, Gdk.Atom.intern(name, False), i)
def key(w, e):
    if e.state & Gdk.ModifierType.CONTROL_MASK and Gdk.keyval_to_lower(e.keyval) == Gdk.KEY_c:
        Gtk.selection_owner_set(win, clipboard, Gdk.CURRENT_TIME)
    return False
win.connect("key-press-event", key)
win.connect("destroy", Gtk.main_quit)
win.show_all()
Gtk.main()
'''


def grid_of(session):
    """The grid helpers, for a session of a machine (made here, so that the
    test loader does not take the helper for a test)."""
    class Grid(GridSessionTest):
        def runTest(self):
            pass
    grid = Grid()
    grid.s = session
    return grid


class Machine:
    """One machine: an X session with its own data folder and sync folder."""

    def __init__(self, name, sync_folder):
        self.name = name
        self.sync_folder = sync_folder
        self.s = Session(bus=True)  # the command line reaches Pavlon over D-Bus
        self.pavlon = None

    def write_config(self):
        os.makedirs(self.s.data_folder, mode=0o700, exist_ok=True)
        with open(self.s.data_file("config.ini"), "w") as f:
            f.write("[Sync]\r\nFolder=%s\r\n" % self.sync_folder)

    def start(self):
        self.write_config()
        self.pavlon = self.s.wait_ready(self.s.start_pavlon())

    def clips(self):
        return read_clips(self.s.data_folder)

    def device(self):
        """This machine's id: its folder's name in the sync folder."""
        with open(self.s.data_file("sync-device")) as f:
            return f.read().strip()

    def texts(self):
        return [c["Content"] for c in self.clips()]

    def wait_texts(self, texts, timeout=20):
        return wait_for(lambda: self.texts() == texts, timeout,
                        "%s to list %r (has %r)" % (self.name, texts, self.texts()))

    def copy_from_target(self, text):
        n = time.monotonic_ns()
        out = os.path.join(self.s.root, "target-%d.txt" % n)
        p, wid = self.s.start_target(title="pavlon-target-%s-%d" % (self.name, n), text=text, out=out)
        self.s.key("ctrl+shift+c")
        wait_for(lambda: text in self.texts(), 10, "the clip %r on %s" % (text, self.name))
        self.s.stop(p)

    def paste_into_target(self, number):
        n = time.monotonic_ns()
        out = os.path.join(self.s.root, "paste-%d.txt" % n)
        p, wid = self.s.start_target(title="pavlon-paste-%s-%d" % (self.name, n), text="", select=False, out=out)
        self.s.run([BIN, "--paste", str(number)])
        return out

    def close(self):
        self.s.close()


class SyncTest(unittest.TestCase):
    def setUp(self):
        if not BIN or not os.path.exists(BIN):
            self.fail("PAVLON_BIN does not name the pavlon executable")
        self.a = Machine("A", "")
        self.addCleanup(self.a.close)
        self.b = Machine("B", "")
        self.addCleanup(self.b.close)
        self.a.sync_folder = os.path.join(self.a.s.root, "home", "Sync", "pavlon")
        self.b.sync_folder = os.path.join(self.b.s.root, "home", "Sync", "pavlon")
        self.engines = SyncthingPair(self.a.sync_folder, self.b.sync_folder,
                                     root=os.path.join(self.a.s.root, "engines"))
        self.addCleanup(self.engines.close)

    def start_both(self):
        self.a.start()
        self.b.start()

    def test_a_text_copied_on_a_pastes_on_b_byte_for_byte(self):
        self.start_both()
        text = "sync 안녕 😀 \u00e9\n  tab\tend"
        self.a.copy_from_target(text)
        self.a.wait_texts([text])
        self.b.wait_texts([text], timeout=30)
        out = self.b.paste_into_target(1)
        wait_for(lambda: read_text(out) == text, 10, "the arrived clip to paste on B")
        self.assertEqual(self.b.s.clipboard_get("UTF8_STRING"), text.encode())
        # Pavlon wrote only into its own folder of the sync folder: its log
        # and payloads named by their hash.
        for m in (self.a, self.b):
            self.assertEqual({n for n in os.listdir(m.sync_folder) if len(n) != 32}, {".stfolder"})
        own = os.listdir(os.path.join(self.a.sync_folder, self.a.device()))
        self.assertIn("events", own)
        self.assertTrue(all(n == "events" or len(n) == 64 for n in own), own)

    def test_a_two_target_clip_copied_on_b_is_on_a_with_both_targets_exact(self):
        self.start_both()
        html = "<b>bold</b> \u00fc".encode()
        plain = "bold \u00fc".encode()
        self.b.s.spawn([SYSTEM_PYTHON, "-c", TWO_TARGETS, "pavlon-two", "text/html", html.hex(), "UTF8_STRING", plain.hex()])
        wid = self.b.s.wait_window("pavlon-two")
        self.b.s.focus(wid)
        self.b.s.key("ctrl+shift+c")
        self.b.wait_texts(["bold \u00fc"])
        self.a.wait_texts(["bold \u00fc"], timeout=30)
        self.a.s.run([BIN, "--paste", "1"])
        wait_for(lambda: self.a.s.clipboard_get("text/html") == html, 10, "the html target on A")
        self.assertEqual(self.a.s.clipboard_get("UTF8_STRING"), plain)
        targets = self.a.s.clipboard_targets()
        self.assertIn("text/html", targets)

    def test_copies_made_on_both_at_the_same_moment_end_in_the_same_order(self):
        self.start_both()
        self.a.s.start_target(title="pavlon-target-A", text="from A", out=os.path.join(self.a.s.root, "a.txt"))
        self.b.s.start_target(title="pavlon-target-B", text="from B", out=os.path.join(self.b.s.root, "b.txt"))
        pa = subprocess.Popen(["xdotool", "key", "ctrl+shift+c"], env=self.a.s.env)
        pb = subprocess.Popen(["xdotool", "key", "ctrl+shift+c"], env=self.b.s.env)
        pa.wait(10)
        pb.wait(10)
        wait_for(lambda: len(self.a.clips()) == 2 and len(self.b.clips()) == 2, 30,
                 "both clips on both machines (A %r, B %r)" % (self.a.texts(), self.b.texts()))
        wait_for(lambda: self.a.texts() == self.b.texts(), 10,
                 "one order on both (A %r, B %r)" % (self.a.texts(), self.b.texts()))
        self.assertEqual(sorted(self.a.texts()), ["from A", "from B"])

    def test_a_delete_on_a_removes_the_clip_on_b(self):
        self.start_both()
        self.a.copy_from_target("keep me")
        self.a.wait_texts(["keep me"])
        self.a.copy_from_target("delete me")
        self.b.wait_texts(["keep me", "delete me"], timeout=30)
        # The new clip is the selected row: its row clicked, then Delete.
        grid = grid_of(self.a.s)
        wid = grid.show_main()
        top = grid.first_row_top(wid, 1)
        grid.click_cell(wid, top, 1, 0)
        self.a.s.key("Delete")
        self.a.wait_texts(["keep me"])
        self.b.wait_texts(["keep me"], timeout=30)
        gone = [c for c in self.b.clips() if c["Content"] == "delete me"]
        self.assertEqual(gone, [])

    def test_clips_made_before_sync_arrive_with_their_shortcuts(self):
        # A has two clips from before sync, one with a Paste shortcut that B
        # already uses for a clip of its own: that one stays B's.
        write_store(self.a.s.data_folder, [
            {"name": "A" * 32 + "1", "text": "old one", "shortcuts": [0, 0, CTRL_ALT | ord("1")]},
            {"name": "A" * 32 + "2", "text": "old two", "shortcuts": [0, 0, CTRL_ALT | ord("2")]},
        ])
        write_store(self.b.s.data_folder, [
            {"name": "B" * 32 + "1", "text": "b's own", "shortcuts": [0, 0, CTRL_ALT | ord("2")]},
        ])
        self.start_both()
        wait_for(lambda: sorted(self.b.texts()) == sorted(["b's own", "old one", "old two"]), 30,
                 "A's old clips on B (%r)" % self.b.texts())
        # An arriving clip is stored first and its shortcuts once its
        # capture has ended: a second record, read here when it is there.
        wanted = {"old one": [0, 0, CTRL_ALT | ord("1")], "old two": [0, 0, 0],
                  "b's own": [0, 0, CTRL_ALT | ord("2")]}
        wait_for(lambda: {c["Content"]: c["ShortCuts"] for c in self.b.clips()} == wanted, 10,
                 "the shortcuts on B (%r)" % {c["Content"]: c["ShortCuts"] for c in self.b.clips()})
        byText = {c["Content"]: c for c in self.b.clips()}
        self.assertEqual(byText["old one"]["ShortCuts"], [0, 0, CTRL_ALT | ord("1")])
        self.assertEqual(byText["old two"]["ShortCuts"], [0, 0, 0])
        self.assertEqual(byText["b's own"]["ShortCuts"], [0, 0, CTRL_ALT | ord("2")])
        # The shortcut that came along works on B.
        out = os.path.join(self.b.s.root, "paste.txt")
        self.b.s.start_target(title="pavlon-paste", text="", select=False, out=out)
        self.b.s.key("ctrl+alt+1")
        wait_for(lambda: read_text(out) == "old one", 10, "the arrived clip's own Paste shortcut")
        # And A gets B's clip.
        wait_for(lambda: "b's own" in self.a.texts(), 30, "B's clip on A")

    def test_sync_turned_on_in_preferences_brings_the_clips(self):
        # B starts without sync; its folder is chosen in Preferences.
        self.a.start()
        self.a.copy_from_target("made on A")
        os.makedirs(self.b.s.data_folder, mode=0o700, exist_ok=True)
        self.b.pavlon = self.b.s.wait_ready(self.b.s.start_pavlon())
        self.b.s.key("ctrl+shift+v")  # the global show-window shortcut
        main = self.b.s.wait_window("^Pavlon .*Beta$")
        self.b.s.focus(main)
        self.b.s.menu_command(self.b.pavlon.pid, "alt+o", "p")
        dialog = self.b.s.wait_window("^Prefrences")
        self.b.s.focus(dialog)
        self.b.s.click(dialog, 12 + 75, 192 + 17 + 10)  # the folder field
        self.b.s.xdotool("type", "--delay", 5, self.b.sync_folder)
        self.b.s.click(dialog, 77 + 37, 240 + 12)  # Save
        wait_for(lambda: not self.b.s.windows("^Prefrences"), 10, "the dialog to close")
        self.b.wait_texts(["made on A"], timeout=30)
        with open(self.b.s.data_file("config.ini")) as f:
            self.assertIn("Folder=" + self.b.sync_folder, f.read())

    def test_random_files_in_the_folder_change_nothing(self):
        self.start_both()
        self.a.copy_from_target("first")
        self.b.wait_texts(["first"], timeout=30)
        folder = self.a.sync_folder
        own = [self.a.device()]
        # Junk of every kind: conflict copies with forged records, a fake
        # device whose log is garbage and whose payload is a link out of
        # the folder, temporary files, stray names.
        with open(os.path.join(folder, own[0], "events"), "rb") as f:
            forged = f.read()
        for d in own:
            with open(os.path.join(folder, d, "events.sync-conflict-20270101-000000-ABCDEFG"), "wb") as f:
                f.write(forged + forged)
            with open(os.path.join(folder, d, ".syncthing.events.tmp"), "wb") as f:
                f.write(b"PvSy" + os.urandom(300))
        fake = os.path.join(folder, "0123456789abcdef0123456789abcdef")
        os.makedirs(fake)
        with open(os.path.join(fake, "events"), "wb") as f:
            f.write(b"PvSy\xff\xff\xff\x7f" + os.urandom(4000))
        os.symlink("/etc/passwd", os.path.join(fake, "a" * 64))
        os.makedirs(os.path.join(folder, "..%2f..%2fetc"))
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("hello")
        with open(os.path.join(folder, "~syncthing~x.tmp"), "wb") as f:
            f.write(os.urandom(100))
        # The next real clip arrives, and nothing else came with the junk.
        self.a.copy_from_target("second")
        self.b.wait_texts(["first", "second"], timeout=30)
        self.a.wait_texts(["first", "second"])
        self.assertIsNone(self.a.pavlon.poll())
        self.assertIsNone(self.b.pavlon.poll())
        for m in (self.a, self.b):
            listed = {os.path.basename(c["FileName"]) for c in m.clips()}
            data = set(os.listdir(m.s.data_folder))
            self.assertLessEqual(listed, data)


if __name__ == "__main__":
    unittest.main()
