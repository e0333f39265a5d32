#!/usr/bin/env python3
"""Whole-process measurements of the main road, in a private X session.

    python3 bench/mainroad.py [--runs N] [--clips 1000,10000]

Reports medians of: Copy hotkey -> clip durable in clipdata.xml; Paste hotkey
-> text arriving in the target program; start-up to ready with N stored
clips; resident memory when idle. Needs a build (PAVLON_BIN or build/bin).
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

from harness import Session, status_kib, wait_for  # noqa: E402
from pavlondata import write_store  # noqa: E402


def press(s, combo):
    t0 = time.perf_counter()
    subprocess.run(["xdotool", "key", "--clearmodifiers", combo], env=s.env, check=True)
    return t0


def xdotool_floor(s, runs):
    """What xdotool itself takes to type a combination (its start and delays)."""
    times = []
    for _ in range(runs):
        t0 = press(s, "shift+F12")
        times.append((time.perf_counter() - t0) * 1000)
    return times


def copy_road(s, runs):
    out = os.path.join(s.root, "copy.txt")
    s.start_target(title="bench-copy", text="benchmark text", out=out)
    store = s.data_file("clipdata.xml")
    times = []
    for _ in range(runs):
        before = os.stat(store).st_mtime_ns if os.path.exists(store) else 0
        t0 = press(s, "ctrl+shift+c")
        wait_for(lambda: os.path.exists(store) and os.stat(store).st_mtime_ns != before, 10, "the save", 0.0005)
        times.append((time.perf_counter() - t0) * 1000)
        time.sleep(0.05)
    return times


def paste_road(s, runs):
    out = os.path.join(s.root, "paste.txt")
    _, wid = s.start_target(title="bench-paste", text="", select=False, out=out)
    times = []
    for i in range(runs):
        t0 = press(s, "ctrl+alt+1")
        want = "pasted " * (i + 1)
        wait_for(lambda: open(out, encoding="utf-8").read() == want, 10, "the paste", 0.0005)
        times.append((time.perf_counter() - t0) * 1000)
    return times


def startup(n):
    s = Session()
    try:
        write_store(s.data_folder, [{"name": "%032X%d" % (i, i), "text": "clip %d" % i} for i in range(n)])
        t0 = time.perf_counter()
        p = s.wait_ready(s.start_pavlon(), timeout=120)
        ready = (time.perf_counter() - t0) * 1000
        time.sleep(1.0)
        return ready, status_kib(p.pid)
    finally:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--clips", default="0,1000,10000")
    args = ap.parse_args()

    s = Session()
    try:
        write_store(s.data_folder, [{"name": "P" * 32 + "1", "text": "pasted ", "shortcuts": [0, 0, 0xC000 | ord("1")]}])
        s.wait_ready(s.start_pavlon())
        c = copy_road(s, args.runs)
        v = paste_road(s, args.runs)
        f = xdotool_floor(s, args.runs)
    finally:
        s.close()
    floor = statistics.median(f)
    print("xdotool typing one combination (included below): p50 %.1f ms" % floor)
    for name, t in (("copy hotkey -> durable clip: ", c), ("paste hotkey -> text arrived:", v)):
        print("%s p50 %.1f ms, %.1f ms without xdotool  (min %.1f, max %.1f, n=%d)"
              % (name, statistics.median(t), statistics.median(t) - floor, min(t), max(t), len(t)))
    for n in [int(x) for x in args.clips.split(",") if x]:
        ready, rss = startup(n)
        print("start-up with %5d clips: %.0f ms to ready, idle RSS %.1f MiB" % (n, ready, rss / 1024))


if __name__ == "__main__":
    main()
