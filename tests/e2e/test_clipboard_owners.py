"""The programs behind the X11 clipboard, named from outside: xclip, a GTK
program and a Qt program by their class or process, the owner going away,
and the clipboard manager that keeps what a program hands over at exit
(and refuses a hand-over whose owner never answers, in bounded time)."""
import os
import signal
import subprocess

from harness import BIN_DIR, SessionTest, read_line, wait_for

SYSTEM_PYTHON = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))


class Driver:
    def __init__(self, session):
        self.p = session.spawn([os.path.join(BIN_DIR, "pavlon_ownerdriver")],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.lines = []
        assert self.line(10) == "ready"

    def line(self, timeout=10):
        return read_line(self.p.stdout, timeout, "a line of the owner driver").decode("utf-8").strip()

    def ask(self, command, timeout=10):
        self.p.stdin.write(command.encode() + b"\n")
        self.p.stdin.flush()
        return self.next_not_change(timeout)

    def next_not_change(self, timeout=10):
        while True:
            line = self.line(timeout)
            if not line.startswith("change "):
                return line
            self.lines.append(line)

    def change(self, timeout=10):
        if self.lines:
            return self.fields(self.lines.pop(0))
        line = self.line(timeout)
        assert line.startswith("change "), line
        return self.fields(line)

    @staticmethod
    def fields(line):
        out = {}
        for part in line.split(" ")[1:]:
            key, _, value = part.partition("=")
            out[key] = value
        return out


class ClipboardOwnersTest(SessionTest):
    def test_owners_are_named_by_class_or_process(self):
        d = Driver(self.s)
        xclip = self.s.clipboard_set("from xclip")
        c = d.change()
        self.assertEqual((c["known"], c["gone"], c["own"], c["process"]), ("1", "0", "0", "xclip"))
        self.assertEqual(int(c["pid"]), xclip.pid)

        z = self.s.spawn(["zenity", "--entry", "--title", "owners-gtk", "--entry-text", "gtk text"])
        wid = self.s.wait_window("owners-gtk", timeout=30)
        self.s.focus(wid)
        self.assertIn("zenity", d.ask("focused").lower())
        self.s.key("ctrl+a", "ctrl+c")
        c = d.change()
        self.assertEqual(c["process"], "zenity")
        self.assertIn("zenity", c["names"].lower().split("|"))
        self.assertEqual(int(c["pid"]), z.pid)

        self.s.start_target(title="owners-qt", text="qt text", select=True)
        self.s.key("ctrl+c")
        c = d.change()
        self.assertIn("pavlon_targetapp", c["names"].lower().split("|"))
        self.assertEqual(c["process"], "pavlon_targetap")  # the kernel keeps 15 bytes
        # The owner that ends leaves no owner.
        target_pid = int(c["pid"])
        os.kill(target_pid, signal.SIGKILL)
        c = d.change()
        self.assertEqual((c["gone"], c["pid"]), ("1", "0"))

    def test_a_program_that_hands_its_clipboard_over_at_exit_has_it_kept(self):
        d = Driver(self.s)
        self.assertEqual(d.ask("keep"), "keeping")
        z = self.s.spawn(["zenity", "--entry", "--title", "owners-keep", "--entry-text", "handed over"])
        wid = self.s.wait_window("owners-keep", timeout=30)
        self.s.focus(wid)
        self.s.key("ctrl+a", "ctrl+c")
        self.assertEqual(d.change()["process"], "zenity")
        self.s.key("Escape")
        self.assertEqual(d.next_not_change(15), "kept handed over")
        self.assertEqual(z.wait(15), 1)  # zenity's status for a cancelled entry
        self.assertEqual(d.change()["gone"], "1")  # nobody took the clipboard over here
        # Refused: the program ends without waiting for a manager's reading.
        self.assertEqual(d.ask("stop"), "stopped")
        self.assertEqual(d.ask("keep-none"), "keeping")
        z = self.s.spawn(["zenity", "--entry", "--title", "owners-refused", "--entry-text", "not kept"])
        wid = self.s.wait_window("owners-refused", timeout=30)
        self.s.focus(wid)
        self.s.key("ctrl+a", "ctrl+c")
        self.assertEqual(d.change()["process"], "zenity")
        self.s.key("Escape")
        self.assertEqual(z.wait(15), 1)
        self.assertEqual(d.change()["gone"], "1")

    def test_a_hand_over_from_an_owner_that_never_answers_is_refused_in_time(self):
        d = Driver(self.s)
        self.assertEqual(d.ask("keep"), "keeping")
        log = os.path.join(self.s.root, "silent.log")
        self.s.spawn([SYSTEM_PYTHON, os.path.join(HERE, "hostile_owner.py"), "silent", log])
        wait_for(lambda: os.path.exists(log) and "owned" in open(log).read(), 10, "the silent owner")
        d.change()
        # Ask the manager to save, as a program at exit does, and wait for its answer.
        script = os.path.join(self.s.root, "ask_save.py")
        with open(script, "w") as f:
            f.write(ASK_SAVE)
        r = self.s.run([SYSTEM_PYTHON, script], timeout=60)
        self.assertEqual(r.stdout.decode().strip(), "refused")
        self.assertEqual(d.ask("focused").split(" ")[0], "focused")  # the driver still answers


# Asks CLIPBOARD_MANAGER for SAVE_TARGETS and prints whether it was kept.
ASK_SAVE = r'''
import time
from Xlib import X, display
d = display.Display()
w = d.screen().root.create_window(0, 0, 1, 1, 0, d.screen().root_depth)
manager, save = d.intern_atom("CLIPBOARD_MANAGER"), d.intern_atom("SAVE_TARGETS")
w.convert_selection(manager, save, d.intern_atom("_ASK_SAVE"), X.CurrentTime)
d.flush()
end = time.time() + 40
while time.time() < end:
    e = d.next_event()
    if e.type == X.SelectionNotify:
        print("kept" if e.property != X.NONE else "refused")
        break
else:
    print("no answer")
'''
