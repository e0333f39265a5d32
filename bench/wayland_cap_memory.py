#!/usr/bin/env python3
"""Peak memory of Pavlon while a Wayland owner offers more than the size cap
(512 MiB), on headless sway (needs root: sway runs as another user):

    python3 bench/wayland_cap_memory.py [--runs N] [--sizes 600,1024]

Each run arms a capture (Copy with nothing selected), starts an owner of one
type of SIZE MiB (zero bytes from a sparse file, held by the owner), waits for Pavlon to refuse the clip (no clip stored, its resident
size back down) and reads VmHWM from /proc/PID/status: the peak resident
size of the whole run, start-up included. Also reported: VmRSS at rest
before the offer. Medians in MiB.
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

from harness import read_line, status_kib, wait_for  # noqa: E402
from pavlondata import read_clips  # noqa: E402
from waylandharness import BIN_DIR, WaylandSession  # noqa: E402

CTRL, SHIFT = 0x11, 0x10
OWNER = os.path.join(BIN_DIR, "pavlon_wlownerdriver")


def one_run(size_mib):
    s = WaylandSession()
    try:
        p = s.start_pavlon()
        s.wait_ready(p)
        s.start_keyboard()
        s.start_entry("")
        time.sleep(1.0)
        rest = status_kib(p.pid, "VmRSS")
        big = os.path.join(s.root, "big")
        with open(big, "wb") as f:
            f.truncate(size_mib << 20)
        s.tap(CTRL, SHIFT, ord("C"))
        owner = s.spawn([OWNER, "application/x-pavlon-big=" + big], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        assert read_line(owner.stdout, 60, "the owner").strip() == b"owned"
        # The reading ends at the cap; the held bytes go back afterwards.
        wait_for(lambda: status_kib(p.pid, "VmRSS") < rest + (64 << 10) and status_kib(p.pid, "VmHWM") > rest + (256 << 10),
                 60, "the refused reading to end", 0.1)
        peak = status_kib(p.pid, "VmHWM")
        assert read_clips(s.data_folder) == [], "a clip over the cap was stored"
        assert p.poll() is None
        owner.stdin.close()
        return rest / 1024, peak / 1024
    finally:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--sizes", default="600,1024")
    args = ap.parse_args()
    for size in [int(x) for x in args.sizes.split(",")]:
        runs = [one_run(size) for _ in range(args.runs)]
        print("offer of %d MiB: peak RSS p50 %.0f MiB (min %.0f, max %.0f); at rest before %.0f MiB; %d runs"
              % (size, statistics.median(r[1] for r in runs), min(r[1] for r in runs), max(r[1] for r in runs),
                 statistics.median(r[0] for r in runs), args.runs))


if __name__ == "__main__":
    main()
