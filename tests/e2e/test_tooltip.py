"""A clip's tooltip in the shown main window: the whole text of a long,
many-line clip, where the cell shows one cut line, however the content file
keeps it."""
from gridharness import GridSessionTest
from harness import wait_for
from pavlondata import write_store

LINES = ["line %02d of the meeting notes" % i for i in range(1, 31)]


class ToolTipTest(GridSessionTest):
    def test_hovering_a_clip_shows_its_whole_text(self):
        write_store(self.s.data_folder, [{"name": "%032X1" % 1, "text": "\n".join(LINES)},
                                         {"name": "%032X1" % 2, "text": "short"}])
        self.start()
        wid = self.show_main()
        top = self.first_row_top(wid, 1)  # the last clip is selected after loading
        before = self.s.visible_windows(self.pavlon.pid)
        self.s.xdotool("mousemove", "--window", wid, self.column_x(wid, 1), top + 11)
        tips = wait_for(lambda: self.s.visible_windows(self.pavlon.pid) - before, 10, "the tooltip")
        tip = self.s.geometry(max(tips))
        # Thirty lines, one under the other: far taller than a row.
        self.assertGreater(tip.height, 30 * 10, tip)

    def test_a_long_text_kept_compressed_shows_its_tooltip(self):
        # Over 64 KiB: the capture keeps it as a zstd frame.
        text = "\n".join("line %04d of the long meeting notes" % i for i in range(1, 3001))
        self.start()
        self.s.start_target(title="empty-source", text="", select=False)
        self.s.key(self.copy_key)
        self.s.clipboard_set(text)
        clip = self.wait_elements("the long clip", lambda e: any(c["Content"].startswith("line 0001") for c in e))[-1]
        with open(clip["FileName"], "rb") as f:
            stored = f.read()
        self.assertEqual(stored[:1], b"\x02")
        self.assertLess(len(stored), len(text))
        wid = self.show_main()
        top = self.first_row_top(wid, 0)  # the one clip, selected
        before = self.s.visible_windows(self.pavlon.pid)
        self.s.xdotool("mousemove", "--window", wid, self.column_x(wid, 1), top + 11)
        tips = wait_for(lambda: self.s.visible_windows(self.pavlon.pid) - before, 10, "the tooltip")
        self.assertGreater(self.s.geometry(max(tips)).height, 30 * 10)
