"""Copy and paste in real terminals (xfce4-terminal, xterm) through the
hotkeys: the terminal's own keys land, its job never gets Ctrl+C, and no key
is left down afterwards."""
import os
import subprocess
import time

from harness import BIN_DIR, SessionTest, read_line, read_text, wait_for
from pavlondata import write_store

DRIVER = os.path.join(BIN_DIR, "pavlon_hotkeydriver")
CTRL_ALT = 0x4000 | 0x8000


# A window that calls itself xterm and owns PRIMARY, but never delivers it:
# it answers TARGETS (GTK does that itself) and then hangs on the data.
STALLED_XTERM = r'''
import sys, time
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gtk, Gdk
window = Gtk.Window(title="pavlon-fake-xterm")
window.set_wmclass("xterm", "XTerm")
primary = Gdk.Atom.intern("PRIMARY", False)
for t in ["UTF8_STRING", "STRING", "text/plain"]:
    Gtk.selection_add_target(window, primary, Gdk.Atom.intern(t, False), 0)
window.connect("selection-get", lambda *a: time.sleep(60))
window.show_all()
def own():
    print("owned" if Gtk.selection_owner_set(window, primary, Gdk.CURRENT_TIME) else "refused", flush=True)
    return False
Gtk.main_iteration_do(False)
from gi.repository import GLib
GLib.timeout_add(200, own)
Gtk.main()
'''


class TerminalTest(SessionTest):
    def setUp(self):
        super().setUp()
        write_store(self.s.data_folder, [
            {"name": "A" * 32 + "1", "text": "clip to paste 붙여넣기", "shortcuts": [0, 0, CTRL_ALT | ord("1")]},
        ])
        self.pavlon = self.s.wait_ready(self.s.start_pavlon())

    def terminal(self, kind, line="line to copy"):
        """A terminal running a job that prints line, then waits for one line
        of input, which it writes to a file. Returns (window, job pid, file)."""
        pid_file = os.path.join(self.s.root, kind + ".pid")
        out = os.path.join(self.s.root, kind + ".out")
        job = "echo $$ > %s; echo '%s'; head -n1 > %s.part && mv %s.part %s; exec sleep 600" % (
            pid_file, line, out, out, out)
        title = "pavlon-" + kind
        if kind == "xterm":
            argv = ["xterm", "-T", title, "-e", "sh", "-c", job]
        else:
            argv = ["xfce4-terminal", "--disable-server", "--title", title, "-x", "sh", "-c", job]
        self.s.spawn(argv)
        wid = self.s.wait_window(title)
        self.s.focus(wid)
        pid = int(wait_for(lambda: os.path.exists(pid_file) and read_text(pid_file).strip(), 10, "the job to start"))
        return wid, pid, out

    def job_alive(self, pid):
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split()[2] not in ("Z", "X")

    def keys_down(self):
        r = self.s.run([DRIVER, "--keys-down"])
        return [int(k) for k in r.stdout.split()]

    def assert_no_key_down(self):
        wait_for(lambda: self.keys_down() == [], 5, "every key and modifier up")

    def input_line(self, out):
        """What the job read: the pasted text, ended with Return."""
        self.s.key("Return")
        return wait_for(lambda: os.path.exists(out) and read_text(out), 10, "the job's input")

    def test_copy_in_xfce4_terminal_captures_the_line_and_keeps_the_job(self):
        _, pid, _ = self.terminal("xfce4")
        self.s.key("ctrl+shift+a")  # the terminal's Select All
        self.s.key("ctrl+shift+c")
        clips = wait_for(lambda: (lambda c: c if len(c) == 2 else None)(self.clips()), 10, "a new clip")
        self.assertEqual(clips[1]["Content"].strip(), "line to copy")
        self.assert_no_key_down()
        time.sleep(0.3)  # a Ctrl+C would have ended the job by now
        self.assertTrue(self.job_alive(pid))
        # The terminal itself copied: the clipboard holds its selection.
        self.assertEqual(self.s.clipboard_get().strip(), b"line to copy")

    def test_copy_in_xterm_captures_the_selection_and_keeps_the_job(self):
        wid, pid, _ = self.terminal("xterm", line="xterm selection")
        # Three clicks select the first line; xterm owns PRIMARY, not CLIPBOARD.
        self.s.xdotool("mousemove", "--window", wid, 10, 8, "click", "--repeat", 3, "--delay", 40, 1)
        self.s.focus(wid)
        self.s.key("ctrl+shift+c")
        clips = wait_for(lambda: (lambda c: c if len(c) == 2 else None)(self.clips()), 10, "a new clip")
        self.assertEqual(clips[1]["Content"].strip(), "xterm selection")
        self.assert_no_key_down()
        time.sleep(0.3)
        self.assertTrue(self.job_alive(pid))
        # What was selected is now on the clipboard too, for any program.
        self.assertEqual(self.s.clipboard_get().strip(), b"xterm selection")

    def test_ctrl_shift_v_in_xfce4_terminal_pastes_and_shows_no_window(self):
        _, pid, out = self.terminal("xfce4")
        self.s.clipboard_set("from the clipboard")
        self.s.key("ctrl+shift+v")
        self.assertEqual(self.input_line(out), "from the clipboard\n")
        self.assertEqual(self.s.windows("^Pavlon .* Beta$"), [])
        self.assert_no_key_down()
        self.assertTrue(self.job_alive(pid))
        self.assertEqual(len(self.clips()), 1)

    def test_clip_paste_shortcut_lands_in_each_terminal(self):
        for kind in ("xfce4", "xterm"):
            with self.subTest(kind):
                _, pid, out = self.terminal(kind)
                self.s.key("ctrl+alt+1")
                self.assertEqual(self.input_line(out), "clip to paste 붙여넣기\n")
                self.assert_no_key_down()
                self.assertTrue(self.job_alive(pid))
        self.assertEqual(len(self.clips()), 1)
        # For xterm the clip went on PRIMARY too, for as long as Pavlon holds
        # the clipboard: once another program takes that, PRIMARY is let go.
        self.assertEqual(self.primary(), "clip to paste 붙여넣기".encode())
        self.s.clipboard_set("someone else")
        wait_for(lambda: self.primary() is None, 5, "PRIMARY to be given up")

    def primary(self):
        r = subprocess.run(["xclip", "-selection", "primary", "-t", "UTF8_STRING", "-o"], env=self.s.env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=5)
        return r.stdout if r.returncode == 0 else None

    def test_a_primary_owner_that_never_answers_fails_the_copy_in_bounded_time(self):
        script = os.path.join(self.s.root, "stalled.py")
        with open(script, "w") as f:
            f.write(STALLED_XTERM)
        p = self.s.spawn(["/usr/bin/python3", script], stdout=subprocess.PIPE)
        self.addCleanup(p.stdout.close)
        self.assertEqual(read_line(p.stdout, 15, "the fake xterm"), b"owned\n")
        wid = self.s.wait_window("pavlon-fake-xterm")
        self.s.focus(wid)
        self.s.key("ctrl+shift+c")
        # Pavlon answers again after the read's deadline...
        self.s.key("ctrl+shift+v")
        wait_for(lambda: self.s.windows("^Pavlon .* Beta$"), 15, "the show-window hotkey after the stall")
        self.assertIsNone(self.pavlon.poll())
        self.assert_no_key_down()
        # ...stored nothing of the hung selection, and a later copy still works.
        self.assertEqual(len(self.clips()), 1)
        _, pid, _ = self.terminal("xfce4")
        self.s.key("ctrl+shift+a")
        self.s.key("ctrl+shift+c")
        clips = wait_for(lambda: (lambda c: c if len(c) == 2 else None)(self.clips()), 10, "a new clip")
        self.assertEqual(clips[1]["Content"].strip(), "line to copy")
