#!/usr/bin/env python3
"""Copy hotkey -> durable clip, from LibreOffice Writer (its own X11 backend
and GTK 3) next to a GTK entry, in a private X session.

    python3 bench/office_copy.py [--runs 20]

Each run sets the clipboard to something else, presses Ctrl+Shift+C with
xdotool and waits for clipdata.xml to be replaced (the clip is durable then);
the time runs from launching xdotool. Reports p50, min and max per program,
how many presses made no clip (xdotool types through pavlon's own XTest
device: under load its releases can land between pavlon's keys), and what
xdotool itself takes for one combination. Needs a build (PAVLON_BIN
or build/bin) and the packages of scripts/test-office.sh.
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
sys.path.insert(0, os.path.join(root, "tests", "office"))

from office import Session, Timeout, start_writer, wait_for  # noqa: E402

GTK_ENTRY = r'''
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="bench-entry")
e = Gtk.Entry()
e.set_text("A line to copy from a GTK entry.")
w.add(e)
w.connect("destroy", Gtk.main_quit)
w.show_all()
e.grab_focus()
e.select_region(0, -1)
Gtk.main()
'''


def copy_road(s, wid, runs):
    """Times of the copies that made a clip, and how many did not."""
    store = s.data_file("clipdata.xml")
    times = []
    missed = 0
    for i in range(runs):
        s.clipboard_set("before %d" % i)
        s.focus(wid)
        time.sleep(0.1)
        before = os.stat(store).st_mtime_ns if os.path.exists(store) else 0
        t0 = time.perf_counter()
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+shift+c"], env=s.env, check=True)
        try:
            wait_for(lambda: os.path.exists(store) and os.stat(store).st_mtime_ns != before, 5, "the save", 0.0005)
        except Timeout:
            missed += 1
            continue
        times.append((time.perf_counter() - t0) * 1000)
    return times, missed


def measure(what, runs):
    s = Session(tray=False)
    try:
        s.wait_ready(s.start_pavlon())
        if what == "gtk-entry":
            script = os.path.join(s.root, "entry.py")
            with open(script, "w") as f:
                f.write(GTK_ENTRY)
            s.spawn(["/usr/bin/python3", script])
            wid = s.wait_window("bench-entry")
        else:
            _, wid = start_writer(s, what)
        times, missed = copy_road(s, wid, runs)
        floor = []
        for _ in range(runs):
            t0 = time.perf_counter()
            subprocess.run(["xdotool", "key", "--clearmodifiers", "shift+F12"], env=s.env, check=True)
            floor.append((time.perf_counter() - t0) * 1000)
        return times, missed, floor
    finally:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=20)
    args = ap.parse_args()
    for what, label in (("gen", "Writer, own X11 backend"), ("gtk3", "Writer, GTK 3"), ("gtk-entry", "GTK entry")):
        t, missed, floor = measure(what, args.runs)
        print("%-24s copy hotkey -> durable clip: p50 %.1f ms (min %.1f, max %.1f, n=%d, no clip %d); "
              "xdotool alone p50 %.1f ms" % (label, statistics.median(t), min(t), max(t), len(t), missed,
                                             statistics.median(floor)))


if __name__ == "__main__":
    main()
