"""Private KDE Plasma sessions for the end-to-end tests: kwin_wayland
--virtual (no X server) on a session bus of its own, which also carries
KGlobalAccel, with the Wayland session's folders, entries and keyboard.

KWin's binary has a file capability that a root-less session cannot keep,
so it runs from a copy without it. It lets only programs whose desktop file
asks for it use its fake input: pavlon's is the packaged desktop file with
Exec naming the binary under test, the key driver's one of the tests'.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import BIN, wait_for
from waylandharness import GTK_ENTRY, KEYDRIVER, SYSTEM_PYTHON, WaylandSession

KWIN = shutil.which("kwin_wayland")
DESKTOP_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                            "org.example.Pavlon.desktop")
COMPONENT_PATH = "/component/org_example_Pavlon"

# A Wayland GTK entry that ignores Ctrl+C and Ctrl+V (it still copies on
# Ctrl+Insert and pastes on Shift+Insert): only keys chosen for its program
# reach its clipboard. As a "terminal" it copies and pastes on Ctrl+Shift+C
# and Ctrl+Shift+V, as Konsole does.
STRICT_ENTRY = GTK_ENTRY.replace("w.show_all()", """
from gi.repository import Gdk
terminal = len(sys.argv) > 4 and sys.argv[4] == "terminal"
def own_keys_only(widget, event):
    ctrl = event.state & Gdk.ModifierType.CONTROL_MASK
    shift = event.state & Gdk.ModifierType.SHIFT_MASK
    key = Gdk.keyval_to_lower(event.keyval)
    if terminal and ctrl and shift and key == Gdk.KEY_c:
        e.copy_clipboard()
        return True
    if terminal and ctrl and shift and key == Gdk.KEY_v:
        e.paste_clipboard()
        return True
    return bool(ctrl) and key in (Gdk.KEY_c, Gdk.KEY_v, Gdk.KEY_x)
e.connect("key-press-event", own_keys_only)
w.show_all()""")


def missing_tools():
    need = [KWIN or "kwin_wayland", "dbus-daemon", "gdbus", "setpriv", SYSTEM_PYTHON, "wl-paste"]
    missing = [t for t in need if not shutil.which(t)]
    if not os.path.exists(KEYDRIVER):
        missing.append(KEYDRIVER)
    return missing


def desktop_entry(template, exe):
    """The desktop file with Exec and TryExec naming exe."""
    lines = []
    for line in template.splitlines():
        if line.startswith(("Exec=", "TryExec=")):
            line = line.split("=", 1)[0] + "=" + exe
        lines.append(line)
    return "\n".join(lines) + "\n"


class KWinSession(WaylandSession):
    def __init__(self, layout=None):
        """layout: (layout, variant) of KWin's keymap instead of the US one."""
        self.root = tempfile.mkdtemp(prefix="pavlon-kwin-")
        self.procs = []
        self.entries = 0
        try:
            self.env = self._client_env()
            if layout:
                with open(os.path.join(self.env["XDG_CONFIG_HOME"], "kxkbrc"), "w") as f:
                    f.write("[Layout]\nLayoutList=%s\nVariantList=%s\nUse=true\n" % layout)
            self.start_bus()
            self._start_kwin()
        except Exception:
            self.close()
            raise

    def _client_env(self):
        env = self._private_env()
        # The desktop files KWin reads the fake input permission from.
        share = os.path.join(self.root, "share")
        apps = os.path.join(share, "applications")
        os.makedirs(apps)
        with open(DESKTOP_FILE, encoding="utf-8") as f:
            template = f.read()
        with open(os.path.join(apps, "org.example.Pavlon.desktop"), "w", encoding="utf-8") as f:
            f.write(desktop_entry(template, os.path.realpath(BIN)))
        with open(os.path.join(apps, "pavlon-test-keyboard.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test keyboard\nNoDisplay=true\n"
                    "Exec=%s\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n" % os.path.realpath(KEYDRIVER))
        env.update({
            "XDG_DATA_DIRS": share + ":/usr/local/share:/usr/share",
            "WAYLAND_DISPLAY": "pavlon-kwin",
            "XDG_SESSION_TYPE": "wayland",
            "XDG_CURRENT_DESKTOP": "KDE",
            "KDE_FULL_SESSION": "true",
            "QT_QPA_PLATFORM": "wayland",
            "GDK_BACKEND": "wayland",
            "NO_AT_BRIDGE": "1",
            "QT_ACCESSIBILITY": "0",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        return env

    def _start_kwin(self):
        kwin = os.path.join(self.root, "kwin_wayland")
        shutil.copy(KWIN, kwin)  # without the file capability
        env = {k: v for k, v in self.env.items() if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
        self.kwin_log = os.path.join(self.root, "kwin.log")
        with open(self.kwin_log, "wb") as log:
            # Without CAP_SYS_NICE KWin cannot make itself a real-time
            # process, which would starve the tests running beside it; it
            # composites with QPainter, cheaper than software OpenGL.
            env["KWIN_COMPOSE"] = "Q"
            p = subprocess.Popen(["setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice", kwin, "--virtual",
                                  "--socket", self.env["WAYLAND_DISPLAY"], "--no-lockscreen", "--no-kactivities",
                                  "--width", "1280", "--height", "800"],
                                 env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.procs.append(p)

        def up():
            if p.poll() is not None:
                raise AssertionError("kwin ended early:\n" + self.log_text())
            if not os.path.exists(os.path.join(self.env["XDG_RUNTIME_DIR"], self.env["WAYLAND_DISPLAY"])):
                return False
            return self.bus_has("org.kde.kglobalaccel") and self.bus_has("org.kde.KWin")
        wait_for(up, 15, "kwin and its KGlobalAccel")

    def log_text(self):
        try:
            with open(self.kwin_log, "rb") as f:
                return f.read().decode("utf-8", "replace")[-4000:]
        except OSError:
            return ""

    def gdbus(self, *args):
        return subprocess.run(["gdbus", "call", "--session"] + list(args), env=self.env, capture_output=True,
                              timeout=5, stdin=subprocess.DEVNULL)

    def bus_has(self, name):
        r = self.gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                       "--method", "org.freedesktop.DBus.NameHasOwner", name)
        return r.returncode == 0 and b"true" in r.stdout

    def registered(self):
        """The names of pavlon's actions KGlobalAccel has."""
        r = self.gdbus("--dest", "org.kde.kglobalaccel", "--object-path", COMPONENT_PATH,
                       "--method", "org.kde.kglobalaccel.Component.shortcutNames")
        return r.stdout.decode() if r.returncode == 0 else ""

    def bound(self, hotkey_id):
        return ("'hotkey-%d'" % hotkey_id) in self.registered()

    def wait_ready(self, p, hotkey_ids=(200001, 200002, 200003)):
        def ready():
            if p.poll() is not None:
                raise AssertionError("pavlon ended early (%s):\n%s" % (p.returncode, self.pavlon_log()))
            names = self.registered()
            return all(("'hotkey-%d'" % i) in names for i in hotkey_ids)
        wait_for(ready, 15, "pavlon's KGlobalAccel shortcuts")

    def start_strict_entry(self, text="", terminal=False):
        """Like start_entry, with an entry that ignores Ctrl+C and Ctrl+V."""
        self.entries += 1
        out = os.path.join(self.root, "entry-%d.txt" % self.entries)
        p = self.spawn([SYSTEM_PYTHON, "-c", STRICT_ENTRY, text, out, "entry-%d" % self.entries]
                       + (["terminal"] if terminal else []))
        wait_for(lambda: os.path.exists(out + ".focus"), 15, "the GTK entry to take the focus")
        return p, out

    def press(self, *virtual_keys):
        self._command("press " + ",".join("0x%x" % k for k in virtual_keys))

    def release(self, *virtual_keys):
        self._command("release " + ",".join("0x%x" % k for k in virtual_keys))

    def _command(self, line):
        from harness import read_line
        self.keyboard.stdin.write((line + "\n").encode())
        self.keyboard.stdin.flush()
        assert read_line(self.keyboard.stdout, 10, "the keyboard's ok").strip() == b"ok"


class KWinTest(unittest.TestCase):
    layout = None  # KWin's keymap: (layout, variant)

    def setUp(self):
        if not BIN or not os.path.exists(BIN):
            self.fail("PAVLON_BIN does not name the pavlon executable")
        missing = missing_tools()
        if missing:
            self.fail("missing for the KWin tests (scripts/install-deps.sh installs them): " + ", ".join(missing))
        self.s = KWinSession(self.layout)
        self.addCleanup(self.s.close)
