#!/usr/bin/env python3
"""The copy and paste hotkey roads on headless sway and on kwin_wayland
--virtual (where installed), side by side with the same roads on Xvfb, in one
run (needs root: sway runs as another user).

    python3 bench/wayland_roads.py [--runs N]

Copy: hotkey -> clip durable in clipdata.xml (its mtime changes), from a
focused GTK entry with its text selected, and on sway from foot too (whose
own copy and paste keys are Pavlon's global Copy and window shortcuts). Paste: a clip's Paste hotkey ->
its text arriving in a focused GTK entry (X11: the tests' Qt target). On
Wayland the keys come from a persistent virtual keyboard of the tests'
(on KWin through its fake input; timed from the command written to it); on
X11 from xdotool, whose own
start is measured and reported apart. Medians in milliseconds.
"""
import argparse
import os
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
os.environ.setdefault("PAVLON_BIN", os.path.join(root, "build", "bin", "pavlon"))
os.environ.setdefault("PAVLON_BIN_DIR", os.path.join(root, "build", "bin"))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
sys.path.insert(0, here)

import mainroad  # noqa: E402
from harness import Session, read_text, wait_for  # noqa: E402
from pavlondata import write_store  # noqa: E402
from kwinharness import KWIN, KWinSession  # noqa: E402
from waylandharness import WaylandSession  # noqa: E402

CTRL, SHIFT, ALT = 0x11, 0x10, 0x12
PASTE_CLIP = {"name": "P" * 32 + "1", "text": "pasted ", "shortcuts": [0, 0, 0xC000 | ord("1")]}


def wayland_roads(runs, session=WaylandSession):
    s = session()
    try:
        write_store(s.data_folder, [PASTE_CLIP])
        p = s.start_pavlon()
        s.wait_ready(p)
        wait_for(lambda: s.bound(200012), 10, "the clip's Paste binding")
        s.start_keyboard()
        store = os.path.join(s.data_folder, "clipdata.xml")
        s.start_entry("benchmark text")
        copy = []
        for _ in range(runs):
            before = os.stat(store).st_mtime_ns
            t0 = time.perf_counter()
            s.tap(CTRL, SHIFT, ord("C"))
            wait_for(lambda: os.stat(store).st_mtime_ns != before, 10, "the save", 0.0005)
            copy.append((time.perf_counter() - t0) * 1000)
            time.sleep(0.05)
        _, mirror = s.start_entry("")
        paste = []
        for i in range(runs):
            want = "pasted " * (i + 1)
            t0 = time.perf_counter()
            s.tap(CTRL, ALT, ord("1"))
            wait_for(lambda: read_text(mirror) == want, 10, "the paste", 0.0005)
            paste.append((time.perf_counter() - t0) * 1000)
        return copy, paste
    finally:
        s.close()


def sway_terminal_roads(runs):
    """The same roads in foot, whose own copy and paste keys are Pavlon's
    global Copy and window shortcuts: Copy -> durable clip of foot's
    selection; Ctrl+Shift+V -> foot's paste arriving in its job."""
    s = WaylandSession()
    try:
        p = s.start_pavlon()
        s.wait_ready(p)
        s.start_keyboard()
        out = os.path.join(s.root, "job.in")
        config = os.path.join(s.root, "foot.ini")
        with open(config, "w") as f:
            f.write("[main]\nfont=monospace:size=10\n")
        s.spawn(["foot", "-c", config, "-a", "foot", "sh", "-c",
                 "echo terminal words; stty -icanon -echo; exec cat > %s" % out])
        wait_for(lambda: os.path.exists(out), 15, "foot's job")

        def focused():
            s.type("k")
            return read_text(out)
        wait_for(focused, 15, "foot to take the focus", 0.3)
        s.tap(CTRL, SHIFT, ord("R"))  # foot's search selects the match
        s.type("terminal words")
        s.tap(0x0D)
        store = os.path.join(s.data_folder, "clipdata.xml")
        copy = []
        for _ in range(runs):
            before = os.stat(store).st_mtime_ns if os.path.exists(store) else 0
            t0 = time.perf_counter()
            s.tap(CTRL, SHIFT, ord("C"))
            wait_for(lambda: os.path.exists(store) and os.stat(store).st_mtime_ns != before, 10, "the save", 0.0005)
            copy.append((time.perf_counter() - t0) * 1000)
            time.sleep(0.05)
        paste = []
        for _ in range(runs):
            want = read_text(out).count("terminal words") + 1
            t0 = time.perf_counter()
            s.tap(CTRL, SHIFT, ord("V"))
            wait_for(lambda: read_text(out).count("terminal words") == want, 10, "the paste", 0.0005)
            paste.append((time.perf_counter() - t0) * 1000)
        return copy, paste
    finally:
        s.close()


def x11_roads(runs):
    s = Session()
    try:
        write_store(s.data_folder, [PASTE_CLIP])
        s.wait_ready(s.start_pavlon())
        return mainroad.copy_road(s, runs), mainroad.paste_road(s, runs), mainroad.xdotool_floor(s, runs)
    finally:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=20)
    args = ap.parse_args()
    wc, wv = wayland_roads(args.runs)
    tc, tv = sway_terminal_roads(args.runs)
    kc, kv = wayland_roads(args.runs, KWinSession) if KWIN else (None, None)
    xc, xv, floor = x11_roads(args.runs)
    f = statistics.median(floor)
    med = statistics.median
    print("runs: %d; xdotool's own typing of one combination on X11: p50 %.1f ms" % (args.runs, f))
    print("copy hotkey -> durable clip:   sway %.1f ms   Xvfb %.1f ms (%.1f without xdotool)"
          % (med(wc), med(xc), med(xc) - f))
    print("paste hotkey -> text arrived:  sway %.1f ms   Xvfb %.1f ms (%.1f without xdotool)"
          % (med(wv), med(xv), med(xv) - f))
    print("in foot on sway: copy hotkey -> durable clip %.1f ms; Ctrl+Shift+V -> foot's paste in its job %.1f ms"
          % (med(tc), med(tv)))
    if kc:
        print("on KWin: copy hotkey -> durable clip %.1f ms; paste hotkey -> text arrived %.1f ms"
              % (med(kc), med(kv)))


if __name__ == "__main__":
    main()
