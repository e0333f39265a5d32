"""The Wayland promises, each on headless sway and on kwin_wayland --virtual:
a terminal whose own copy and paste keys are Pavlon's global shortcuts gets
them (foot on sway, xfce4-terminal on KWin) while its job lives on, one press
makes one clip and fires the shortcut once; types with no bytes come back
with no bytes; text copied from a Wayland program pastes into xterm on X11;
SIGTERM, and the compositor going away, end Pavlon with status 0. On sway,
a reload of its configuration keeps Pavlon's shortcuts."""
import os
import queue
import re
import shutil
import subprocess
import threading
import time
import unittest

from harness import Session, read_line, read_text, wait_for
from kwinharness import KWinSession, missing_tools as kwin_missing
from pavlondata import read_clips
from test_wayland import give_first_clip_paste_shortcut, start_owner
from waylandharness import BIN, WaylandSession, missing_tools as sway_missing

CTRL, SHIFT, ALT, RETURN = 0x11, 0x10, 0x12, 0x0D
COPY, CUT, PASTE, CLIP_PASTE = 200001, 200002, 200003, 200012
# The terminal's job: its pid, a line to copy, then every byte it is given
# (no line editing: a paste arrives without Return) into a file. Ctrl+C
# would still end it.
JOB = "echo $$ > %s; echo 'terminal words'; stty -icanon -echo; exec cat > %s"


class HotKeyPresses:
    """Pavlon's shortcut presses as the compositor reports them, counted by
    identifier from a stream of its events."""

    def __init__(self, argv, env, pattern):
        self.counts = {}
        self.lines = queue.Queue()
        self.p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.pattern = re.compile(pattern)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            for m in self.pattern.finditer(line.decode("utf-8", "replace")):
                self.counts[int(m.group(1))] = self.counts.get(int(m.group(1)), 0) + 1

    def count(self, hotkey_id):
        return self.counts.get(hotkey_id, 0)

    def close(self):
        self.p.kill()
        self.p.wait(5)
        self.p.stdout.close()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Scenarios:
    """Run on each compositor; a subclass makes the session and its terminal."""

    def setUp(self):
        if not BIN or not os.path.exists(BIN):
            self.fail("PAVLON_BIN does not name the pavlon executable")
        missing = self.missing()
        if missing:
            self.fail("missing for the Wayland tests (scripts/install-deps.sh installs them): " + ", ".join(missing))
        self.s = self.session()
        self.addCleanup(self.s.close)

    def start(self):
        s = self.s
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        return pavlon

    def start_terminal(self):
        """The terminal running JOB, focused; returns (job pid, its input file)."""
        pid_file = os.path.join(self.s.root, "job.pid")
        out = os.path.join(self.s.root, "job.in")
        self.s.spawn(self.terminal_argv(JOB % (pid_file, out)))
        pid = int(wait_for(lambda: os.path.exists(pid_file) and read_text(pid_file).strip(), 15, "the job"))
        wait_for(lambda: os.path.exists(out), 10, "the job's input file")

        def focused():  # a letter typed reaches the job once the terminal has the focus
            self.s.type("k")
            return read_text(out)
        wait_for(focused, 15, "the terminal to take the focus", 0.3)
        return pid, out

    def job_alive(self, pid):
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")

    def test_a_terminals_own_keys_reach_it_and_one_press_is_one_clip(self):
        s = self.s
        pavlon = self.start()
        presses = self.presses()
        self.addCleanup(presses.close)
        pid, out = self.start_terminal()
        self.select_terminal_line()
        s.tap(CTRL, SHIFT, ord("C"))
        clips = wait_for(lambda: read_clips(s.data_folder), 10, "the terminal's selection as a clip")
        self.assertEqual([c["Content"].strip() for c in clips], ["terminal words"])
        # The terminal's own paste key: its paste reaches the job, no window shows.
        s.tap(CTRL, SHIFT, ord("V"))
        if self.terminal_pastes:
            wait_for(lambda: "terminal words" in read_text(out), 10, "the terminal's paste in its job")
        self.assertTrue(self.job_alive(pid), "the job got Ctrl+C")
        # Each shortcut fired once: our own strokes came back as none of them.
        wait_for(lambda: presses.count(PASTE) >= 1, 5, "the paste shortcut's press")
        self.assertEqual((presses.count(COPY), presses.count(PASTE)), (1, 1))
        self.assertEqual(len(read_clips(s.data_folder)), 1)
        # A stroke that came back as a shortcut would keep a core busy.
        before = cpu_seconds(pavlon.pid)
        time.sleep(1.0)
        self.assertLess(cpu_seconds(pavlon.pid) - before, 0.3)
        self.assertEqual(s.stop(pavlon), 0)

    def test_types_without_bytes_come_back_without_bytes(self):
        s = self.s
        pavlon = self.start()
        s.start_entry("")  # nothing selected: the armed capture waits for the next owner
        types = {"text/plain;charset=utf-8": b"with empty types", "COMPOUND_TEXT": b"",
                 "application/x-pavlon-empty": b""}
        s.tap(CTRL, SHIFT, ord("C"))
        owner = start_owner(s, types.items())
        wait_for(lambda: read_clips(s.data_folder), 10, "the captured clip")
        owner.stdin.close()
        s.stop(owner)
        self.assertEqual(s.stop(pavlon), 0)
        give_first_clip_paste_shortcut(s)
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon, (COPY, CUT, PASTE, CLIP_PASTE))
        s.tap(CTRL, ALT, ord("1"))
        wait_for(lambda: set(types) <= set(s.paste_types()), 10, "Pavlon serving every type")
        for mime, data in types.items():
            self.assertEqual(s.paste(mime), data, mime)
        self.assertEqual(s.stop(pavlon), 0)

    def test_wayland_text_pastes_into_xterm_on_x11(self):
        s = self.s
        pavlon = self.start()
        s.start_entry("")
        text = "from Wayland café"
        # As GTK 4 and Qt 6 offer text on Wayland: MIME types only.
        s.tap(CTRL, SHIFT, ord("C"))
        owner = start_owner(s, [("text/plain;charset=utf-8", text.encode()), ("text/plain", text.encode())])
        wait_for(lambda: read_clips(s.data_folder), 10, "the captured clip")
        owner.stdin.close()
        s.stop(owner)
        self.assertEqual(s.stop(pavlon), 0)
        give_first_clip_paste_shortcut(s)

        x = Session()
        self.addCleanup(x.close)
        shutil.copytree(s.data_folder, x.data_folder)
        store = os.path.join(x.data_folder, "clipdata.xml")
        with open(store, "rb") as f:
            xml = f.read()
        with open(store, "wb") as f:
            f.write(xml.replace(s.data_folder.encode(), x.data_folder.encode()))
        x.wait_ready(x.start_pavlon())
        out = os.path.join(x.root, "xterm.in")
        x.spawn(["xterm", "-T", "pavlon-xterm", "-e", "sh", "-c", "head -n1 > %s.part && mv %s.part %s; sleep 600"
                 % (out, out, out)])
        x.focus(x.wait_window("pavlon-xterm"))
        x.key("ctrl+alt+1")
        wait_for(lambda: x.clipboard_get("UTF8_STRING") == text.encode(), 10, "the clip on the X11 clipboard")
        x.key("Return")
        self.assertEqual(wait_for(lambda: os.path.exists(out) and read_text(out), 10, "xterm's paste"), text + "\n")
        # Every X11 text target, each in its own encoding.
        self.assertEqual(x.clipboard_get("STRING"), text.encode("latin-1"))
        self.assertEqual(x.clipboard_get("TEXT"), text.encode())
        self.assertEqual(x.clipboard_get("text/plain;charset=utf-8"), text.encode())

    def test_sigterm_ends_pavlon_cleanly_at_any_moment(self):
        # During start-up and once ready; on sway also in the same session
        # without a shortcut service, once its box is up.
        s = self.s
        for env, ready in self.environments():
            for moment in (0.5, "ready"):
                with self.subTest(env=sorted(set(env) ^ set(s.env)), moment=moment):
                    wait = ready()
                    pavlon = s.start_pavlon(env)
                    if moment == "ready":
                        wait(pavlon)
                    else:
                        time.sleep(moment)
                    pavlon.terminate()
                    self.assertEqual(pavlon.wait(10), 0)

    def test_the_compositor_going_away_ends_pavlon_with_status_0(self):
        s = self.s
        pavlon = self.start()
        compositor = next(p for p in s.procs if any(self.compositor_name in str(a) for a in p.args))
        compositor.terminate()
        compositor.wait(10)
        self.assertEqual(pavlon.wait(10), 0)


class OnSway(Scenarios, unittest.TestCase):
    session = WaylandSession
    compositor_name = "sway"
    terminal_pastes = True

    def missing(self):
        if os.geteuid() != 0:
            self.skipTest("the headless compositor is started as another user, which needs root")
        return sway_missing() + [t for t in ["foot", "xterm", "Xvfb", "xclip"] if not shutil.which(t)]

    def environments(self):
        s = self.s
        without = dict(s.env)
        del without["SWAYSOCK"]  # a compositor whose IPC Pavlon cannot reach

        def bound():
            before = s.log_text_all().count("nop pavlon-hotkey %d'" % PASTE)
            return lambda p: wait_for(lambda: s.log_text_all().count("nop pavlon-hotkey %d'" % PASTE) > before
                                      or p.poll() is not None, 15, "pavlon's bindings")

        def box():
            # The box of the run before was closed with its program.
            return lambda p: wait_for(lambda: "오류" in s.window_titles(), 15, "the error box")
        return [(s.env, bound), (without, box)]

    def presses(self):
        return HotKeyPresses(["swaymsg", "-s", self.s.swaysock, "-t", "subscribe", "-m", '["binding"]'],
                             self.s.env, r"nop pavlon-hotkey (\d+)")

    def terminal_argv(self, job):
        config = os.path.join(self.s.root, "foot.ini")
        with open(config, "w") as f:
            f.write("[main]\nfont=monospace:size=10\n")
        return ["foot", "-c", config, "-a", "foot", "sh", "-c", job]

    def select_terminal_line(self):
        # foot's search selects the match; Return keeps the selection.
        self.s.tap(CTRL, SHIFT, ord("R"))
        self.s.type("terminal words")
        self.s.tap(RETURN)

    def test_a_reload_keeps_the_shortcuts_and_yields_those_the_config_now_takes(self):
        s = self.s
        pavlon = self.start()
        marker = os.path.join(s.sway_run, "users-cut")
        with open(os.path.join(s.root, "sway.config"), "a") as f:
            f.write("bindsym Ctrl+Shift+x exec touch %s\n" % marker)
        binds = lambda i: s.log_text_all().count("Handling command 'bindsym --no-repeat Ctrl+Shift+%s nop pavlon-hotkey %d'" % ("cxv"[i - COPY], i))
        before = binds(COPY)
        r = subprocess.run(["swaymsg", "-s", s.swaysock, "reload"], capture_output=True, timeout=10)
        self.assertEqual(r.returncode, 0, r.stdout)
        wait_for(lambda: binds(COPY) > before and binds(PASTE) > before, 10, "the shortcuts bound again")
        self.assertEqual(binds(CUT), before)  # the user's configuration has Ctrl+Shift+X now
        s.start_entry("after the reload")
        s.tap(CTRL, SHIFT, ord("C"))
        clips = wait_for(lambda: read_clips(s.data_folder), 10, "a clip after the reload")
        self.assertEqual([c["Content"] for c in clips], ["after the reload"])
        s.tap(CTRL, SHIFT, ord("X"))
        wait_for(lambda: os.path.exists(marker), 10, "the user's own Ctrl+Shift+X")
        self.assertIsNone(pavlon.poll())
        self.assertEqual(s.stop(pavlon), 0)


class OnKWin(Scenarios, unittest.TestCase):
    session = KWinSession
    compositor_name = "kwin_wayland"
    # xfce4-terminal under headless KWin pastes nothing on its own
    # Ctrl+Shift+V, Pavlon running or not: only the shortcut's single press
    # is checked there (KWinFocusedProgram pastes with a terminal's keys).
    terminal_pastes = False

    def missing(self):
        return kwin_missing() + [t for t in ["xfce4-terminal", "xterm", "Xvfb", "xclip"] if not shutil.which(t)]

    def environments(self):
        return [(self.s.env, lambda: self.s.wait_ready)]

    def presses(self):
        return HotKeyPresses(["gdbus", "monitor", "--session", "--dest", "org.kde.kglobalaccel"], self.s.env,
                             r"globalShortcutPressed \('[^']*', 'hotkey-(\d+)'")

    def terminal_argv(self, job):
        return ["xfce4-terminal", "--disable-server", "-x", "sh", "-c", job]

    def select_terminal_line(self):
        self.s.tap(CTRL, SHIFT, ord("A"))  # the terminal's Select All


if __name__ == "__main__":
    unittest.main()
