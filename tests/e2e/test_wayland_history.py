"""Keeping every copy in a Wayland session (headless sway): copies in a GTK
entry and by wl-copy become clips in order, a repeat moves, a secret and an
ignored program's copy (the program focused at the change, as data-control
names no owner) reach no file, and the clipboard outlives wl-copy."""
import os
import signal
import subprocess

from harness import wait_for
from pavlondata import read_clips
from test_wayland import start_owner
from waylandharness import WaylandTest

CTRL = 0x11


class WaylandHistory(WaylandTest):
    def start(self, *lines):
        os.makedirs(self.s.data_folder, mode=0o700, exist_ok=True)
        with open(os.path.join(self.s.data_folder, "config.ini"), "w") as f:
            f.write("[History]\r\nEnabled=1\r\n" + "".join(line + "\r\n" for line in lines))
        pavlon = self.s.start_pavlon()
        self.s.wait_ready(pavlon)
        self.s.start_keyboard()
        return pavlon

    def contents(self):
        return [c["Content"] for c in read_clips(self.s.data_folder)]

    def wait_contents(self, expected):
        return wait_for(lambda: self.contents() == expected or None, 15,
                        "the clips %r (have %r)" % (expected, self.contents()))

    def wl_copy(self, text):
        p = self.s.spawn(["wl-copy", "--foreground", text])
        wait_for(lambda: self.s.paste("text/plain;charset=utf-8") == text.encode(), 10, "wl-copy's selection")
        return p

    def data_holds(self, secret):
        found = []
        for name in os.listdir(self.s.data_folder):
            with open(os.path.join(self.s.data_folder, name), "rb") as f:
                if secret in f.read():
                    found.append(name)
        return found

    def test_copies_repeats_and_secrets(self):
        self.start("Ignore=keepassxc")
        self.s.start_entry("from the entry")
        self.s.tap(CTRL, ord("C"))
        self.wait_contents(["from the entry"])
        self.wl_copy("one by wl-copy")
        self.wait_contents(["from the entry", "one by wl-copy"])
        self.wl_copy("two by wl-copy")
        self.wait_contents(["from the entry", "one by wl-copy", "two by wl-copy"])
        # The same types and bytes again: the clip moves to the end.
        self.wl_copy("one by wl-copy")
        self.wait_contents(["from the entry", "two by wl-copy", "one by wl-copy"])
        start_owner(self.s, [("text/plain;charset=utf-8", b"hunter2 hinted"), ("x-kde-passwordManagerHint", b"secret")])
        self.wl_copy("after the secret")
        self.wait_contents(["from the entry", "two by wl-copy", "one by wl-copy", "after the secret"])
        self.assertEqual(self.data_holds(b"hunter2"), [])

    def test_an_ignored_program_is_the_one_focused_at_the_change(self):
        self.start("Ignore=pavlon-entry")  # the GTK entry's app id
        entry, _ = self.s.start_entry("typed in the vault")
        self.s.tap(CTRL, ord("C"))
        wait_for(lambda: self.s.paste("text/plain;charset=utf-8") == b"typed in the vault", 10, "the entry's copy")
        # Copies made while the entry has the focus count as its own.
        self.wl_copy("also the vault's")
        # Without it, the next copy is kept.
        entry.terminate()
        entry.wait(10)
        self.wl_copy("a marker")
        self.wait_contents(["a marker"])
        self.assertEqual(self.data_holds(b"vault"), [])

    def test_the_clipboard_outlives_wl_copy(self):
        self.start()
        owner = self.wl_copy("kept after wl-copy")
        self.wait_contents(["kept after wl-copy"])
        owner.send_signal(signal.SIGTERM)
        owner.wait(10)
        wait_for(lambda: self.s.paste("text/plain;charset=utf-8") == b"kept after wl-copy", 10,
                 "the clipboard after wl-copy ended")
        self.assertEqual(self.contents(), ["kept after wl-copy"])
