"""A clip's tooltip in the shown main window: the whole text of a long,
many-line clip, where the cell shows one cut line."""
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
