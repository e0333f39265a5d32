import os
import time

from gridharness import GridSessionTest
from harness import read_text, wait_for

F8 = 119


class GridEditorTest(GridSessionTest):
    def test_a_paste_cell_takes_f8_and_f8_then_pastes_everywhere(self):
        self.start()
        self.capture("hotel")
        wid = self.show_main()
        top = self.first_row_top(wid, 0)
        self.set_cell(wid, top, 0, 4, "F8")
        self.wait_elements("ShortCutPaste 119", lambda e: e and e[0]["ShortCutPaste"] == str(F8))
        self.s.key("Escape")
        wait_for(lambda: not self.main_visible(), 5, "the window to hide")
        p, target, out = self.paste_target()
        self.s.key("F8")
        wait_for(lambda: read_text(out) == "hotel", 10, "the F8 paste")

    def test_ctrl_shift_c_is_refused_and_the_cell_keeps_its_value(self):
        # The global copy shortcut moves out of the way so the combination reaches the cell.
        self.copy_key = "ctrl+shift+F9"
        self.start(config={"ShortCutCopy": 0x6000 + 0x78})
        self.capture("india")
        wid = self.show_main()
        top = self.first_row_top(wid, 0)
        self.set_cell(wid, top, 0, 2, "F8")
        self.wait_elements("ShortCutCopy 119", lambda e: e and e[0]["ShortCutCopy"] == str(F8))
        self.open_editor(wid, top, 0, 2)
        self.s.key("ctrl+shift+c")
        self.click_cell(wid, top, 0, 0)
        box = self.wait_box()
        self.s.screenshot("grid-refused-ctrl-shift-c.png")
        self.close_box(box)
        time.sleep(0.3)
        self.assertEqual(self.elements()[0]["ShortCutCopy"], str(F8))
        # The former shortcut still works: F8 copies into the clip again.
        self.s.key("Escape")
        wait_for(lambda: not self.main_visible(), 5, "the window to hide")
        p, src = self.s.start_target(title="recopy", text="juliet", select=True)
        self.s.key("F8")
        self.wait_elements("the clip recaptured", lambda e: len(e) == 1 and e[0]["Content"] == "juliet")

    def test_a_duplicate_is_refused_and_the_cell_emptied(self):
        self.start()
        self.capture("kilo")
        self.capture("lima")
        wid = self.show_main()
        top = self.first_row_top(wid, 1)
        self.set_cell(wid, top, 0, 4, "F8")
        self.wait_elements("row 1 pastes on F8", lambda e: e[0]["ShortCutPaste"] == str(F8))
        self.set_cell(wid, top, 1, 3, "F8")
        box = self.wait_box()
        # The box names row number 1; its text is in the screenshot.
        self.s.screenshot("grid-duplicate-names-row-1.png")
        self.close_box(box)
        e = self.wait_elements("the refused cell stored as 0", lambda e: e[1]["ShortCutCut"] == "0")
        self.assertEqual(e[0]["ShortCutPaste"], str(F8))
