#!/usr/bin/python3
"""How long Pavlon's GUI thread stops answering, measured from outside: a
second X connection sends _NET_WM_PING to the main window every 2 ms and
notes how long each answer takes (the toolkit answers on the GUI thread), in a
private X session, while Pavlon

  delete   deletes --clips clips (Select All, Delete, Yes) -> the deletion
           stored (clipdata.xml or its journal), then undoes it (Ctrl+Z) ->
           every clip back
  image    captures a --megabytes PNG owned by xclip -> its thumbnail written
  paste    puts back a clip of 1,000 / 10,000 / 20,000 formats (pavlon
           --paste 1 over the session bus) -> every target offered

    bench/guiblock.py [--runs N] [--clips N] [--megabytes N] [--only delete,image,paste]

Reports the medians (min, max) over --runs of the longest answer and of the
whole operation. Needs a build (build/bin or PAVLON_BIN) and python3-xlib.
"""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
os.environ.setdefault("PAVLON_BIN", os.path.join(ROOT, "build", "bin", "pavlon"))
os.environ.setdefault("PAVLON_BIN_DIR", os.path.join(ROOT, "build", "bin"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, HERE)

from Xlib import X, display  # noqa: E402
from Xlib.protocol import event  # noqa: E402

from harness import BIN, Session, wait_for  # noqa: E402
from neverfreeze import X11, store_count, store_stamp  # noqa: E402
from pavlondata import content_file, write_store  # noqa: E402


class Pinger(threading.Thread):
    """Pings the window until stopped; Longest() is the slowest answer (ms)
    since the last Reset()."""

    def __init__(self, session, window_id):
        super().__init__(daemon=True)
        self.d = display.Display(session.display)
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
        self.window = self.d.create_resource_object("window", window_id)
        self.protocols = self.d.intern_atom("WM_PROTOCOLS")
        self.ping = self.d.intern_atom("_NET_WM_PING")
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.longest = 0.0
        self.answered = 0

    def reset(self):
        with self.lock:
            self.longest = 0.0
            self.answered = 0

    def result(self):
        with self.lock:
            return self.longest, self.answered

    def run(self):
        serial = 1
        while not self.stop.is_set():
            serial += 1
            message = event.ClientMessage(window=self.window, client_type=self.protocols,
                                          data=(32, [self.ping, serial, self.window.id, 0, 0]))
            sent = time.perf_counter()
            self.window.send_event(message, event_mask=0)
            self.d.flush()
            while not self.stop.is_set():
                e = self.d.next_event()
                if (e.type == X.ClientMessage and e.client_type == self.protocols
                        and e.data[1][0] == self.ping and e.data[1][1] == serial):
                    break
            took = (time.perf_counter() - sent) * 1000
            with self.lock:
                self.longest = max(self.longest, took)
                self.answered += 1
            time.sleep(0.002)


def main_window_id(s, p):
    return int(s.wait_window("^Pavlon .* Beta$"))


def show(s):
    """The toolkit answers pings for a window it has shown."""
    if not s.windows("^Pavlon .* Beta$"):
        wait_for(lambda: s.run([BIN, "--show"], check=False).returncode == 0, 30, "the instance on the bus")
        s.wait_window("^Pavlon .* Beta$")


def measured(s, p, operation):
    show(s)
    pinger = Pinger(s, main_window_id(s, p))
    pinger.start()
    try:
        wait_for(lambda: pinger.result()[1] > 5, 10, "the first answers to pings")
        pinger.reset()
        took = operation()
        time.sleep(0.05)  # a block at the very end still shows
        return pinger.result()[0], took
    finally:
        pinger.stop.set()


def delete_run(clips):
    s = Session(bus=True)
    try:
        write_store(s.data_folder, [{"name": "%032X%d" % (i, 1000000 + i), "text": "clip %d" % i} for i in range(clips)], cdata=True)
        p = s.wait_ready(s.start_pavlon(), timeout=120)
        # A large list loads after the window appears: the instance answers
        # on the bus once it is loaded.
        wait_for(lambda: s.run([BIN, "--list"], check=False).returncode == 0, 120, "the list loaded", 0.05)
        x = X11(s)
        show(s)
        wid = int(s.wait_window("^Pavlon .* Beta$"))
        wait_for(lambda: s.xdotool("getwindowfocus", check=False) == str(wid), 5, "focus")
        s.click(wid, 25, 60)
        time.sleep(0.3)
        x.combo("Control_L", "a")
        time.sleep(0.5)

        def delete():
            # Stored: clipdata.xml replaced or its journal record appended;
            # then the stored list is checked to be empty.
            before = store_stamp(s)
            x.combo("Delete")
            # More than a hundred clips: the question first; timed from its Yes.
            if clips > 100:
                box = int(s.wait_window("^확인$", 10))
                s.focus(box)
                t0 = x.combo("Alt_L", "y")
            else:
                t0 = time.perf_counter()
            wait_for(lambda: store_stamp(s) != before, 60, "the deletion stored", 0.001)
            took = (time.perf_counter() - t0) * 1000
            wait_for(lambda: store_count(s) == 0, 60, "the empty store")
            return took

        def undo():
            before = store_stamp(s)
            s.focus(wid)
            t0 = x.combo("Control_L", "z")
            wait_for(lambda: store_stamp(s) != before and store_count(s) == clips, 60, "every clip back", 0.001)
            # The list's own work after the save (the rows back, selected)
            # ends before the GUI thread answers a command.
            listed = s.run([BIN, "--list"], check=False, timeout=60).stdout.count(b"\n")
            assert listed == clips, listed
            return (time.perf_counter() - t0) * 1000
        deleted = measured(s, p, delete)
        return deleted, measured(s, p, undo)
    finally:
        s.close()


def image_run(megabytes):
    from hostile_owner import png
    s = Session(bus=True)
    try:
        p = s.wait_ready(s.start_pavlon())
        x = X11(s)
        show(s)
        _, idle = s.start_target(title="idle", text="", select=False)
        src = os.path.join(s.root, "image.png")
        with open(src, "wb") as f:
            f.write(png(megabytes << 20))
        store = s.data_file("clipdata.xml")

        def capture():
            s.focus(idle)
            x.combo("Control_L", "Shift_L", "c")
            time.sleep(0.3)
            t0 = time.perf_counter()
            with open(src, "rb") as f:
                s.spawn(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", "-quiet"], stdin=f)
            wait_for(lambda: os.path.exists(store) and store_count(s) == 1, 120, "the image clip", 0.001)
            from pavlondata import read_elements
            bmp = read_elements(store)[-1]["FileName"] + ".bmp"
            wait_for(lambda: os.path.exists(bmp), 120, "the thumbnail", 0.001)
            return (time.perf_counter() - t0) * 1000
        return measured(s, p, capture)
    finally:
        s.close()


def paste_run(formats):
    s = Session(bus=True)
    try:
        name = "%032X1" % 0
        write_store(s.data_folder, [{"name": name, "text": "many"}])
        items = [("UTF8_STRING", b"many")] + [("application/x-bench-%05d" % i, b"%d" % i) for i in range(formats)]
        with open(os.path.join(s.data_folder, name), "wb") as f:
            f.write(content_file(items))
        p = s.wait_ready(s.start_pavlon())
        wait_for(lambda: s.run([BIN, "--list"], check=False).returncode == 0, 10, "the instance on the bus")
        last = "application/x-bench-%05d" % (formats - 1)

        def paste():
            t0 = time.perf_counter()
            r = s.run([BIN, "--paste", "1"], check=False, timeout=60)
            assert r.returncode == 0, r.stderr
            wait_for(lambda: last in s.clipboard_targets(), 60, "every target offered", 0.001)
            return (time.perf_counter() - t0) * 1000
        return measured(s, p, paste)
    finally:
        s.close()


def report(name, pairs):
    blocks = [b for b, _ in pairs]
    totals = [t for _, t in pairs]
    print("%-30s longest answer p50 %7.1f ms (min %.1f, max %.1f)   whole p50 %8.1f ms (min %.1f, max %.1f)  n=%d"
          % (name, statistics.median(blocks), min(blocks), max(blocks),
             statistics.median(totals), min(totals), max(totals), len(pairs)), flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--clips", type=int, default=10000)
    ap.add_argument("--megabytes", type=int, default=50)
    ap.add_argument("--only", default="delete,image,paste")
    args = ap.parse_args()
    only = set(args.only.split(","))
    if "delete" in only:
        runs = [delete_run(args.clips) for _ in range(args.runs)]
        report("delete %d clips" % args.clips, [d for d, _ in runs])
        report("undo the delete", [u for _, u in runs])
    if "image" in only:
        report("capture a %d MB picture" % args.megabytes, [image_run(args.megabytes) for _ in range(args.runs)])
    if "paste" in only:
        for n in (1000, 10000, 20000):
            report("paste %d formats" % n, [paste_run(n) for _ in range(args.runs)])


if __name__ == "__main__":
    main()
