#!/usr/bin/env python3
"""A clip's Paste hotkey -> its text arriving in a terminal, next to the same
road into a GTK entry, in a private X session.

    python3 bench/terminal_paste.py [--runs N]

The terminal is xfce4-terminal running `cat` on a non-canonical tty, so that
every pasted byte reaches a file at once; the GTK entry writes its text to a
file on every change. Each round presses the hotkey (xdotool, launched from
here: the time starts before it) once per target, in turn, and waits for the
file to hold the text once more. Reports the medians and their difference;
the terminal road also looks up the focused window's class and lets the
terminal's own paste key (Ctrl+Shift+V, Pavlon's show-window shortcut) past
Pavlon's grab. Needs a build (PAVLON_BIN or build/bin).
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
os.environ.setdefault("PAVLON_BIN", os.path.join(root, "build", "bin", "pavlon"))
os.environ.setdefault("PAVLON_BIN_DIR", os.path.join(root, "build", "bin"))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))

from harness import Session, wait_for  # noqa: E402
from pavlondata import write_store  # noqa: E402

GTK_ENTRY = r'''
import os, sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
out = sys.argv[1]
def changed(entry):
    with open(out + ".part", "w", encoding="utf-8") as f:
        f.write(entry.get_text())
    os.replace(out + ".part", out)
window = Gtk.Window(title="bench-gtk-entry")
entry = Gtk.Entry()
entry.connect("changed", changed)
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.show_all()
changed(entry)
Gtk.main()
'''

TEXT = "pasted "


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=30)
    args = ap.parse_args()
    s = Session()
    try:
        write_store(s.data_folder, [{"name": "P" * 32 + "1", "text": TEXT, "shortcuts": [0, 0, 0xC000 | ord("1")]}])
        s.wait_ready(s.start_pavlon())
        gtk_out = os.path.join(s.root, "gtk.txt")
        script = os.path.join(s.root, "entry.py")
        with open(script, "w") as f:
            f.write(GTK_ENTRY)
        s.spawn(["/usr/bin/python3", script, gtk_out])  # the system one has the GTK bindings
        gtk = s.wait_window("bench-gtk-entry")
        term_out = os.path.join(s.root, "term.txt")
        s.spawn(["xfce4-terminal", "--disable-server", "--title", "bench-terminal", "-x", "sh", "-c",
                 "stty -icanon -echo min 1; exec cat > %s" % term_out])
        term = s.wait_window("bench-terminal")
        wait_for(lambda: os.path.exists(term_out) and read(gtk_out) == "", 10, "both targets")
        times = {"GTK entry": [], "xfce4-terminal": []}
        targets = [("GTK entry", gtk, gtk_out), ("xfce4-terminal", term, term_out)]
        for i in range(args.runs):
            for name, wid, out in targets:
                s.focus(wid)
                time.sleep(0.05)
                want = TEXT * (i + 1)
                t0 = time.perf_counter()
                subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+1"], env=s.env, check=True)
                wait_for(lambda: read(out) == want, 10, "the paste into " + name, 0.0005)
                times[name].append((time.perf_counter() - t0) * 1000)
    finally:
        s.close()
    for name, t in times.items():
        print("paste hotkey -> text in %-15s p50 %.1f ms (min %.1f, max %.1f, n=%d)"
              % (name + ":", statistics.median(t), min(t), max(t), len(t)))
    print("terminal - GTK entry: %+.1f ms at p50"
          % (statistics.median(times["xfce4-terminal"]) - statistics.median(times["GTK entry"])))


if __name__ == "__main__":
    main()
