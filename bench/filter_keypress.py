#!/usr/bin/env python3
"""A key press in the filter line, measured from outside the process: from the
synthetic key press (XTest) to the X server's report that the grid area of the
main window was drawn again (XDamage), in a private X session.

    python3 bench/filter_keypress.py [--clips 10000] [--rounds 10]

Each round types "b", "a", "n", then three Backspaces (the first key hides
most rows, the last shows all again). Reports the median, 90th percentile and
worst per key kind. Needs a build (PAVLON_BIN or build/bin) and libXdamage.
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
os.environ.setdefault("PAVLON_BIN", os.path.join(root, "build", "bin", "pavlon"))
os.environ.setdefault("PAVLON_BIN_DIR", os.path.join(root, "build", "bin"))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))

from harness import Session, wait_for  # noqa: E402
from pavlondata import write_store  # noqa: E402

WORDS = ["the", "meeting", "banana", "report", "split", "config", "https://example.org/a?b=c", "int main()",
         "안녕하세요", "회의록", "주소", "Привет", "données", "merge", "branch", "invoice", "TODO", "release"]


def texts(n):
    import random
    rnd = random.Random(16)
    out = []
    for _ in range(n):
        length = 10 + rnd.randrange(190)
        t = ""
        while len(t) < length:
            t += (" " if t else "") + rnd.choice(WORDS)
        out.append(t[:length])
    return out


class XEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class DamageNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("ax", ctypes.c_short), ("ay", ctypes.c_short), ("aw", ctypes.c_ushort), ("ah", ctypes.c_ushort),
                ("gx", ctypes.c_short), ("gy", ctypes.c_short), ("gw", ctypes.c_ushort), ("gh", ctypes.c_ushort)]


class X:
    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xt = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.xd = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        for f in ("XFlush", "XSync", "XPending", "XNextEvent", "XKeysymToKeycode", "XStringToKeysym"):
            getattr(self.x, f).argtypes = None
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xt.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xd.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        self.xd.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.xd.XDamageCreate.restype = ctypes.c_ulong
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open " + display)
        ev, err = ctypes.c_int(), ctypes.c_int()
        if not self.xd.XDamageQueryExtension(self.dpy, ctypes.byref(ev), ctypes.byref(err)):
            raise RuntimeError("no DAMAGE extension")
        self.damage_event = ev.value  # XDamageNotify = event base + 0
        self.fd = self.x.XConnectionNumber(self.dpy)

    def watch(self, window):
        self.xd.XDamageCreate(self.dpy, window, 0)  # XDamageReportRawRectangles
        self.x.XSync(self.dpy, 0)

    def keycode(self, name):
        return self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode()))

    def key(self, code):
        self.xt.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xt.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x.XFlush(self.dpy)

    def damages(self, seconds):
        """(time, y, height) of every damage rectangle reported within seconds."""
        out = []
        end = time.perf_counter() + seconds
        buffer = ctypes.create_string_buffer(ctypes.sizeof(XEvent))  # any event fits
        ev = DamageNotify.from_buffer(buffer)
        while True:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, buffer)
                if ev.type == self.damage_event:
                    out.append((time.perf_counter(), ev.ay, ev.ah))
            left = end - time.perf_counter()
            if left <= 0:
                return out
            select.select([self.fd], [], [], left)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--clips", type=int, default=10000)
    ap.add_argument("--rounds", type=int, default=10)
    args = ap.parse_args()
    s = Session()
    try:
        write_store(s.data_folder, [{"name": "%032X%d" % (i, i), "text": t} for i, t in enumerate(texts(args.clips))])
        s.wait_ready(s.start_pavlon(), timeout=60)
        s.key("ctrl+shift+v")
        wid = int(s.wait_window("^Pavlon .* Beta$"))
        wait_for(lambda: s.xdotool("getwindowfocus", check=False) == str(wid), 5, "the main window's focus")
        x = X(s.display)
        x.watch(wid)
        # The grid's rows lie below the menu bar, the filter line and the
        # header: damage reaching this far down is the grid's (the line's
        # cursor blinks above it).
        rows_top = 70
        x.damages(0.5)
        keys = [("b", "first key"), ("a", "narrowing"), ("n", "narrowing"),
                ("BackSpace", "widening"), ("BackSpace", "widening"), ("BackSpace", "clearing")]
        results = {}
        for _ in range(args.rounds):
            for name, kind in keys:
                t0 = time.perf_counter()
                x.key(x.keycode(name))
                got = x.damages(0.35)
                if os.environ.get("BENCH_DEBUG"):
                    print(name, [(round((t - t0) * 1000, 1), y, h) for t, y, h in got])
                grid = [t for t, y, h in got if y + h > rows_top]
                if grid:
                    results.setdefault(kind, []).append((max(grid) - t0) * 1000)
        print("%d clips, %d rounds; key press (XTest) -> last grid damage (XDamage), ms" % (args.clips, args.rounds))
        every = []
        for kind in ("first key", "narrowing", "widening", "clearing"):
            v = sorted(results.get(kind, []))
            every += v
            if v:
                print("  %-10s n=%-3d median %6.1f  p90 %6.1f  max %6.1f" %
                      (kind, len(v), statistics.median(v), v[int(len(v) * 0.9) - 1 if len(v) > 1 else 0], v[-1]))
        every.sort()
        if every:
            print("  %-10s n=%-3d median %6.1f  p90 %6.1f  max %6.1f" %
                  ("all", len(every), statistics.median(every), every[int(len(every) * 0.9) - 1], every[-1]))
    finally:
        s.close()


if __name__ == "__main__":
    main()
