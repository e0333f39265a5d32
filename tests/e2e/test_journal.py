"""A large list is kept as clipdata.xml plus its journal: a Pavlon killed
(SIGKILL) at random moments of a burst of captures, compactions among them,
loses no clip it showed and leaves no file nobody lists; a store of 100,000
clips loads, filters, deletes and restarts."""
import os
import random
import signal
import time

from harness import BIN, SessionTest, wait_for
from pavlondata import read_clips, read_elements, write_store
from test_datasafety import capture


def store(folder, n, size=120):
    write_store(folder, [{"name": "%032X%d" % (i, 1000 + i), "text": ("stored %d " % i).ljust(size, "x")} for i in range(n)])


class JournalTest(SessionTest):
    bus = True

    def pavlon(self, *args, timeout=30):
        return self.s.run([BIN] + list(args), timeout=timeout, check=False)

    def listed(self):
        r = self.pavlon("--list")
        return r.stdout.decode("utf-8").split("\n")[:-1] if r.returncode == 0 else None

    def start(self):
        p = self.s.wait_ready(self.s.start_pavlon(), timeout=60)
        wait_for(lambda: self.listed() is not None, 60, "the instance on the bus")
        return p

    def orphans(self):
        """Content files in the data folder that no stored clip names."""
        named = {os.path.basename(c["FileName"]) for c in read_clips(self.s.data_folder)}
        files = [n for n in os.listdir(self.s.data_folder) if "." not in n and n != "clipdata"]
        return [n for n in files if n not in named]

    def test_a_kill_at_any_moment_of_captures_and_compactions_loses_no_shown_clip(self):
        folder = self.s.data_folder
        store(folder, 30000)  # past the size a list is saved whole at; its compaction takes a while
        rng = random.Random(26)
        # A clip's display text is the start of its text: each capture's own comes first.
        head = lambda texts: [t[:24] for t in texts]
        shown = [c["Content"] for c in read_clips(folder)]
        xml = os.path.join(folder, "clipdata.xml")
        for round in range(4):
            p = self.start()
            self.s.start_target(title="pavlon-idle-%d" % round, text="", select=False)
            for i in range(rng.randint(1, 3)):
                text = "round %d capture %d %s" % (round, i, "x" * 200)
                count = len(shown) + 1
                capture(self.s, text.encode(), lambda: len(read_clips(folder)) == count, "capture stored")
                shown.append(text)
            # One more capture, and the end of the run (which compacts), both
            # cut by a kill at a random moment.
            self.s.key("ctrl+shift+c")
            time.sleep(0.2)
            self.s.clipboard_set(("round %d killed" % round).encode())
            time.sleep(rng.uniform(0.0, 0.2))
            p.send_signal(signal.SIGTERM)
            time.sleep(rng.uniform(0.0, 0.4))
            p.send_signal(signal.SIGKILL)
            p.wait(10)
            texts = [c["Content"] for c in read_clips(folder)]
            self.assertEqual(head(texts[:len(shown)]), head(shown), "every shown clip is there, in order")
            shown = texts  # the killed capture may have been kept
        # The next start reads the same list and removes what nobody lists.
        self.start()
        self.assertEqual(len(self.listed()), len(shown))
        self.assertEqual(self.orphans(), [])

    def test_a_store_of_100000_clips_loads_filters_and_restarts(self):
        folder = self.s.data_folder
        store(folder, 100000, size=60)
        p = self.start()
        lines = self.listed()
        self.assertEqual(len(lines), 100000)
        self.assertTrue(lines[-1].startswith("100000\ttext\tstored 99999 "), lines[-1])
        # The filter finds one clip among them: Enter puts it on the clipboard.
        self.s.key("ctrl+shift+v")
        wid = self.s.wait_window("^Pavlon .* Beta$")
        wait_for(lambda: self.s.xdotool("getwindowfocus", check=False) == str(wid), 10, "the main window's focus")
        self.s.xdotool("type", "--delay", 60, "stored 54321 ")
        self.s.key("Return")
        wait_for(lambda: (self.s.clipboard_get() or b"").startswith(b"stored 54321 "), 15, "the filtered clip restored")
        self.s.stop(p)
        self.assertEqual(len(read_elements(os.path.join(folder, "clipdata.xml"))), 100000)
        self.start()
        self.assertEqual(len(self.listed()), 100000)
