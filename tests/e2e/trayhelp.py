"""Finding a program's icon in the tray host, clicking it, reading pixels."""
import os
import re
import subprocess
import threading

from harness import BIN_DIR, wait_for

TRAYDRIVER = os.path.join(BIN_DIR, "pavlon_traydriver")
ICON_BLUE = (0x3B, 0x78, 0xC2)  # the board of the program's icon


def parent_of(s, wid):
    out = s.run(["xwininfo", "-tree", "-id", str(wid)], check=False).stdout.decode()
    m = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
    return int(m.group(1), 16) if m else 0


def wm_class(s, wid):
    return s.run(["xprop", "-id", str(wid), "WM_CLASS"], check=False).stdout.decode()


def embedded_icon(s, pid):
    """The window of process pid that sits inside the tray host, mapped, or None."""
    wins = s.run(["xdotool", "search", "--pid", str(pid)], check=False).stdout.decode().split()
    for w in wins:
        info = s.run(["xwininfo", "-id", w], check=False).stdout.decode()
        if "IsViewable" not in info:
            continue
        p = parent_of(s, w)
        for _ in range(6):
            if not p:
                break
            if '"trayer"' in wm_class(s, p).lower():
                g = s.geometry(w)
                if g and g[2] > 0 and g[3] > 0:
                    return int(w), g
                break
            p = parent_of(s, p)
    return None


def wait_icon(s, pid, timeout=15):
    return wait_for(lambda: embedded_icon(s, pid), timeout, "the icon of %d in the tray" % pid)


def centre(g):
    return g[0] + g[2] // 2, g[1] + g[3] // 2


def pixels(s, name, box):
    """(r, g, b) tuples of a screen region, from a screenshot kept as an artifact."""
    path = s.screenshot(name)
    x, y, w, h = box
    out = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [tuple(out[i:i + 3]) for i in range(0, len(out) - 2, 3)]


def near(c, ref, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(c, ref))


class Driver:
    """pavlon_traydriver: a tray icon commanded on stdin, its events read from stdout."""

    def __init__(self, s):
        self.s = s
        self.p = s.spawn([TRAYDRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.lines = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.wait_line("ready")

    def _read(self):
        for raw in self.p.stdout:
            with self._lock:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def send(self, line):
        self.p.stdin.write((line + "\n").encode("utf-8"))
        self.p.stdin.flush()

    def seen(self, line):
        with self._lock:
            return line in self.lines

    def wait_line(self, line, timeout=10):
        wait_for(lambda: self.seen(line), timeout, "driver line %r (got %r)" % (line, self.lines[-5:]))

    def query(self, what, timeout=5):
        """Sends query-WHAT and returns the answer line without its first word."""
        with self._lock:
            start = len(self.lines)
        self.send("query-" + what)

        def answer():
            with self._lock:
                for line in self.lines[start:]:
                    if line.startswith(what + " "):
                        return line[len(what) + 1:]
            return None
        return wait_for(answer, timeout, "answer to query-" + what)

    def balloon(self):
        """(shown, [title, text]) of Qt's balloon."""
        state = self.query("balloon")
        shown, _, texts = state.partition(" ")
        return shown == "1", texts.split("\t") if texts else []
