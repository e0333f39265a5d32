#!/usr/bin/python3
"""What a user waits for, measured from outside the process in a private X
session (Xvfb, openbox, trayer), keys injected with XTest (python3-xlib), so
that no injector's own start-up is counted:

    bench/neverfreeze.py [--runs N] [--clips N]

  start-up       exec -> the hidden main window exists (CreateNotify of the
                 window titled "Pavlon ... Beta"), with N clips; idle RSS and
                 PSS 1 s after the list is loaded (the instance answers --list)
  start, half    the same with half of the content files missing
  delete all     Delete key after Select All of N clips -> the deletion in the
                 store (clipdata.xml or its journal)
  copy road      Copy hotkey press -> the clip in the store (clipdata.xml
                 replaced, or its journal record appended), with N clips
  window, stalled  Show-window hotkey press -> main window viewable, while a
                 capture waits for an owner that never answers
  image          an armed capture of a --megabytes PNG owned by xclip: from
                 xclip owning the clipboard to the clip stored, and to its
                 thumbnail written, beside `xclip -o` of the same target from
                 the same owner; peak RSS above rest, thumbnail included

Medians (and min/max) of --runs runs. Needs a build (build/bin or PAVLON_BIN).
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
os.environ.setdefault("PAVLON_BIN", os.path.join(ROOT, "build", "bin", "pavlon"))
os.environ.setdefault("PAVLON_BIN_DIR", os.path.join(ROOT, "build", "bin"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from Xlib import X, XK, display  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

from harness import BIN, Session, Timeout, read_text, status_kib, wait_for  # noqa: E402
from pavlondata import read_clips, write_store  # noqa: E402

OWNER = os.path.join(ROOT, "tests", "e2e", "hostile_owner.py")


class X11:
    """A python-xlib connection to the session: XTest keys, window lookups."""

    def __init__(self, session):
        self.d = display.Display(session.display)
        self.root = self.d.screen().root

    def code(self, name):
        return self.d.keysym_to_keycode(XK.string_to_keysym(name))

    def combo(self, *names):
        """Presses the keys in order and releases them in reverse; returns the
        time of the last press (the one that makes the hotkey)."""
        codes = [self.code(n) for n in names]
        for c in codes[:-1]:
            xtest.fake_input(self.d, X.KeyPress, c)
        self.d.sync()
        xtest.fake_input(self.d, X.KeyPress, codes[-1])
        self.d.sync()
        t0 = time.perf_counter()
        for c in reversed(codes):
            xtest.fake_input(self.d, X.KeyRelease, c)
        self.d.sync()
        return t0

    def title(self, w):
        try:
            name = w.get_wm_name()
        except Exception:
            return None
        return name if isinstance(name, str) else None

    def main_window(self):
        for w in self.root.query_tree().children:
            t = self.title(w)
            if t and t.startswith("Pavlon ") and t.endswith(" Beta"):
                return w
        return None

    def viewable(self, w):
        try:
            return w.get_attributes().map_state == X.IsViewable
        except Exception:
            return False


def startup_run(clips, missing):
    """ms from exec to the hidden main window, and idle RSS and PSS in MiB
    once the list is loaded."""
    s = Session(bus=True)
    try:
        items = [{"name": "%032X%d" % (i, 1000000 + i), "text": "clip number %d with some text" % i} for i in range(clips)]
        write_store(s.data_folder, items, cdata=True)
        for i in range(0, clips, 2) if missing else []:
            os.remove(os.path.join(s.data_folder, items[i]["name"]))
        x = X11(s)
        x.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        x.d.sync()
        t0 = time.perf_counter()
        p = s.start_pavlon()
        ready = None
        watched = set()
        deadline = time.monotonic() + 60
        while ready is None and time.monotonic() < deadline:
            while x.d.pending_events():
                e = x.d.next_event()
                if e.type == X.CreateNotify and e.parent == x.root:
                    e.window.change_attributes(event_mask=X.PropertyChangeMask)
                    watched.add(e.window.id)
                    x.d.sync()
                    t = x.title(e.window)
                    if t and t.startswith("Pavlon ") and t.endswith(" Beta"):
                        ready = time.perf_counter()
                elif e.type == X.PropertyNotify and e.window.id in watched:
                    t = x.title(e.window)
                    if t and t.startswith("Pavlon ") and t.endswith(" Beta"):
                        ready = time.perf_counter()
            if ready is None:
                time.sleep(0.0005)
        if ready is None:
            raise RuntimeError("no main window")
        loaded(s)
        time.sleep(1.0)
        return (ready - t0) * 1000, status_kib(p.pid) / 1024, pss_mib(p.pid)
    finally:
        s.close()


def store_count(s):
    """Clips stored: clipdata.xml with its journal replayed."""
    try:
        return len(read_clips(s.data_folder))
    except Exception:
        return -1


def store_stamp(s):
    """Changes when a change reaches the store: clipdata.xml replaced, or a
    record appended to its journal."""
    stamp = []
    for name in ("clipdata.xml", "clipdata.journal"):
        try:
            st = os.stat(s.data_file(name))
            stamp.append((st.st_ino, st.st_mtime_ns, st.st_size))
        except FileNotFoundError:
            stamp.append(None)
    return stamp


def pss_mib(pid):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1]) / 1024
    return 0


def loaded(s):
    """Waits until the instance answers on the bus: its list is loaded (a
    large one loads after the window appears)."""
    wait_for(lambda: s.run([BIN, "--list"], check=False).returncode == 0, 120, "the list loaded", 0.05)


def delete_run(clips):
    s = Session(bus=True)
    try:
        write_store(s.data_folder, [{"name": "%032X%d" % (i, 1000000 + i), "text": "clip %d" % i} for i in range(clips)], cdata=True)
        s.wait_ready(s.start_pavlon(), timeout=120)
        loaded(s)
        x = X11(s)
        x.combo("Control_L", "Shift_L", "v")
        wid = int(s.wait_window("^Pavlon .* Beta$"))
        wait_for(lambda: s.xdotool("getwindowfocus", check=False) == str(wid), 5, "focus")
        g = s.geometry(wid)
        s.click(wid, 25, 60)  # a row of the grid
        time.sleep(0.3)
        x.combo("Control_L", "a")
        time.sleep(0.5)
        before = store_stamp(s)
        x.combo("Delete")
        # More than a hundred clips: the question first; timed from its Yes.
        if clips > 100:
            box = int(s.wait_window("^확인$", 10))
            s.focus(box)
            t0 = x.combo("Alt_L", "y")
        else:
            t0 = time.perf_counter()
        wait_for(lambda: store_stamp(s) != before, 60, "the deletion stored", 0.0005)
        took = (time.perf_counter() - t0) * 1000
        wait_for(lambda: store_count(s) == 0, 60, "the empty store")
        return took
    finally:
        s.close()


def copy_road(runs, balloon=True, clips=0):
    s = Session(bus=True)
    try:
        if clips:
            write_store(s.data_folder, [{"name": "%032X%d" % (i, 1000000 + i), "text": "clip %d" % i} for i in range(clips)], cdata=True)
        if not balloon:
            os.makedirs(s.data_folder, mode=0o700, exist_ok=True)
            with open(s.data_file("config.ini"), "w") as f:
                f.write("[Pavlon]\r\nShowBalloon=0\r\n")
        s.wait_ready(s.start_pavlon(), timeout=120)
        loaded(s)
        x = X11(s)
        times, lost = [], []
        for i in range(runs + 1):
            text = "copied text %d" % i
            p, wid = s.start_target(title="copy-%d" % i, text=text)
            time.sleep(0.2)
            count = store_count(s)
            before = store_stamp(s)
            t0 = x.combo("Control_L", "Shift_L", "c")
            try:
                wait_for(lambda: store_stamp(s) != before, 10, "the clip", 0.0002)
                t1 = time.perf_counter()
                wait_for(lambda: store_count(s) == count + 1, 30, "the clip stored")
            except Timeout:
                # A target that never copied (the synthesised Ctrl+C did not
                # reach it: the clipboard does not hold its text) is no
                # measurement of the road; a copy that was not stored is a fault.
                held = s.run(["xclip", "-o", "-selection", "clipboard"], check=False).stdout
                if held == text.encode():
                    raise
                lost.append(i)
                s.stop(p)
                continue
            if i > 0:  # the first one also pays for loading what a capture needs
                times.append((t1 - t0) * 1000)
            s.stop(p)
        if lost:
            print("  (%d of %d copies never reached the target and are not counted)" % (len(lost), runs + 1), flush=True)
        return times
    finally:
        s.close()


def stalled_window(runs):
    s = Session()
    try:
        s.wait_ready(s.start_pavlon())
        x = X11(s)
        _, idle = s.start_target(title="idle", text="", select=False)
        main = None
        times = []
        for i in range(runs):
            s.focus(idle)
            x.combo("Control_L", "Shift_L", "c")  # armed; nothing is selected
            time.sleep(0.2)
            log = os.path.join(s.root, "silent-%d.log" % i)
            owner = s.spawn(["/usr/bin/python3", OWNER, "silent", log])
            wait_for(lambda: os.path.exists(log) and "request" in read_text(log), 10, "the capture to wait")
            main = main or x.main_window()
            t0 = x.combo("Control_L", "Shift_L", "v")
            deadline = time.monotonic() + 10
            while not x.viewable(main) and time.monotonic() < deadline:
                time.sleep(0.0002)
            times.append((time.perf_counter() - t0) * 1000)
            # Hidden again the user's way: Escape in the focused list.
            wait_for(lambda: s.xdotool("getwindowfocus", check=False) == str(main.id), 5, "the window's focus")
            x.combo("Escape")
            wait_for(lambda: not x.viewable(main), 5, "the window to hide")
            s.stop(owner)
        return times
    finally:
        s.close()


def image_capture(megabytes, runs):
    """A PNG of the given size owned by xclip: armed capture time (from the
    moment xclip owns the clipboard until the clip is stored; also from the
    spawn of xclip -i, which first reads the whole file) beside `xclip -o` of the same target from
    the same owner, the time until its thumbnail is written (made after the
    clip is stored), and Pavlon's peak RSS above its resting size, thumbnail
    included."""
    sys.path.insert(0, os.path.dirname(OWNER))
    from hostile_owner import png
    s = Session()
    try:
        p = s.wait_ready(s.start_pavlon())
        x = X11(s)
        _, idle = s.start_target(title="idle", text="", select=False)
        image = png(megabytes << 20)
        src = os.path.join(s.root, "image.png")
        with open(src, "wb") as f:
            f.write(image)
        store = s.data_file("clipdata.xml")
        floors, captures, spawned, thumbs, peaks = [], [], [], [], []
        clipboard = x.d.intern_atom("CLIPBOARD")
        for i in range(runs):
            s.focus(idle)
            x.combo("Control_L", "Shift_L", "c")
            time.sleep(0.3)
            count = store_count(s) if os.path.exists(store) else 0
            with open("/proc/%d/clear_refs" % p.pid, "w") as f:
                f.write("5")
            rest = status_kib(p.pid)
            since = time.time_ns()
            before = x.d.get_selection_owner(clipboard)
            t0 = time.perf_counter()
            with open(src, "rb") as f:
                owner = s.spawn(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", "-quiet"], stdin=f)
            # xclip reads the whole file before it takes the clipboard: that
            # part is xclip's, and is also given apart.
            while x.d.get_selection_owner(clipboard) == before:
                time.sleep(0.0002)
            owned = time.perf_counter()
            wait_for(lambda: os.path.exists(store) and store_count(s) == count + 1, 120, "the image clip", 0.001)
            captures.append((time.perf_counter() - owned) * 1000)
            spawned.append((time.perf_counter() - t0) * 1000)
            # The thumbnail is made after the clip is stored: the peak counts it too.
            bmp = read_elements(store)[-1]["FileName"] + ".bmp"
            wait_for(lambda: os.path.exists(bmp) and os.path.getmtime(bmp) * 1e9 >= since, 120, "the thumbnail", 0.001)
            thumbs.append((time.perf_counter() - owned) * 1000)
            time.sleep(0.2)
            peaks.append((status_kib(p.pid, "VmHWM") - rest) / 1024)
            t0 = time.perf_counter()
            with open(os.path.join(s.root, "out.png"), "wb") as out:
                subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], env=s.env, stdout=out,
                               check=True, timeout=120)
            floors.append((time.perf_counter() - t0) * 1000)
            s.stop(owner)
        return len(image) / (1 << 20), captures, spawned, thumbs, floors, peaks
    finally:
        s.close()


def report(name, values, unit="ms"):
    print("%-44s p50 %7.1f %s  (min %.1f, max %.1f, n=%d)"
          % (name, statistics.median(values), unit, min(values), max(values), len(values)), flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--clips", type=int, default=10000)
    ap.add_argument("--only", default="startup,half,delete,copy,stalled,image")
    ap.add_argument("--megabytes", type=int, default=50)
    args = ap.parse_args()
    only = args.only.split(",")
    print("pavlon: %s" % BIN)
    if "startup" in only:
        runs = [startup_run(args.clips, False) for _ in range(args.runs)]
        report("start-up, %d clips (exec -> main window)" % args.clips, [r[0] for r in runs])
        report("idle RSS, %d clips" % args.clips, [r[1] for r in runs], "MiB")
        report("idle PSS, %d clips" % args.clips, [r[2] for r in runs], "MiB")
    if "half" in only:
        report("start-up, %d clips, half missing" % args.clips, [startup_run(args.clips, True)[0] for _ in range(args.runs)])
    if "delete" in only:
        report("Select All + Delete of %d clips" % args.clips, [delete_run(args.clips) for _ in range(args.runs)])
    if "copy" in only:
        report("Copy hotkey -> durable clip, %d clips" % args.clips, copy_road(max(args.runs, 10), clips=args.clips))
        report("Copy hotkey -> durable clip, no balloon", copy_road(max(args.runs, 20), balloon=False))
    if "stalled" in only:
        report("show-window hotkey -> mapped, capture waiting", stalled_window(max(args.runs, 10)))
    if "image" in only:
        size, captures, spawned, thumbs, floors, peaks = image_capture(args.megabytes, args.runs)
        report("%.0f MiB PNG: xclip owns -> clip stored" % size, captures)
        report("%.0f MiB PNG: xclip -i spawned -> clip stored" % size, spawned)
        report("%.0f MiB PNG: xclip owns -> thumbnail written" % size, thumbs)
        report("%.0f MiB PNG: xclip -o, same owner" % size, floors)
        report("%.0f MiB PNG: peak RSS above rest" % size, peaks, "MiB")


if __name__ == "__main__":
    main()
