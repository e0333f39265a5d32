#!/usr/bin/env python3
"""Capture and restore of a large image through the real X clipboard, in a
private Xvfb session, beside `xclip -o > file` as the floor.

    bench/bench_clipboard_x11.py [BIN_DIR] [MEGABYTES]

BIN_DIR holds pavlon_clipdriver (default build/bin). Prints wall times (best
of 3) and the driver's peak memory above its resting size per operation.
"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
BIN_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "bin"))
MB = int(sys.argv[2]) if len(sys.argv) > 2 else 50
os.environ["PAVLON_BIN_DIR"] = BIN_DIR
os.environ.setdefault("PAVLON_BIN", os.path.join(BIN_DIR, "pavlon"))

import harness  # noqa: E402
import test_clipboard  # noqa: E402

TARGET = "image/png"


def reset_peak(pid):
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")


def timed(fn, runs=3):
    best = None
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        best = min(best or 1e9, time.perf_counter() - t)
    return best


def xclip_read(s, path):
    with open(path, "wb") as out:
        subprocess.run(["xclip", "-selection", "clipboard", "-t", TARGET, "-o"], env=s.env, stdout=out, check=True,
                       timeout=120)


def main():
    s = harness.Session(tray=False, wm=False)
    try:
        payload = os.urandom(MB << 20)
        src = os.path.join(s.root, "payload")
        with open(src, "wb") as f:
            f.write(payload)
        with open(src, "rb") as f:
            s.spawn(["xclip", "-selection", "clipboard", "-t", TARGET, "-i", "-quiet"], stdin=f)
        harness.wait_for(lambda: TARGET in s.clipboard_targets(), 20, "xclip to own the clipboard")
        out = os.path.join(s.root, "out")

        floor = timed(lambda: xclip_read(s, out))
        with open(out, "rb") as f:
            assert f.read() == payload

        d = test_clipboard.Driver(s)
        pid = d.p.pid
        rest = harness.status_kib(pid, "VmRSS")

        read_time = timed(lambda: d.ask("read " + TARGET, timeout=120) == str(len(payload)) or sys.exit("read failed"))

        def capture():
            reset_peak(pid)
            assert d.ask("save big", timeout=120) == "0"
        capture_time = timed(capture)
        capture_peak = harness.status_kib(pid, "VmHWM") - rest

        s.clipboard_set("something else")
        rest = harness.status_kib(pid, "VmRSS")
        reset_peak(pid)
        restore_time = timed(lambda: d.ask("restore big", timeout=120) == "0" or sys.exit("restore failed"))
        serve_time = timed(lambda: xclip_read(s, out))
        restore_peak = harness.status_kib(pid, "VmHWM") - rest
        with open(out, "rb") as f:
            assert f.read() == payload, "restored bytes differ"
        d.quit()

        payload_kib = len(payload) // 1024
        print("payload                 %8d MiB" % MB)
        print("floor: xclip -o > file  %8.3f s" % floor)
        print("read alone (no file)    %8.3f s   %.2fx floor" % (read_time, read_time / floor))
        print("capture (read + file)   %8.3f s   %.2fx floor   peak +%d MiB (%.2fx payload)"
              % (capture_time, capture_time / floor, capture_peak // 1024, capture_peak / payload_kib))
        print("restore (file + own)    %8.3f s" % restore_time)
        print("xclip -o from pavlon    %8.3f s   %.2fx floor" % (serve_time, serve_time / floor))
        print("restore peak                        peak +%d MiB (%.2fx payload)"
              % (restore_peak // 1024, restore_peak / payload_kib))
    finally:
        s.close()


if __name__ == "__main__":
    main()
