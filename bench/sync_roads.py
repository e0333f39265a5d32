#!/usr/bin/env python3
"""Whole-process measurements of sync between two machines, each a Pavlon in
its own private X session with its own data folder, and two real Syncthing
engines on localhost keeping their sync folders in step.

    python3 bench/sync_roads.py [--runs 10] [--import-clips 1000] [--import-runs 3]

Reports medians of:
- copy on A -> clip listed on B (B's clipdata.xml names it), split into the
  engine's part (A's log changed -> B's copy of the log changed: the file
  watcher's delay and the transfer) and Pavlon's part (that -> listed on B);
- import of N clips made on another machine: B running, the other machine's
  folder renamed into B's sync folder at once (as the engine does when a
  file arrives), until B's clipdata.xml lists all N.
Needs a build (PAVLON_BIN or build/bin) and syncthing.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
os.environ.setdefault("PAVLON_BIN", os.path.join(root, "build", "bin", "pavlon"))
os.environ.setdefault("PAVLON_BIN_DIR", os.path.join(root, "build", "bin"))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))

from harness import Session, wait_for  # noqa: E402
from pavlondata import read_clips, write_store  # noqa: E402
from syncthingpair import WATCHER_DELAY_S, SyncthingPair  # noqa: E402


def start(s, folder):
    os.makedirs(s.data_folder, mode=0o700, exist_ok=True)
    with open(s.data_file("config.ini"), "w") as f:
        f.write("[Sync]\r\nFolder=%s\r\n" % folder)
    return s.wait_ready(s.start_pavlon())


def own_log(folder):
    """(device folder, log path) of every device with a log in folder."""
    if not os.path.isdir(folder):
        return
    for d in os.listdir(folder):
        p = os.path.join(folder, d, "events")
        if len(d) == 32 and os.path.exists(p):
            yield d, p


def stamp(path):
    try:
        st = os.stat(path)
        return (st.st_mtime_ns, st.st_size, st.st_ino)
    except OSError:
        return None


def copy_road(runs):
    a, b = Session(), Session()
    try:
        fa = os.path.join(a.root, "sync")
        fb = os.path.join(b.root, "sync")
        engines = SyncthingPair(fa, fb, root=os.path.join(a.root, "engines"))
        try:
            start(a, fa)
            start(b, fb)
            out = os.path.join(a.root, "t.txt")
            a_id = open(a.data_file("sync-device")).read().strip()
            log_a = os.path.join(fa, a_id, "events")
            log_b = os.path.join(fb, a_id, "events")
            size = lambda p: os.path.getsize(p) if os.path.exists(p) else -1
            total, engine, pavlon = [], [], []
            for i in range(runs):
                text = "bench clip %d" % i
                a.start_target(title="bench-%d" % i, text=text, out=out)
                before = size(log_a)
                t0 = time.perf_counter()
                a.run(["xdotool", "key", "--clearmodifiers", "ctrl+shift+c"])
                # A appends to its log once the clip is durable ...
                wait_for(lambda: size(log_a) > before, 10, "A's log", 0.0005)
                t_a = time.perf_counter()
                grown = size(log_a)
                # ... the engine brings B its copy of the log ...
                wait_for(lambda: size(log_b) >= grown, 30, "A's log on B", 0.0005)
                t_arrived = time.perf_counter()
                # ... and Pavlon on B lists the clip.
                wait_for(lambda: any(c["Content"] == text for c in read_clips(b.data_folder)), 30, "B's clip", 0.0005)
                t_listed = time.perf_counter()
                total.append(t_listed - t0)
                engine.append(t_arrived - t_a)
                pavlon.append(t_listed - t_arrived)
                time.sleep(0.3)
            return total, engine, pavlon
        finally:
            engines.close()
    finally:
        a.close()
        b.close()


def import_road(clips, runs):
    times = []
    for _ in range(runs):
        work = tempfile.mkdtemp(prefix="pavlon-bench-import-")
        a, b = Session(), Session()
        try:
            # A makes the clips: stored before sync, published when it starts.
            write_store(a.data_folder, [{"name": "%032X" % i, "text": "clip %d" % i} for i in range(clips)])
            fa = os.path.join(work, "a")
            os.makedirs(fa)
            pa = start(a, fa)
            devices = wait_for(lambda: [d for d, p in own_log(fa)], 30, "A's folder")
            log = os.path.join(fa, devices[0], "events")
            want = clips
            def published():
                data = open(log, "rb").read()
                return data.count(b"PvSy") >= want
            wait_for(published, 120, "A to publish every clip", 0.05)
            a.stop(pa)
            fb = os.path.join(work, "b")
            os.makedirs(fb)
            start(b, fb)
            time.sleep(0.5)
            t0 = time.perf_counter()
            os.rename(os.path.join(fa, devices[0]), os.path.join(fb, devices[0]))
            wait_for(lambda: len(read_clips(b.data_folder)) == clips, 300, "B to list every clip", 0.01)
            times.append(time.perf_counter() - t0)
        finally:
            a.close()
            b.close()
            shutil.rmtree(work, ignore_errors=True)
    return times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--import-clips", type=int, default=1000)
    ap.add_argument("--import-runs", type=int, default=3)
    args = ap.parse_args()
    total, engine, pavlon = copy_road(args.runs) if args.runs else ([0], [0], [0])
    med = statistics.median
    print("copy on A -> listed on B: p50 %.3f s (min %.3f, max %.3f) over %d" % (med(total), min(total), max(total), len(total)))
    print("  engine (A's log written -> B's copy complete; watcher delay %d s): p50 %.3f s" % (WATCHER_DELAY_S, med(engine)))
    print("  Pavlon on B (log arrived -> clip listed): p50 %.3f s (max %.3f)" % (med(pavlon), max(pavlon)))
    times = import_road(args.import_clips, args.import_runs)
    print("import of %d clips (folder arrives -> all listed): p50 %.2f s over %d (%s)"
          % (args.import_clips, med(times), len(times), ", ".join("%.2f" % t for t in times)))


if __name__ == "__main__":
    main()
