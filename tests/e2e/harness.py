"""Private X sessions for the end-to-end tests.

Each Session starts its own Xvfb display, a window manager (openbox), a tray
host (trayer) and isolated HOME and XDG folders, runs the real programs in it,
and stops everything it started by process id.  Waits are on conditions with
a deadline, never on sleeps alone.
"""
import collections
import os
import select
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from pavlondata import read_clips

BIN = os.environ.get("PAVLON_BIN", "")
BIN_DIR = os.environ.get("PAVLON_BIN_DIR", os.path.dirname(BIN))
TARGETAPP = os.path.join(BIN_DIR, "pavlon_targetapp")
ARTIFACTS = os.environ.get("PAVLON_E2E_ARTIFACTS", os.path.join(BIN_DIR, "..", "e2e-artifacts"))

# Variables of the desktop the tests were started from that would reach into
# it from the private session: its session manager, its desktop's theme and
# input method, a debug viewer of its own.
OUTSIDE_VARIABLES = ("XDG_", "DBUS_", "QT_", "GTK_", "WAYLAND_", "DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
                     "DESKTOP_SESSION", "KDE_", "GNOME_", "XMODIFIERS", "PAVLON_")


Geometry = collections.namedtuple("Geometry", "x y width height")


class Timeout(AssertionError):
    pass


def status_kib(pid, field="VmRSS"):
    """A KiB figure of /proc/PID/status (VmRSS, VmHWM ...); 0 when absent."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def wait_for(condition, timeout=10.0, what="condition", interval=0.02):
    """Polls condition() until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def read_line(stream, timeout=10.0, what="a line"):
    """The next line of a child's output pipe, read with a deadline: a child
    that hangs before it writes fails the wait instead of blocking it."""
    fd = stream.fileno()
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            raise Timeout("timed out after %.1f s waiting for %s (got %r)" % (timeout, what, line))
        if not select.select([fd], [], [], left)[0]:
            continue
        byte = os.read(fd, 1)  # one at a time: nothing beyond the line is taken from the pipe
        if not byte:
            break
        line += byte
    return line


def copy_for_other_users(test, path):
    """A copy of the program at path that any user can run, removed after
    test: a clone may sit in a folder only its owner can enter (a mktemp -d,
    a home folder closed to others)."""
    folder = tempfile.mkdtemp(prefix="pavlon-shared-")
    test.addCleanup(shutil.rmtree, folder, True)
    os.chmod(folder, 0o755)
    copy = os.path.join(folder, os.path.basename(path))
    shutil.copy2(path, copy)
    os.chmod(copy, 0o755)
    return copy


def read_text(path):
    """A text file's whole content (a target's mirror file, for one)."""
    with open(path, encoding="utf-8") as f:
        return f.read()


class Session:
    def __init__(self, tray=True, wm=True, screen="1280x1024x24", bus=False, openbox_rc=None):
        self.root = tempfile.mkdtemp(prefix="pavlon-e2e-")
        self.openbox_rc = openbox_rc  # rc.xml text for openbox, read as it starts
        self.procs = []
        self.env = self._isolated_env()
        try:
            if bus:
                self.start_bus()
            self._start_x(screen)
            if wm:
                self._start_wm()
            if tray:
                self.start_tray()
        except Exception:
            self.close()
            raise

    # --- set-up -----------------------------------------------------------
    def _isolated_env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(OUTSIDE_VARIABLES)}
        dirs = {"HOME": "home", "XDG_DATA_HOME": "data", "XDG_CONFIG_HOME": "config",
                "XDG_CACHE_HOME": "cache", "XDG_RUNTIME_DIR": "run"}
        for var, name in dirs.items():
            path = os.path.join(self.root, name)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[var] = path
        env.update({
            "NO_AT_BRIDGE": "1",            # keep the accessibility bus out
            "QT_QPA_PLATFORM": "xcb",
            "QT_ACCESSIBILITY": "0",
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.root, "no-bus"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        return env

    def _start_x(self, screen):
        r, w = os.pipe()
        p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen,
                              "-nolisten", "tcp", "-noreset"],
                             pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=self.env)
        os.close(w)
        self.procs.append(p)
        data = b""
        deadline = time.monotonic() + 15
        try:
            # Xvfb writes its display number once it takes connections.
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or p.poll() is not None:
                    raise Timeout("Xvfb did not start")
                if not select.select([r], [], [], min(left, 0.5))[0]:
                    continue
                chunk = os.read(r, 16)
                if not chunk:
                    raise Timeout("Xvfb ended before it named its display")
                data += chunk
        finally:
            os.close(r)
        self.display = ":" + data.decode().strip()
        self.env["DISPLAY"] = self.display

    def start_bus(self, config=None):
        """A session D-Bus of this session's own (the outer one is never
        reached); config: a dbus-daemon configuration file instead of the
        standard session one."""
        address = "unix:path=" + os.path.join(self.root, "bus")
        r, w = os.pipe()
        argv = ["dbus-daemon", "--nofork", "--nopidfile", "--print-address=%d" % w]
        argv += ["--config-file=" + config] if config else ["--session", "--address=" + address]
        p = subprocess.Popen(argv, pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=self.env)
        os.close(w)
        self.procs.append(p)
        with os.fdopen(r, "rb", buffering=0) as out:
            line = read_line(out, 15, "the session bus's address")
        if not line.strip():
            raise Timeout("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = line.decode().strip()
        return self.env["DBUS_SESSION_BUS_ADDRESS"]

    def _start_wm(self):
        if self.openbox_rc:
            folder = os.path.join(self.env["XDG_CONFIG_HOME"], "openbox")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "rc.xml"), "w") as f:
                f.write(self.openbox_rc)
        ready = os.path.join(self.root, "wm-ready")
        self.spawn(["openbox", "--startup", "touch " + ready])
        wait_for(lambda: os.path.exists(ready), 15, "openbox")

    def start_tray(self):
        self.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                    "--width", "120", "--height", "24", "--transparent", "false"])
        wait_for(lambda: self.tray_owner(), 15, "the tray host")

    # --- programs ---------------------------------------------------------
    # Programs never read the test runner's stdin: there may be none (CI), or
    # a terminal that they must not take.
    def spawn(self, argv, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        p = subprocess.Popen(argv, env=kw.pop("env", self.env), **kw)
        self.procs.append(p)
        return p

    def run(self, argv, timeout=20, check=True, input=None):
        stdin = {} if input is not None else {"stdin": subprocess.DEVNULL}
        return subprocess.run(argv, env=self.env, timeout=timeout, check=check,
                              capture_output=True, input=input, **stdin)

    def start_pavlon(self, *args, log=True, binary=None, env=None):
        argv = [binary or BIN] + list(args)
        env = env or self.env
        if not log:
            return self.spawn(argv, env=env)
        with open(os.path.join(self.root, "pavlon-%d.log" % len(self.procs)), "wb") as stderr:
            return self.spawn(argv, stderr=stderr, env=env)

    def wait_ready(self, p, timeout=15):
        """Waits until pavlon's start-up is complete: its (hidden) main window,
        titled by the localisation, exists only once the clips are loaded."""
        def ready():
            if p.poll() is not None:
                raise AssertionError("pavlon ended early (%s):\n%s" % (p.returncode, self.pavlon_log()))
            r = self.run(["xdotool", "search", "--pid", str(p.pid), "--name", "^Pavlon .* Beta$"], check=False)
            return r.stdout.strip() != b""
        wait_for(ready, timeout, "pavlon to finish starting")
        return p

    def start_target(self, title="pavlon-target", text="", select=True, out=None):
        argv = [TARGETAPP, "--title", title, "--text", text]
        if select:
            argv.append("--select")
        if out:
            argv += ["--out", out]
        p = self.spawn(argv)
        wid = self.wait_window(title)
        self.focus(wid)
        if out:
            wait_for(lambda: os.path.exists(out), 10, "the target's mirror file")
        return p, wid

    def pavlon_log(self):
        logs = []
        for name in sorted(os.listdir(self.root)):
            if name.startswith("pavlon-") and name.endswith(".log"):
                with open(os.path.join(self.root, name), "rb") as f:
                    logs.append(f.read().decode("utf-8", "replace"))
        return "\n".join(logs)

    # --- X helpers --------------------------------------------------------
    def xdotool(self, *args, check=True):
        r = self.run(["xdotool"] + [str(a) for a in args], check=check)
        return r.stdout.decode().strip()

    def windows(self, name, visible=True):
        argv = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", name]
        r = self.run(argv, check=False)
        return [w for w in r.stdout.decode().split() if w]

    def wait_window(self, name, timeout=15, visible=True):
        return wait_for(lambda: (self.windows(name, visible) or [None])[0], timeout, "window %r" % name)

    def visible_windows(self, pid):
        """The ids of the mapped windows of process pid (menus and boxes too)."""
        out = self.xdotool("search", "--onlyvisible", "--pid", pid, check=False)
        return {int(w) for w in out.split()}

    def geometry(self, wid):
        """A window's Geometry on the screen, or None once it is gone."""
        out = self.xdotool("getwindowgeometry", "--shell", wid, check=False)
        d = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if not {"X", "Y", "WIDTH", "HEIGHT"} <= d.keys():
            return None
        return Geometry(int(d["X"]), int(d["Y"]), int(d["WIDTH"]), int(d["HEIGHT"]))

    def click(self, wid, x, y, button=1):
        """A click at (x, y) inside window wid."""
        self.xdotool("mousemove", "--window", wid, x, y, "click", button)

    def menu_command(self, pid, opener, item):
        """Opens a menu of process pid with the key opener (alt+f), waits until
        it is on the screen, then picks item by its key."""
        before = self.visible_windows(pid)
        self.key(opener)
        wait_for(lambda: self.visible_windows(pid) - before, 5, "the menu of %s" % opener)
        self.key(item)

    def focus(self, wid):
        self.xdotool("windowactivate", "--sync", wid, check=False)
        self.xdotool("windowfocus", "--sync", wid)
        wait_for(lambda: self.xdotool("getwindowfocus", check=False) == str(wid), 5, "focus on %s" % wid)

    def key(self, *combos, delay=30):
        self.xdotool("key", "--clearmodifiers", "--delay", delay, *combos)

    def tray_owner(self):
        r = self.run(["xdotool", "search", "--classname", "trayer"], check=False)
        return r.stdout.strip() != b""

    def clipboard_get(self, target="UTF8_STRING", timeout=5):
        r = subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"],
                           env=self.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        return r.stdout if r.returncode == 0 else None

    def clipboard_targets(self):
        out = self.clipboard_get("TARGETS")
        return out.decode().split() if out else []

    def clipboard_set(self, data, target="UTF8_STRING", counted=False):
        """Owns the clipboard with xclip (which stays as its owner). counted:
        xclip tells each request it has served (wait_served)."""
        if isinstance(data, str):
            data = data.encode()
        # xclip -verbose tells on its standard error, which is not buffered.
        p = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", target, "-i", "-verbose" if counted else "-quiet"],
                             env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE if counted else subprocess.DEVNULL)
        p.stdin.write(data)
        p.stdin.close()
        p.served = 0
        self.procs.append(p)
        wait_for(lambda: self.clipboard_get(target) == data, 10, "xclip to own the clipboard")
        if counted:
            self.wait_served(p, 1)  # the look above
        return p

    def wait_served(self, owner, count, timeout=10):
        """Waits until the xclip of clipboard_set(counted=True) has served
        count requests in all."""
        deadline = time.monotonic() + timeout
        while owner.served < count:
            line = read_line(owner.stderr, max(0.1, deadline - time.monotonic()), "xclip's request %d" % (count + 1))
            if b"selection request number" in line:
                owner.served = int(line.split()[-1]) - 1

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.abspath(os.path.join(ARTIFACTS, name))
        self.run(["import", "-window", "root", path])
        return path

    # --- data -------------------------------------------------------------
    @property
    def data_folder(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "pavlon")

    def data_file(self, name):
        return os.path.join(self.data_folder, name)

    def mode(self, path):
        return stat.S_IMODE(os.stat(path).st_mode)

    # --- teardown ---------------------------------------------------------
    def stop(self, p, sig=signal.SIGTERM, timeout=10):
        if p.poll() is None:
            p.send_signal(sig)
            try:
                p.wait(timeout)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait(5)
        return p.returncode

    def close(self):
        for p in reversed(self.procs):
            try:
                self.stop(p, timeout=5)
            except Exception:
                pass
        if os.environ.get("PAVLON_E2E_KEEP"):
            print("kept", self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)


class SessionTest(unittest.TestCase):
    """A test case with a fresh Session per test."""
    tray = True
    wm = True
    bus = False  # a private session D-Bus
    openbox_rc = None  # openbox's rc.xml for the session

    def setUp(self):
        if not BIN or not os.path.exists(BIN):
            self.fail("PAVLON_BIN does not name the pavlon executable")
        self.s = Session(tray=self.tray, wm=self.wm, bus=self.bus, openbox_rc=self.openbox_rc)
        self.addCleanup(self.s.close)

    def clips(self):
        """The clips stored in the session's clipdata.xml."""
        return read_clips(self.s.data_folder)

    def wait_clips(self, n, timeout=10):
        return wait_for(lambda: (lambda c: c if len(c) == n else None)(self.clips()), timeout,
                        "%d clips in clipdata.xml" % n)
