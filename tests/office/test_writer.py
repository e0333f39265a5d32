"""The Copy shortcut on LibreOffice Writer, on its own X11 backend (gen) and on
GTK 3: every press captures the selected paragraph, the capture leaves the
document unmodified, and a restored clip serves every target as Writer did."""
import os
import signal
import time
import unittest

from office import PARAGRAPH, TEXT_FORMS, Requestor, content_items, copy_file, is_link, quit_asks_nothing, start_writer, wait_for
from harness import SessionTest
from pavlondata import read_clips
from test_clipboard import Driver


class WriterTest(SessionTest):
    tray = False

    def clips(self):
        return read_clips(self.s.data_folder)

    def copy_ten_times(self, pavlon, wid):
        """Presses the global Copy shortcut ten times, tapped and held by turns.
        A tap is over before pavlon takes it (xdotool types through pavlon's
        own XTest device, so its releases could lift pavlon's keys)."""
        for i in range(10):
            self.s.clipboard_set("before %d" % i)
            self.s.focus(wid)
            before = len(self.clips())
            if i % 2:
                self.s.xdotool("keydown", "ctrl+shift+c")
                time.sleep(0.6)  # past the repeat delay
                self.s.xdotool("keyup", "c")
                self.s.xdotool("keyup", "ctrl+shift")
            else:
                os.kill(pavlon.pid, signal.SIGSTOP)
                try:
                    self.s.key("ctrl+shift+c")
                finally:
                    os.kill(pavlon.pid, signal.SIGCONT)
            wait_for(lambda: len(self.clips()) > before, 10, "copy %d of 10 to make a clip" % (i + 1))
            self.assertEqual(self.clips()[-1]["Content"], PARAGRAPH)

    def check_plugin(self, plugin):
        pavlon = self.s.wait_ready(self.s.start_pavlon())
        writer, wid = start_writer(self.s, plugin)
        self.copy_ten_times(pavlon, wid)

        # What Writer serves, as any program asking for it sees it. Writer
        # renders rich text and the embedded document anew for every request
        # (styles created on the way, zip times, font tables), so their bytes
        # are compared with what the clip took, their types with Writer's.
        x = Requestor(self.s.display)
        self.addCleanup(x.close)
        served = x.everything()
        self.assertIn("UTF8_STRING", served)
        self.assertTrue(any(is_link(t) for t in x.targets()), "Writer offers its link target")

        # Nothing changed in the document: Writer quits without asking to save.
        self.assertTrue(quit_asks_nothing(self.s, writer, wid), "Writer asked to save after the captures")

        # The last clip, restored, serves each target as Writer did.
        d = Driver(self.s)
        kept = content_items(self.clips()[-1]["FileName"])
        copy_file(self.clips()[-1]["FileName"], os.path.join(d.folder, "clip"))
        self.assertEqual(d.ask("restore clip"), "0")
        restored = set(x.targets())
        for target, (kind, unit, data) in served.items():
            with self.subTest(target=target):
                self.assertIn(target, restored)
                self.assertEqual(x.served(target), (kind, unit, data if target in TEXT_FORMS else kept[target]))
        self.assertFalse(any(is_link(t) for t in restored), "the clip offers no link target")

    def test_writer_on_its_own_x11_backend(self):
        self.check_plugin("gen")

    def test_writer_on_gtk3(self):
        self.check_plugin("gtk3")


if __name__ == "__main__":
    unittest.main()
