"""Shortcut fields take the keys pressed into them: Pavlon's own shortcuts
let go while a field records, and a combination that would break typing or
pasting elsewhere is refused with the error box."""
import os
import subprocess
import time

from gridharness import GridSessionTest
from harness import SessionTest, read_text, wait_for
from pavlondata import write_store

F8, F9 = 0x77, 0x78
CTRL_ALT_3 = 0x4000 | 0x8000 | ord("3")
SAVE = (77 + 37, 240 + 12)
CANCEL = (151 + 37, 240 + 12)


def zenity_entry(s, title):
    z = s.spawn(["zenity", "--entry", "--title", title, "--text", "type here"], stdout=subprocess.PIPE)
    wid = s.wait_window(title, timeout=30)
    s.focus(wid)
    return z


class GridFieldsTest(GridSessionTest):
    def test_another_clips_paste_shortcut_pressed_in_a_cell_is_a_duplicate_and_pastes_nothing(self):
        self.start()
        self.capture("kilo")
        self.capture("lima")
        wid = self.show_main()
        top = self.first_row_top(wid, 1)
        self.set_cell(wid, top, 0, 4, "F8")
        self.wait_elements("row 1 pastes on F8", lambda e: e[0]["ShortCutPaste"] == str(F8))
        self.set_cell(wid, top, 1, 4, "F9")
        self.wait_elements("row 2 pastes on F9", lambda e: e[1]["ShortCutPaste"] == str(F9))
        self.s.clipboard_set("mike")

        # F8 belongs to clip 1; in clip 2's cell it is recorded, not pasted.
        self.set_cell(wid, top, 1, 4, "F8")
        box = self.wait_box()
        self.s.screenshot("fields-duplicate-box.png")
        self.close_box(box)
        # The duplicate clears the cell (a Ctrl+V refusal would have kept F9).
        e = self.wait_elements("the duplicate stored as 0", lambda e: e[1]["ShortCutPaste"] == "0")
        self.assertEqual(e[0]["ShortCutPaste"], str(F8))
        self.assertEqual(self.s.clipboard_get(), b"mike", "clip 1 was not put on the clipboard")

        # The edit is over: F8 is Pavlon's again and pastes clip 1 elsewhere.
        self.s.key("Escape")
        wait_for(lambda: not self.main_visible(), 5, "the window to hide")
        p, target, out = self.paste_target()
        self.s.key("F8")
        wait_for(lambda: read_text(out) == "kilo", 10, "F8 to paste clip 1")

    def test_enter_and_escape_end_a_cell_edit_with_the_combination_and_backspace_clears(self):
        self.start()
        self.capture("november")
        self.capture("oscar")
        wid = self.show_main()
        top = self.first_row_top(wid, 1)
        for row, key, end in ((0, "ctrl+alt+3", "Return"), (1, "ctrl+alt+4", "Escape")):
            self.open_editor(wid, top, row, 4)
            self.s.key(key)
            self.s.key(end)
            value = CTRL_ALT_3 + row
            self.wait_elements("%s stores %s" % (end, key), lambda e: e[row]["ShortCutPaste"] == str(value))
            # The edit is over: the grid has the keys again and shows the combination.
            wait_for(lambda: not self.editor_open(wid, top, row, 4), 10, "the editor to close")
        self.assertFalse(self.s.windows("오류"), "no error box")

        self.open_editor(wid, top, 0, 4)
        self.s.key("BackSpace")
        self.click_cell(wid, top, 0, 0)
        self.wait_elements("Backspace clears row 1", lambda e: e[0]["ShortCutPaste"] == "0")
        self.assertEqual(self.elements()[1]["ShortCutPaste"], str(CTRL_ALT_3 + 1))
        self.s.key("Escape")
        wait_for(lambda: not self.main_visible(), 5, "the window to hide")
        self.assertFalse(self.s.windows("오류"), "no error box")

        # Enter and Escape are nobody's shortcut: Enter still reaches other programs.
        z = zenity_entry(self.s, "pavlon-enter")
        self.s.xdotool("type", "--delay", 20, "oscar")
        self.s.key("Return")
        out, _ = z.communicate(timeout=15)
        self.assertEqual(out.decode().strip(), "oscar", "Return reached zenity")
        # The stored shortcut pastes clip 2 elsewhere.
        p, target, out = self.paste_target()
        self.s.key("ctrl+alt+4")
        wait_for(lambda: read_text(out) == "oscar", 10, "Ctrl+Alt+4 to paste clip 2")


class PrefsFieldsTest(SessionTest):
    def open_prefs(self):
        self.s.key("ctrl+shift+v")  # the global show-window shortcut
        main = self.s.wait_window("^Pavlon .*Beta$")
        self.s.focus(main)
        self.s.menu_command(self.pavlon.pid, "alt+o", "p")
        self.dialog = self.s.wait_window("^Prefrences")
        self.s.focus(self.dialog)

    def refused_save(self):
        windows = self.s.visible_windows(self.pavlon.pid)
        self.s.click(self.dialog, *SAVE)
        box = wait_for(lambda: self.s.visible_windows(self.pavlon.pid) - windows, 10, "the error box").pop()
        self.assertRegex(self.s.xdotool("getwindowname", box), "^오류")
        self.assertTrue(self.s.windows("^Prefrences"), "the dialog stays open")
        self.s.focus(box)
        self.s.key("Return")
        wait_for(lambda: self.s.visible_windows(self.pavlon.pid) <= windows, 10, "the box to close")
        self.s.focus(self.dialog)
        self.s.click(self.dialog, *CANCEL)
        wait_for(lambda: not self.s.windows("^Prefrences"), 10, "the dialog to close")

    def ini(self):
        path = self.s.data_file("config.ini")
        return read_text(path) if os.path.exists(path) else ""

    def test_ctrl_v_for_copy_is_refused_and_ctrl_v_keeps_pasting_in_a_gtk_entry(self):
        self.pavlon = self.s.wait_ready(self.s.start_pavlon())
        before = self.ini()
        self.open_prefs()
        self.s.key("ctrl+v")  # the focus starts in the copy entry
        self.refused_save()
        self.assertEqual(self.ini(), before, "nothing is written")

        self.s.clipboard_set("papa")
        z = zenity_entry(self.s, "pavlon-paste")
        self.s.key("ctrl+v")
        self.s.key("Return")
        out, _ = z.communicate(timeout=15)
        self.assertEqual(out.decode().strip(), "papa")

    def test_a_clips_shortcut_pressed_in_a_field_is_recorded_not_fired(self):
        write_store(self.s.data_folder, [{"name": "Q" * 32 + "1", "text": "quebec", "shortcuts": [0, 0, CTRL_ALT_3]}])
        self.pavlon = self.s.wait_ready(self.s.start_pavlon())
        self.s.clipboard_set("romeo")
        before = self.ini()
        self.open_prefs()
        self.s.key("Tab")
        self.s.key("ctrl+alt+3")  # clip 1's paste shortcut, into the cut entry
        self.refused_save()
        self.assertEqual(self.ini(), before, "nothing is written")
        self.assertEqual(self.s.clipboard_get(), b"romeo", "the clip was not pasted")
        # Outside the dialog the shortcut pastes again.
        z = zenity_entry(self.s, "pavlon-clip")
        self.s.key("ctrl+alt+3")
        wait_for(lambda: self.s.clipboard_get() == "quebec".encode(), 10, "the clip on the clipboard")
        self.s.key("Return")
        out, _ = z.communicate(timeout=15)
        self.assertEqual(out.decode().strip(), "quebec")

    def test_enter_and_escape_end_a_field_with_the_combination(self):
        self.pavlon = self.s.wait_ready(self.s.start_pavlon())
        self.open_prefs()
        # The focus starts in the copy entry; Enter and Escape each pass it on.
        self.s.key("ctrl+alt+3")
        self.s.key("Return")
        self.s.key("ctrl+alt+4")
        self.s.key("Escape")
        self.assertTrue(self.s.windows("^Prefrences"), "Escape in a field leaves the dialog open")
        self.s.key("Delete")  # the paste entry: cleared
        self.s.click(self.dialog, *SAVE)
        wait_for(lambda: not self.s.windows("^Prefrences"), 10, "the dialog to close on Save")
        ini = self.ini()
        for line in ("ShortCutCopy=%d" % CTRL_ALT_3, "ShortCutCut=%d" % (CTRL_ALT_3 + 1), "ShortCutPaste=0"):
            self.assertIn(line, ini)
