"""Private Wayland sessions for the end-to-end tests: a headless sway (no X
server at all), isolated HOME and XDG folders, the real pavlon on Qt's
wayland platform, Wayland GTK entries and a persistent virtual keyboard of
the tests' own.

sway refuses to run as root, so it runs as an unprivileged user in a runtime
folder of its own; root clients reach its sockets by absolute path.
"""
import glob
import json
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from harness import BIN, BIN_DIR, OUTSIDE_VARIABLES, Session, read_line, wait_for

KEYDRIVER = os.path.join(BIN_DIR, "pavlon_wlkeydriver")
SYSTEM_PYTHON = "/usr/bin/python3"  # the one with GTK's introspection

GTK_ENTRY = r"""
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, GLib
GLib.set_prgname("pavlon-entry")
out = sys.argv[2]
w = Gtk.Window(title=sys.argv[3])
e = Gtk.Entry()
e.set_text(sys.argv[1])
w.add(e)
w.show_all()
def mirror(*_):
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(e.get_text())
    import os; os.replace(tmp, out)
e.connect("changed", mirror)
def focused(*_):
    e.grab_focus()  # selects the whole text
    mirror()
    open(out + ".focus", "w").close()
    return False
w.connect("focus-in-event", lambda *a: GLib.idle_add(focused))
w.connect("destroy", Gtk.main_quit)
Gtk.main()
"""


def missing_tools():
    need = ["sway", "setpriv", SYSTEM_PYTHON, "wl-paste"]
    missing = [t for t in need if not shutil.which(t)]
    if not os.path.exists(KEYDRIVER):
        missing.append(KEYDRIVER)
    return missing


class WaylandSession(Session):
    """Starts its own compositor instead of an X server; spawning, the data
    folder and the teardown are an X session's."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="pavlon-wl-")
        os.chmod(self.root, 0o755)  # sway's user must reach its own folder below
        self.procs = []
        self.entries = 0
        try:
            self._start_sway()
            self.env = self._client_env()
        except Exception:
            self.close()
            raise

    def _start_sway(self):
        nobody = pwd.getpwnam("nobody")
        self.sway_run = os.path.join(self.root, "sway")
        os.makedirs(self.sway_run, mode=0o700)
        os.chown(self.sway_run, nobody.pw_uid, nobody.pw_gid)
        config = os.path.join(self.root, "sway.config")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1280x800\n"
                    "default_border none\n"
                    "focus_on_window_activation focus\n")
        os.chmod(config, 0o644)
        self.sway_log = os.path.join(self.root, "sway.log")
        env = {"PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": self.sway_run, "HOME": self.sway_run,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
               "WLR_HEADLESS_OUTPUTS": "1"}
        with open(self.sway_log, "wb") as log:
            # -V: sway logs each command it handles, which tells when pavlon's bindings exist.
            p = subprocess.Popen(["setpriv", "--reuid", str(nobody.pw_uid), "--regid", str(nobody.pw_gid),
                                  "--clear-groups", "sway", "-V", "-c", config],
                                 env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.procs.append(p)

        def sockets():
            if p.poll() is not None:
                raise AssertionError("sway ended early:\n" + self.log_text())
            ipc = glob.glob(os.path.join(self.sway_run, "sway-ipc.*.sock"))
            wl = [w for w in glob.glob(os.path.join(self.sway_run, "wayland-*")) if not w.endswith(".lock")]
            return (ipc[0], wl[0]) if ipc and wl else None
        self.swaysock, self.wayland_display = wait_for(sockets, 15, "sway's sockets")

    def _private_env(self):
        """The outside environment without the session's variables, with a
        home and XDG folders of the test's own."""
        env = {k: v for k, v in os.environ.items() if not k.startswith(OUTSIDE_VARIABLES)}
        for var, name in {"HOME": "home", "XDG_DATA_HOME": "data", "XDG_CONFIG_HOME": "config",
                          "XDG_CACHE_HOME": "cache", "XDG_RUNTIME_DIR": "run"}.items():
            path = os.path.join(self.root, name)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[var] = path
        return env

    def _client_env(self):
        env = self._private_env()
        env.update({
            "WAYLAND_DISPLAY": self.wayland_display,
            "SWAYSOCK": self.swaysock,
            "XDG_SESSION_TYPE": "wayland",
            "QT_QPA_PLATFORM": "wayland",
            "GDK_BACKEND": "wayland",
            "NO_AT_BRIDGE": "1",
            "QT_ACCESSIBILITY": "0",
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.root, "no-bus"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        return env

    def log_text(self):
        try:
            with open(self.sway_log, "rb") as f:
                return f.read().decode("utf-8", "replace")[-4000:]
        except OSError:
            return ""

    # --- programs -----------------------------------------------------------
    def start_pavlon(self, env=None):
        log = open(os.path.join(self.root, "pavlon-%d.log" % len(self.procs)), "wb")
        p = self.spawn([BIN], stderr=log, env=env or self.env)
        log.close()
        return p

    def pavlon_log(self):
        text = []
        for name in sorted(os.listdir(self.root)):
            if name.startswith("pavlon-") and name.endswith(".log"):
                with open(os.path.join(self.root, name), "rb") as f:
                    text.append(f.read().decode("utf-8", "replace"))
        return "\n".join(text)

    def bound(self, hotkey_id):
        """True once sway has handled pavlon's binding of hotkey_id."""
        return ("nop pavlon-hotkey %d'" % hotkey_id) in self.log_text_all()

    def log_text_all(self):
        with open(self.sway_log, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_ready(self, p, hotkey_ids=(200001, 200002, 200003)):
        def ready():
            if p.poll() is not None:
                raise AssertionError("pavlon ended early (%s):\n%s" % (p.returncode, self.pavlon_log()))
            return all(self.bound(i) for i in hotkey_ids)
        wait_for(ready, 15, "pavlon's sway bindings")

    def start_entry(self, text=""):
        """A Wayland GTK entry holding text, focused with its text selected.
        Returns (process, path of the file that mirrors its text)."""
        self.entries += 1
        out = os.path.join(self.root, "entry-%d.txt" % self.entries)
        p = self.spawn([SYSTEM_PYTHON, "-c", GTK_ENTRY, text, out, "entry-%d" % self.entries])
        wait_for(lambda: os.path.exists(out + ".focus"), 15, "the GTK entry to take the focus")
        return p, out

    def start_keyboard(self):
        p = self.spawn([KEYDRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = read_line(p.stdout, 10, "the virtual keyboard")
        if line.strip() != b"ready":
            raise AssertionError("virtual keyboard did not start: %r" % line)
        self.keyboard = p
        return p

    def tap(self, *virtual_keys):
        """Presses the virtual keys in order and releases them in reverse."""
        self.keyboard.stdin.write(("tap " + ",".join("0x%x" % k for k in virtual_keys) + "\n").encode())
        self.keyboard.stdin.flush()
        assert read_line(self.keyboard.stdout, 10, "the keyboard's ok").strip() == b"ok"

    def type(self, text):
        self.keyboard.stdin.write(("type " + text + "\n").encode())
        self.keyboard.stdin.flush()
        assert read_line(self.keyboard.stdout, 10, "the keyboard's ok").strip() == b"ok"

    def paste_types(self):
        r = subprocess.run(["wl-paste", "--list-types"], env=self.env, capture_output=True, timeout=5,
                           stdin=subprocess.DEVNULL)
        return r.stdout.decode().split() if r.returncode == 0 else []

    def paste(self, mime):
        r = subprocess.run(["wl-paste", "--no-newline", "--type", mime], env=self.env, capture_output=True,
                           timeout=5, stdin=subprocess.DEVNULL)
        return r.stdout if r.returncode == 0 else None

    def window_titles(self):
        """The titles of the windows sway shows."""
        r = subprocess.run(["swaymsg", "-s", self.swaysock, "-t", "get_tree"], capture_output=True, timeout=5,
                           stdin=subprocess.DEVNULL)
        titles = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("name"):
                titles.append(node["name"])
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        if r.returncode == 0:
            walk(json.loads(r.stdout))
        return titles


class WaylandTest(unittest.TestCase):
    def setUp(self):
        if not BIN or not os.path.exists(BIN):
            self.fail("PAVLON_BIN does not name the pavlon executable")
        if os.geteuid() != 0:
            self.skipTest("the headless compositor is started as another user, which needs root")
        missing = missing_tools()
        if missing:
            self.fail("missing for the Wayland tests: " + ", ".join(missing))
        self.s = WaylandSession()
        self.addCleanup(self.s.close)
