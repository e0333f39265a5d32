"""Keeping every copy ([History] Enabled=1): copies in real programs become
clips, repeats move, the limit deletes, secrets stay out of the data folder,
the clipboard outlives its program, a waiting Copy shortcut no longer
takes a copy made elsewhere or much later, and a picture copied with text
is listed with that text."""
import os
import signal
import subprocess
import time

import struct
import zlib

from harness import BIN, SessionTest, read_line, wait_for
from pavlondata import write_store

CTRL_ALT = 0x4000 | 0x8000
SYSTEM_PYTHON = "/usr/bin/python3"

# A GTK program that owns the clipboard with a text and extra targets (a
# password manager marks its copies with x-kde-passwordManagerHint).
GTK_OWNER = r'''
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gtk, Gdk
text = sys.argv[1]
def value(v):  # "@PATH": the file's bytes
    return open(v[1:], "rb").read() if v.startswith("@") else v.encode()
extra = [(sys.argv[i], value(sys.argv[i + 1])) for i in range(2, len(sys.argv), 2)]
clipboard = Gdk.Atom.intern("CLIPBOARD", False)
owner = Gtk.Invisible()
for t in ["UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"]:
    Gtk.selection_add_target(owner, clipboard, Gdk.Atom.intern(t, False), 0)
for i, (target, data) in enumerate(extra):
    Gtk.selection_add_target(owner, clipboard, Gdk.Atom.intern(target, False), i + 1)
def get(widget, data, info, time):
    if info == 0:
        data.set_text(text, -1)
    else:
        data.set(data.get_target(), 8, extra[info - 1][1])
owner.connect("selection-get", get)
owner.connect("selection-clear-event", lambda *a: Gtk.main_quit())
if not Gtk.selection_owner_set(owner, clipboard, Gdk.CURRENT_TIME):
    sys.exit(3)
print("owned", flush=True)
Gtk.main()
'''


class HistorySession(SessionTest):
    """A session whose config.ini turns the history on."""

    def config(self, lines):
        os.makedirs(self.s.data_folder, mode=0o700, exist_ok=True)
        with open(self.s.data_file("config.ini"), "w") as f:
            f.write("[History]\r\n" + "".join(line + "\r\n" for line in lines))

    def start(self, *lines):
        self.config(["Enabled=1"] + list(lines))
        return self.s.wait_ready(self.s.start_pavlon())

    def contents(self):
        return [c["Content"] for c in self.clips()]

    def wait_contents(self, expected, timeout=15):
        return wait_for(lambda: self.contents() == expected or None, timeout,
                        "the clips %r (have %r)" % (expected, self.contents()))

    def gtk_entry(self, text, title="pavlon-zenity"):
        z = self.s.spawn(["zenity", "--entry", "--title", title, "--text", "entry", "--entry-text", text],
                         stdout=subprocess.PIPE)
        wid = self.s.wait_window(title, timeout=30)
        self.s.focus(wid)
        return z, wid

    def gtk_owner(self, text, *extra):
        script = os.path.join(self.s.root, "gtk_owner.py")
        with open(script, "w") as f:
            f.write(GTK_OWNER)
        p = self.s.spawn([SYSTEM_PYTHON, script, text] + list(extra), stdout=subprocess.PIPE)
        self.assertEqual(read_line(p.stdout, 20, "the GTK owner").strip(), b"owned")
        return p

    def data_holds(self, secret):
        """The files of the data folder that hold secret (in UTF-8 or as EUC-KR text)."""
        found = []
        for name in os.listdir(self.s.data_folder):
            path = os.path.join(self.s.data_folder, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    if secret.encode() in f.read():
                        found.append(name)
        return found



class HistoryTest(HistorySession):
    def test_copies_in_gtk_xclip_and_qt_become_clips_in_order_and_a_repeat_moves(self):
        self.start()
        self.s.clipboard_set("from xclip")
        self.wait_contents(["from xclip"])
        z, _ = self.gtk_entry("from gtk 기록")
        self.s.key("ctrl+a", "ctrl+c")
        self.wait_contents(["from xclip", "from gtk 기록"])
        _, wid = self.s.start_target(title="pavlon-qt", text="from qt", select=True)
        self.s.key("ctrl+c")
        self.wait_contents(["from xclip", "from gtk 기록", "from qt"])
        first = self.clips()[0]["FileName"]
        # The same bytes again: the clip moves to the end, keeping its file.
        self.s.clipboard_set("from xclip")
        clips = self.wait_contents(["from gtk 기록", "from qt", "from xclip"])
        self.assertEqual(self.clips()[2]["FileName"], first)
        self.assertEqual(len(os.listdir(self.s.data_folder)), 2 + 3, os.listdir(self.s.data_folder))
        z.kill()

    def test_the_limit_keeps_three_plus_the_clips_with_shortcuts(self):
        write_store(self.s.data_folder, [
            {"name": "A" * 32 + "1", "text": "keeps copy", "shortcuts": [CTRL_ALT | ord("5"), 0, 0]},
            {"name": "B" * 32 + "2", "text": "plain old"},
            {"name": "C" * 32 + "3", "text": "keeps paste", "shortcuts": [0, 0, CTRL_ALT | ord("6")]},
        ])
        self.start("Limit=3")
        for i in range(1, 5):
            self.s.clipboard_set("copy %d" % i)
            wait_for(lambda: "copy %d" % i in self.contents(), 10, "copy %d" % i)
        self.wait_contents(["keeps copy", "keeps paste", "copy 2", "copy 3", "copy 4"])
        self.assertFalse(os.path.exists(self.s.data_file("B" * 32 + "2")))
        # The content files of the deleted clips went with them.
        self.assertEqual(sorted(os.listdir(self.s.data_folder)),
                         sorted(["config.ini", "clipdata.xml"] + [os.path.basename(c["FileName"]) for c in self.clips()]))

    def test_secrets_by_hint_and_by_owner_reach_no_file(self):
        # The Qt target program's class is pavlon_targetapp.
        self.start("Ignore=keepassxc,PAVLON_TARGETAPP")
        self.gtk_owner("hunter2 by hint", "x-kde-passwordManagerHint", "secret")
        self.s.clipboard_set("marker one")
        self.wait_contents(["marker one"])
        self.s.start_target(title="pavlon-vault", text="hunter2 by owner", select=True)
        self.s.key("ctrl+c")
        wait_for(lambda: self.s.clipboard_get() == b"hunter2 by owner", 10, "the vault's copy")
        # Not even a Copy shortcut takes it.
        self.s.key("ctrl+shift+c")
        wait_for(lambda: self.s.clipboard_get() == b"hunter2 by owner", 10, "the vault's copy again")
        self.s.clipboard_set("marker two")
        self.wait_contents(["marker one", "marker two"])
        for secret in ("hunter2", "by hint", "by owner"):
            self.assertEqual(self.data_holds(secret), [], secret)
        self.assertNotIn("hunter2", self.s.pavlon_log())

    def test_the_clipboard_outlives_xclip_and_a_gtk_program(self):
        self.start()
        owner = self.s.clipboard_set("kept after xclip")
        self.wait_contents(["kept after xclip"])
        self.s.stop(owner)
        wait_for(lambda: self.s.clipboard_get() == b"kept after xclip", 10, "the clipboard after xclip ended")
        # zenity hands its clipboard over as it ends (SAVE_TARGETS).
        z, _ = self.gtk_entry("kept after gtk")
        self.s.key("ctrl+a", "ctrl+c")
        self.wait_contents(["kept after xclip", "kept after gtk"])
        self.s.key("Escape")
        z.wait(15)
        wait_for(lambda: self.s.clipboard_get() == b"kept after gtk", 10, "the clipboard after zenity ended")
        self.assertEqual(self.contents(), ["kept after xclip", "kept after gtk"])
        # The same with a program that ends without handing over (killed).
        z, _ = self.gtk_entry("kept after kill", title="pavlon-killed")
        self.s.key("ctrl+a", "ctrl+c")
        self.wait_contents(["kept after xclip", "kept after gtk", "kept after kill"])
        z.send_signal(signal.SIGKILL)
        z.wait(15)
        wait_for(lambda: self.s.clipboard_get() == b"kept after kill", 10, "the clipboard after zenity was killed")

    def test_a_waiting_copy_takes_neither_another_programs_copy_nor_a_late_one(self):
        write_store(self.s.data_folder, [
            {"name": "A" * 32 + "1", "text": "armed clip", "shortcuts": [CTRL_ALT | ord("5"), 0, 0]},
        ])
        self.start()
        # Nothing selected: the copy shortcut makes no change, and waits.
        self.s.start_target(title="pavlon-empty", text="", select=False)
        self.s.key("ctrl+alt+5")
        time.sleep(0.5)  # the keys reach the program (it copies nothing)
        self.s.clipboard_set("from another program")
        self.wait_contents(["armed clip", "from another program"])
        # Later than the wait: a copy in the same program is a history clip too.
        self.s.key("ctrl+alt+5")
        time.sleep(6)  # the wait's own length is what is tested
        self.s.clipboard_set("six seconds later")
        self.wait_contents(["armed clip", "from another program", "six seconds later"])
        # While it waits, its own program's copy goes to the armed clip as before.
        _, wid = self.s.start_target(title="pavlon-full", text="into the armed clip", select=True)
        self.s.key("ctrl+alt+5")
        self.wait_contents(["into the armed clip", "from another program", "six seconds later"])


def png(width, height):
    """A small valid PNG of one colour."""
    raw = b"".join(b"\0" + b"\x20\x80\xc0" * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


class HistoryListTest(HistorySession):
    bus = True  # pavlon --list asks the running instance over the session bus

    def test_a_picture_copied_with_text_is_listed_with_that_text(self):
        self.start()
        picture = os.path.join(self.s.root, "cells.png")
        with open(picture, "wb") as f:
            f.write(png(64, 24))
        # As a spreadsheet offers copied cells: a picture, and their text.
        self.gtk_owner("Revenue\t2026\nQ1 총계", "image/png", "@" + picture)
        clips = wait_for(lambda: self.clips() or None, 15, "the picture clip")
        self.assertEqual(clips[0]["Type"], 1)
        wait_for(lambda: self.s.run([BIN, "--list"], check=False).returncode == 0, 10, "the instance on the bus")
        r = self.s.run([BIN, "--list"], check=False)
        self.assertEqual(r.stdout.decode("utf-8"), "1\tbitmap\tRevenue 2026 Q1 총계\n")


if __name__ == "__main__":
    import unittest
    unittest.main()
