#!/usr/bin/python3
"""Keeping every copy, measured from outside in a private X session.

    /usr/bin/python3 bench/history.py [--runs N] [--idle SECONDS]

With [History] Enabled=1, reports medians of
  - a copy (Ctrl+C) in a GTK entry (zenity) -> the clip durable in
    clipdata.xml, timed from the moment an outside X client hears of the
    clipboard owner change (XFixes) to the save of clipdata.xml;
  - the same for the Copy shortcut (Ctrl+Shift+C) in the same entry;
and, over an idle period, the CPU time pavlon used and the times its threads
were woken (voluntary and involuntary context switches of every thread,
/proc/PID/task/*/status). Needs a build (PAVLON_BIN or build/bin) and
python3-xlib.
"""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
os.environ.setdefault("PAVLON_BIN", os.path.join(root, "build", "bin", "pavlon"))
os.environ.setdefault("PAVLON_BIN_DIR", os.path.join(root, "build", "bin"))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))

from harness import Session, wait_for  # noqa: E402
from Xlib import display  # noqa: E402
from Xlib.ext import xfixes  # noqa: E402


class OwnerWatch:
    """An X client of its own that notes when each CLIPBOARD owner change reaches it."""

    def __init__(self, env):
        self.d = display.Display(env["DISPLAY"])
        self.d.xfixes_query_version()
        clipboard = self.d.intern_atom("CLIPBOARD")
        self.window = self.d.screen().root.create_window(0, 0, 1, 1, 0, self.d.screen().root_depth)
        self.d.xfixes_select_selection_input(self.window, clipboard, xfixes.XFixesSetSelectionOwnerNotifyMask)
        self.d.flush()
        self.times = []
        self.lock = threading.Lock()
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        try:
            while True:
                self.d.next_event()
                with self.lock:
                    self.times.append(time.perf_counter())
        except Exception:
            pass  # the session ended

    def count(self):
        with self.lock:
            return len(self.times)

    def time_of(self, index):
        with self.lock:
            return self.times[index] if index < len(self.times) else None


def stat_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def wakeups(pid):
    """Context switches of each thread, by thread id."""
    out = {}
    for task in os.listdir("/proc/%d/task" % pid):
        total = 0
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            continue
        out[task] = total
    return out


def woken_between(before, after):
    """Wakeups of the threads alive at both ends, and how many came or went
    (a thread pool lets an idle worker go after 30 s)."""
    common = before.keys() & after.keys()
    return sum(after[t] - before[t] for t in common), len(after.keys() - before.keys()), len(before.keys() - after.keys())


def road(s, watch, combo, runs, label):
    store = s.data_file("clipdata.xml")
    times = []
    for i in range(runs):
        text = "%s %d %s" % (label, i, "x" * (i % 7))
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], env=s.env, check=True)
        subprocess.run(["xdotool", "type", "--delay", "0", text], env=s.env, check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], env=s.env, check=True)
        before = os.stat(store).st_mtime_ns if os.path.exists(store) else 0
        seen = watch.count()
        subprocess.run(["xdotool", "key", "--clearmodifiers", combo], env=s.env, check=True)
        wait_for(lambda: os.path.exists(store) and os.stat(store).st_mtime_ns != before, 10, "the save", 0.0005)
        saved = time.perf_counter()
        changed = wait_for(lambda: watch.time_of(seen), 5, "the owner change")
        times.append((saved - changed) * 1000)
        time.sleep(0.1)
    return times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--idle", type=float, default=60)
    ap.add_argument("--settle", type=float, default=35)
    ap.add_argument("--history", type=int, default=1, help="0: the same with history off, for comparison")
    args = ap.parse_args()
    s = Session()
    try:
        os.makedirs(s.data_folder, mode=0o700, exist_ok=True)
        with open(s.data_file("config.ini"), "w") as f:
            f.write("[History]\r\nEnabled=%d\r\n" % args.history)
        p = s.wait_ready(s.start_pavlon())
        watch = OwnerWatch(s.env)
        s.spawn(["zenity", "--entry", "--title", "bench-history", "--text", "entry"])
        wid = s.wait_window("bench-history", timeout=30)
        s.focus(wid)
        history = road(s, watch, "ctrl+c", args.runs, "history") if args.history else []
        shortcut = road(s, watch, "ctrl+shift+c", args.runs, "shortcut")
        # What the copies left winds down first: balloons (10 s) and idle
        # worker threads (Qt lets them go after 30 s).
        time.sleep(args.settle)
        ticks0, woken0, t0 = stat_ticks(p.pid), wakeups(p.pid), time.perf_counter()
        time.sleep(args.idle)
        ticks1, woken1, t1 = stat_ticks(p.pid), wakeups(p.pid), time.perf_counter()
    finally:
        s.close()
    for name, t in (("Ctrl+C in a GTK entry -> history clip durable:", history),
                    ("Copy shortcut in the same entry -> clip durable:", shortcut)):
        if t:
            print("%s p50 %.1f ms (min %.1f, max %.1f, n=%d)" % (name, statistics.median(t), min(t), max(t), len(t)))
    hz = os.sysconf("SC_CLK_TCK")
    woken, came, went = woken_between(woken0, woken1)
    print(("idle %.0f s with history " + ("on" if args.history else "off") + ": CPU %.2f s, %d wakeups of the threads"
           " alive throughout (%d threads started, %d ended)") % (t1 - t0, (ticks1 - ticks0) / hz, woken, came, went))


if __name__ == "__main__":
    main()
