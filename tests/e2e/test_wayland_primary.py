"""Programs that copy on selection, in a Wayland session (headless sway): a
Copy there takes the primary selection into a clip, a Paste offers the clip
on the primary selection too and types Shift+Insert.

The focused program is a Wayland GTK entry that config.ini's [Keys] section
declares select-to-copy (its app id is pavlon-entry), or a real xterm under
sway's XWayland, known by the built-in table; the primary selection belongs
to wl-copy --primary or to the xterm's own selection, read back with
wl-paste --primary."""
import json
import os
import pwd
import shutil
import subprocess
import unittest

from harness import read_line, read_text, wait_for
from pavlondata import read_clips, write_store
from waylandharness import BIN_DIR, WaylandTest

CTRL, SHIFT, ALT = 0x11, 0x10, 0x12
CTRL_ALT_1 = 0x4000 | 0x8000 | 0x31
STALLER = os.path.join(BIN_DIR, "pavlon_wlstallowner")


def run(s, *argv, timeout=5):
    return subprocess.run(list(argv), env=s.env, capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL)


def primary(s):
    """The primary selection's text, as wl-paste reads it; None when there is
    none or its owner does not answer."""
    try:
        r = run(s, "wl-paste", "--primary", "--no-newline", "--type", "text/plain;charset=utf-8", timeout=2)
    except subprocess.TimeoutExpired:
        return None
    return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else None


def own_primary(s, text):
    """wl-copy owning the primary selection with text, until the session ends."""
    s.spawn(["wl-copy", "--primary", "--foreground", "--type", "text/plain;charset=utf-8", text])
    wait_for(lambda: primary(s) == text, 10, "wl-copy to own the primary selection")


class WaylandPrimary(WaylandTest):
    def setUp(self):
        super().setUp()
        os.makedirs(self.s.data_folder, mode=0o700, exist_ok=True)
        with open(os.path.join(self.s.data_folder, "config.ini"), "wb") as f:
            f.write(b"[Keys]\r\npavlon-entry=,Shift+Insert\r\n")

    def wl(self, *argv):
        return run(self.s, *argv)

    def primary(self):
        return primary(self.s)

    def own_primary(self, text):
        own_primary(self.s, text)

    def focus_entry(self):
        self.wl("swaymsg", "-s", self.s.swaysock, '[app_id="pavlon-entry"] focus')

        def focused():
            tree = json.loads(self.wl("swaymsg", "-s", self.s.swaysock, "-t", "get_tree").stdout)
            stack = [tree]
            while stack:
                node = stack.pop()
                if node.get("focused"):
                    return node.get("app_id") == "pavlon-entry"
                stack += node.get("nodes", []) + node.get("floating_nodes", [])
            return False
        wait_for(focused, 5, "the focus back on the entry")

    def test_a_copy_takes_the_primary_selection_into_a_clip(self):
        s = self.s
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        _, mirror = s.start_entry("")
        self.own_primary("선택한 primary text")
        s.tap(CTRL, SHIFT, ord("C"))
        clips = wait_for(lambda: read_clips(s.data_folder), 10, "the captured clip")
        self.assertEqual([c["Content"] for c in clips], ["선택한 primary text"])
        # It is on the clipboard as well, and no key reached the program.
        self.assertEqual(s.paste("text/plain;charset=utf-8"), "선택한 primary text".encode())
        self.assertEqual(read_text(mirror), "")
        self.assertEqual(s.stop(pavlon), 0)

    def test_a_paste_serves_the_clip_as_primary_too(self):
        s = self.s
        write_store(s.data_folder, [
            {"name": "A" * 32 + "1", "text": "clip 붙여넣기", "shortcuts": [0, 0, CTRL_ALT_1]},
        ])
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        wait_for(lambda: s.bound(200012), 10, "the clip's Paste binding")
        s.start_keyboard()
        _, mirror = s.start_entry("")
        self.own_primary("older selection")
        s.tap(CTRL, ALT, ord("1"))
        # Shift+Insert: GTK pastes the clipboard, a terminal of this kind PRIMARY.
        wait_for(lambda: read_text(mirror) == "clip 붙여넣기", 10, "the pasted clip in the entry")
        self.assertEqual(self.primary(), "clip 붙여넣기")
        # Shift is not left down: a plain letter arrives as itself.
        s.type("x")
        wait_for(lambda: read_text(mirror) == "clip 붙여넣기x", 10, "a plain letter after the paste")
        # Once another program takes the clipboard, PRIMARY no longer claims the clip.
        s.spawn(["wl-copy", "--foreground", "other"])
        wait_for(lambda: s.paste("text/plain;charset=utf-8") == b"other", 10, "wl-copy owning the clipboard")
        wait_for(lambda: self.primary() != "clip 붙여넣기", 10, "PRIMARY given up")
        self.assertEqual(s.stop(pavlon), 0)

    def test_a_primary_owner_that_never_answers_freezes_nothing(self):
        s = self.s
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        s.start_entry("")
        staller = s.spawn([STALLER, "--primary", "text/plain;charset=utf-8"], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE)
        self.assertEqual(read_line(staller.stdout, 10, "the owner").strip(), b"owned")
        s.tap(CTRL, SHIFT, ord("C"))
        # While the primary selection is read, the window still comes at its shortcut.
        s.tap(CTRL, SHIFT, ord("V"))
        wait_for(lambda: any(t.startswith("Pavlon") for t in s.window_titles()), 1.0, "the main window")
        self.assertEqual(read_clips(s.data_folder), [])
        # A new selection and Copy are taken at once; the stalled reading is dropped.
        self.focus_entry()
        self.own_primary("after the stall")
        s.tap(CTRL, SHIFT, ord("C"))
        clips = wait_for(lambda: read_clips(s.data_folder), 2, "the clip of the next selection")
        self.assertEqual([c["Content"] for c in clips], ["after the stall"])
        pavlon.terminate()
        pavlon.wait(1.0)
        self.assertEqual(pavlon.returncode, 0)

class WaylandXterm(WaylandTest):
    """A real xterm under XWayland: known by its app id (its X11 class), it
    copies on selection and pastes PRIMARY with Shift+Insert."""

    def setUp(self):
        super().setUp()
        if not shutil.which("xterm") or not shutil.which("Xwayland"):
            self.fail("xterm and Xwayland are needed (scripts/install-deps.sh installs them)")

    def start_xterm(self, length=0):
        """An xterm started by sway (so on its XWayland, as sway's user) whose
        job prints a line and its pid, then reads length characters (no line
        editing) and writes them to a file. Returns (job pid, that file)."""
        run = self.s.sway_run
        pid_file, out = os.path.join(run, "job.pid"), os.path.join(run, "job.out")
        job = os.path.join(run, "job.sh")
        with open(job, "w") as f:
            f.write("stty -icanon\necho 'xterm selection'\n"
                    "echo \"$$ $DISPLAY\" > %s.part && mv %s.part %s\n"
                    "head -c %d > %s.part && mv %s.part %s\nexec sleep 600\n"
                    % (pid_file, pid_file, pid_file, max(length, 1), out, out, out))
        os.chmod(job, 0o755)
        r = subprocess.run(["swaymsg", "-s", self.s.swaysock, "exec",
                            "xterm -T pavlon-xterm -geometry 80x24+0+0 -e sh " + job],
                           capture_output=True, timeout=5, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        wait_for(lambda: os.path.exists(pid_file), 15, "the xterm's job")
        wait_for(lambda: focused_class(self.s) == "XTerm", 10, "the focus on the xterm")
        pid, self.display = read_text(pid_file).split()
        self.addCleanup(lambda: subprocess.run(["kill", pid], capture_output=True))
        return int(pid), out

    def as_sway_user(self, *argv):
        """Runs an X client on sway's XWayland, which lets in its own user only."""
        nobody = pwd.getpwnam("nobody")
        return subprocess.run(["setpriv", "--reuid", str(nobody.pw_uid), "--regid", str(nobody.pw_gid),
                               "--clear-groups"] + [str(a) for a in argv],
                              env={"PATH": "/usr/bin:/bin", "DISPLAY": self.display, "HOME": self.s.sway_run},
                              capture_output=True, timeout=5, stdin=subprocess.DEVNULL)

    def test_a_paste_lands_in_xterm_through_primary(self):
        s = self.s
        write_store(s.data_folder, [
            {"name": "A" * 32 + "1", "text": "clip for xterm", "shortcuts": [0, 0, CTRL_ALT_1]},
        ])
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        wait_for(lambda: s.bound(200012), 10, "the clip's Paste binding")
        s.start_keyboard()
        pid, out = self.start_xterm(len("clip for xterm"))
        s.tap(CTRL, ALT, ord("1"))
        wait_for(lambda: os.path.exists(out), 10, "the pasted text in the xterm's job")
        self.assertEqual(read_text(out), "clip for xterm")
        self.assertEqual(s.stop(pavlon), 0)

    def test_a_copy_in_xterm_takes_its_selection_and_keeps_its_job(self):
        s = self.s
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        pid, out = self.start_xterm()
        # Three clicks select the first line: xterm owns X11's PRIMARY, which
        # XWayland hands on as the Wayland primary selection.
        wid = self.as_sway_user("xdotool", "search", "--name", "^pavlon-xterm$").stdout.split()[0].decode()
        self.as_sway_user("xdotool", "mousemove", "--window", wid, 10, 8, "click", "--repeat", 3, "--delay", 40, 1)
        wait_for(lambda: (primary(s) or "").strip() == "xterm selection", 10, "the xterm's selection")
        s.tap(CTRL, SHIFT, ord("C"))
        clips = wait_for(lambda: read_clips(s.data_folder), 10, "the captured clip")
        self.assertEqual([c["Content"].strip() for c in clips], ["xterm selection"])
        self.assertEqual(s.paste("text/plain;charset=utf-8").strip(), b"xterm selection")
        os.kill(pid, 0)  # no Ctrl+C reached the job
        self.assertFalse(os.path.exists(out))  # nor any other key
        self.assertEqual(s.stop(pavlon), 0)

def focused_class(s):
    r = subprocess.run(["swaymsg", "-s", s.swaysock, "-t", "get_tree"], capture_output=True, timeout=5,
                       stdin=subprocess.DEVNULL)
    stack = [json.loads(r.stdout)] if r.returncode == 0 else []
    while stack:
        node = stack.pop()
        if node.get("focused"):
            return (node.get("window_properties") or {}).get("class")
        stack += node.get("nodes", []) + node.get("floating_nodes", [])
    return None


if __name__ == "__main__":
    unittest.main()
