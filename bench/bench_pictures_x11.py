#!/usr/bin/env python3
"""Pictures as GTK copies them (Gtk.Clipboard.set_image: PNG, JPEG, TIFF, ICO
and six BMP names, each encoded on request) through the real X clipboard, in
a private Xvfb session: bytes on disk and capture time beside
`xclip -o -t image/png` of the same owner, restore time, and the time to
serve each target again; then a session of screenshots.

    bench/bench_pictures_x11.py [BIN_DIR] [--main BIN_DIR] [--samples N] [--shots N]

BIN_DIR holds pavlon_clipdriver (default build/bin). --main names the bin
folder of another build (say, of main) whose driver is measured beside.
Every time is taken from outside the driver's process (a command written to
its stdin until its answer line), N samples each (default 5), median shown;
peak memory is the driver's VmHWM above its resting VmRSS over the samples.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "e2e")
sys.path.insert(0, E2E)
ap = argparse.ArgumentParser()
ap.add_argument("bin_dir", nargs="?", default=os.path.join(HERE, "..", "build", "bin"))
ap.add_argument("--main", default=None)
ap.add_argument("--samples", type=int, default=5)
ap.add_argument("--shots", type=int, default=100)
ARGS = ap.parse_args()
BIN_DIR = os.path.abspath(ARGS.bin_dir)
os.environ["PAVLON_BIN_DIR"] = BIN_DIR
os.environ.setdefault("PAVLON_BIN", os.path.join(BIN_DIR, "pavlon"))

import harness  # noqa: E402
import test_clipboard  # noqa: E402

PICTURE = os.path.join(E2E, "gtkpicture.py")
PYTHON = test_clipboard.SYSTEM_PYTHON


def reset_peak(pid):
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")


def median_time(fn, n):
    times = []
    for _ in range(n):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def driver(s, bin_dir):
    test_clipboard.DRIVER = os.path.join(bin_dir, "pavlon_clipdriver")
    return test_clipboard.Driver(s)


def owner(s, w, h, seed=1):
    p = s.spawn([PYTHON, PICTURE, str(w), str(h), str(seed)], stdout=subprocess.PIPE)
    assert harness.read_line(p.stdout, 120, "the GTK owner").strip() == b"owned"
    return p


def xclip_out(s, target):
    return subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"], env=s.env, capture_output=True,
                          timeout=300).stdout


def on_disk(folder, name):
    path = os.path.join(folder, name)
    return os.path.getsize(path) + (os.path.getsize(path + ".bmp") if os.path.exists(path + ".bmp") else 0)


def picture(s, w, h, drivers):
    owner(s, w, h)
    targets = [t for t in s.clipboard_targets() if t.startswith(("image/", "application/ico", "text/ico"))]
    answers = {t: xclip_out(s, t) for t in targets}
    answers = {t: a for t, a in answers.items() if a}
    png = answers["image/png"]
    floor = median_time(lambda: xclip_out(s, "image/png"), ARGS.samples)
    print("\n%dx%d picture: PNG %d bytes, %d targets answered, %d bytes in all" % (w, h, len(png), len(answers),
                                                                               sum(map(len, answers.values()))))
    print("  floor: xclip -o -t image/png           %8.3f s" % floor)
    for label, d, command in drivers:
        name = "%s-%dx%d" % (label.replace(" ", "-"), w, h)
        rest = harness.status_kib(d.p.pid, "VmRSS")
        reset_peak(d.p.pid)
        t = median_time(lambda: d.ask("%s %s" % (command, name), timeout=600), ARGS.samples)
        peak = harness.status_kib(d.p.pid, "VmHWM") - rest
        size = on_disk(d.folder, name)
        print("  %-36s %8.3f s  %5.2fx floor   %10d bytes on disk  %6.2fx PNG   peak +%d MiB" % (
            label + " capture", t, t / floor, size, size / len(png), peak // 1024))
    # Restore by each driver (the last restore stays the owner), then every
    # target served again by the first (this build).
    s.clipboard_set("something else")
    for label, d, _ in reversed(drivers):
        name = "%s-%dx%d" % (label.replace(" ", "-"), w, h)
        restore = median_time(lambda: d.ask("restore " + name, timeout=600), ARGS.samples)
        print("  %-36s %8.3f s" % (label + " restore", restore))
    # The first request of a picture kept as its PNG encodes it; later ones
    # (and its other names) are served from that.
    for t in sorted(answers):
        data = []
        first = median_time(lambda: data.append(xclip_out(s, t)), 1)
        served = median_time(lambda: data.append(xclip_out(s, t)), ARGS.samples)
        same = "byte for byte" if data[-1] == answers[t] else "%d bytes, re-encoded" % len(data[-1])
        print("    serve %-28s first %6.3f s, then %6.3f s  (%s)" % (t, first, served, same))


def session(s, d, shots):
    total = pngs = 0
    t = time.perf_counter()
    for seed in range(1, shots + 1):
        p = owner(s, 1920, 1080, seed)
        pngs += len(xclip_out(s, "image/png"))
        info = json.loads(d.ask("readcapture shot-%d" % seed, timeout=120))
        assert (info["rc"], info["type"]) == (0, 1), info
        total += on_disk(d.folder, "shot-%d" % seed)
        p.kill()
    print("\n%d screenshots (another seed each): %d bytes on disk, %.2fx their mean PNG x %d (%.1f s)" % (
        shots, total, total / (pngs / shots) / shots, shots, time.perf_counter() - t))


def main():
    s = harness.Session(tray=False, wm=False)
    try:
        drivers = [("this build", driver(s, BIN_DIR), "readcapture"), ("this build, sync", driver(s, BIN_DIR), "capture")]
        if ARGS.main:
            drivers.append(("--main build", driver(s, os.path.abspath(ARGS.main)), "capture"))
        for w, h in [(1920, 1080), (4000, 4000)]:
            picture(s, w, h, drivers)
        if ARGS.shots:
            session(s, drivers[0][1], ARGS.shots)
        for _, d, _ in drivers:
            d.quit()
    finally:
        s.close()


if __name__ == "__main__":
    main()
