#!/usr/bin/python3
"""`pavlon --list` against a running instance holding N clips, timed from
outside (exec of the client to its exit, the whole list printed), in a
private X session with its own bus:

    bench/list_command.py [--clips 10000,100000] [--runs 7]

Medians (min, max) per list size. Needs a build (build/bin or PAVLON_BIN).
"""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
os.environ.setdefault("PAVLON_BIN", os.path.join(ROOT, "build", "bin", "pavlon"))
os.environ.setdefault("PAVLON_BIN_DIR", os.path.join(ROOT, "build", "bin"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import BIN, Session, wait_for  # noqa: E402
from pavlondata import write_store  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--clips", default="10000,100000")
    ap.add_argument("--runs", type=int, default=7)
    args = ap.parse_args()
    for n in [int(c) for c in args.clips.split(",")]:
        s = Session(bus=True)
        try:
            write_store(s.data_folder, [{"name": "%032X%d" % (i, 1000000 + i), "text": "clip %d" % i} for i in range(n)],
                        cdata=True)
            s.wait_ready(s.start_pavlon(), timeout=120)
            wait_for(lambda: s.run([BIN, "--list"], check=False).returncode == 0, 120, "the list loaded", 0.05)
            times = []
            for _ in range(args.runs):
                t0 = time.perf_counter()
                r = s.run([BIN, "--list"], check=False)
                times.append((time.perf_counter() - t0) * 1000)
                if r.returncode != 0 or r.stdout.count(b"\n") != n:
                    raise RuntimeError("the list is not whole")
            print("pavlon --list, %d clips: p50 %.1f ms (min %.1f, max %.1f, n=%d)"
                  % (n, statistics.median(times), min(times), max(times), len(times)), flush=True)
        finally:
            s.close()


if __name__ == "__main__":
    main()
