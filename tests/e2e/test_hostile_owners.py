"""Clipboard owners that never answer, trickle their data or answer slowly:
while a capture waits for one of them, Pavlon's window still comes up on the
show-window hotkey, SIGTERM still ends it, and the next ordinary copy is still
captured. An owner of a 50 MB image is asked for each target exactly once."""
import os
import signal
import time

from harness import SessionTest, read_text, wait_for
from pavlondata import read_clipdata

HERE = os.path.dirname(os.path.abspath(__file__))
OWNER = os.path.join(HERE, "hostile_owner.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # where Debian's python3-xlib is


class HostileOwnerTest(SessionTest):
    def start_owner(self, mode, *extra):
        log = os.path.join(self.s.root, "owner-%s-%d.log" % (mode, len(self.s.procs)))
        p = self.s.spawn([SYSTEM_PYTHON, OWNER, mode, log] + [str(x) for x in extra])
        wait_for(lambda: os.path.exists(log) and "owned" in read_text(log), 60, "the %s owner" % mode)
        return p, log

    def requests(self, log):
        return [line.split(" ", 1)[1] for line in read_text(log).splitlines() if line.startswith("request ")]

    def stored_texts(self):
        path = self.s.data_file("clipdata.xml")
        return [c["Content"] for c in read_clipdata(path)] if os.path.exists(path) else []

    def arm_and_offer(self, idle_window, mode, *extra):
        """Arms a global copy in a program with nothing selected, then lets the
        hostile owner take the clipboard: the capture reads from it."""
        self.s.focus(idle_window)
        self.s.key("ctrl+shift+c")
        time.sleep(0.3)  # the hotkey's own (empty) Ctrl+C has gone through
        owner, log = self.start_owner(mode, *extra)
        wait_for(lambda: self.requests(log), 10, "Pavlon to ask the %s owner" % mode)
        return owner, log

    def test_a_waiting_capture_blocks_nothing(self):
        for mode in ("silent", "trickle", "slow"):
            with self.subTest(mode=mode):
                s = self.s
                pavlon = s.wait_ready(s.start_pavlon())
                _, idle = s.start_target(title="idle-%s" % mode, text="", select=False)
                owner, log = self.arm_and_offer(idle, mode)

                # The window comes up on Ctrl+Shift+V while the capture waits.
                s.key("ctrl+shift+v")
                wait_for(lambda: s.windows("^Pavlon .* Beta$"), 1.0, "the main window while the capture waits")
                self.assertIsNone(pavlon.poll())

                # The next ordinary copy is captured.
                _, source = s.start_target(title="source-%s" % mode, text="after the %s owner" % mode)
                s.key("ctrl+shift+c")
                wait_for(lambda: "after the %s owner" % mode in self.stored_texts(), 10, "the next copy to be stored")
                self.assertNotIn("hostile text", self.stored_texts())

                # SIGTERM ends Pavlon with status 0 while a capture waits.
                self.arm_and_offer(idle, mode)
                started = time.monotonic()
                pavlon.send_signal(signal.SIGTERM)
                wait_for(lambda: pavlon.poll() is not None, 1.0, "Pavlon to end on SIGTERM")
                self.assertEqual(pavlon.returncode, 0)
                self.assertLess(time.monotonic() - started, 1.0)
                texts = self.stored_texts()
                self.assertFalse([t for t in texts if t.startswith(("hostile", "slow"))], texts)
                for p in (owner,):
                    s.stop(p, timeout=2)

    def test_an_offer_of_thousands_of_targets_is_kept_up_to_the_cap_with_its_text(self):
        s = self.s
        s.wait_ready(s.start_pavlon())
        _, idle = s.start_target(title="idle", text="", select=False)
        owner, log = self.arm_and_offer(idle, "many", 6000)
        store = s.data_file("clipdata.xml")
        wait_for(lambda: self.stored_texts() == ["many targets"], 60, "the clip of many targets")
        asked = [t for t in self.requests(log) if t.startswith("application/x-pavlon-many-")]
        # The first 4096 targets in the owner's order (TARGETS is the first of
        # them), each asked for once; the text, offered last, all the same.
        self.assertEqual(asked, ["application/x-pavlon-many-%05d" % i for i in range(4095)])
        self.assertIn("UTF8_STRING", self.requests(log))
        with open(read_clipdata(store)[0]["FileName"], "rb") as f:
            content = f.read()
        self.assertIn(b"application/x-pavlon-many-04094", content)
        self.assertNotIn(b"application/x-pavlon-many-04095", content)

    def test_a_large_offer_is_asked_for_each_target_once(self):
        s = self.s
        s.wait_ready(s.start_pavlon())
        _, idle = s.start_target(title="idle", text="", select=False)
        s.focus(idle)
        s.key("ctrl+shift+c")
        time.sleep(0.3)
        _, log = self.start_owner("big", 50 * 1024 * 1024)
        store = s.data_file("clipdata.xml")
        wait_for(lambda: os.path.exists(store) and read_clipdata(store), 60, "the image clip")
        clips = read_clipdata(store)
        self.assertEqual(len(clips), 1)
        self.assertEqual(clips[0]["Type"], 1)
        content = clips[0]["FileName"]
        self.assertGreater(os.path.getsize(content), 50 * 1024 * 1024)
        # The thumbnail is made after the clip is stored.
        wait_for(lambda: os.path.exists(content + ".bmp"), 10, "the thumbnail file")
        asked = self.requests(log)
        self.assertEqual(sorted(asked), sorted(set(asked)), asked)
        self.assertEqual(set(asked), {"TARGETS", "image/png", "UTF8_STRING", "application/x-pavlon-private"})
