"""The preferences dialog on a real X server, opened by a small driver
program over the real platform: its layout, keys pressed into its hot-key
entries, its buttons, the close box and the duplicate refusal's box."""
import os
import subprocess

from harness import BIN_DIR, SessionTest, wait_for

DRIVER = os.path.join(BIN_DIR, "pavlon_prefsdriver")

# Client coordinates: x, y, width, height (children of a group box are
# placed in the group, which sits at the given offset).
LAYOUT = {
    "gbShortCut": (0, 4, 228, 93),
    "hkCopy": (68, 4 + 16, 145, 19),
    "hkCut": (68, 4 + 40, 145, 19),
    "hkPaste": (68, 4 + 64, 145, 19),
    "gbTray": (0, 100, 228, 41),
    "chkShowBalloon": (12, 100 + 16, 209, 17),
    "gbAutomaticallyStart": (0, 148, 228, 41),
    "chkAutomaticallyStart": (12, 148 + 16, 209, 17),
    "gbSync": (0, 192, 228, 45),
    "edSyncFolder": (12, 192 + 17, 150, 21),
    "btnSyncFolder": (166, 192 + 16, 55, 23),
    "btnDefault": (3, 240, 75, 25),
    "btnSave": (77, 240, 75, 25),
    "btnCancel": (151, 240, 75, 25),
}
LABELS = {"lblCopy": (16, 4 + 20), "lblCut": (16, 4 + 44), "lblPaste": (16, 4 + 68)}


class PrefsDialogTest(SessionTest):
    tray = False

    def open_dialog(self):
        self.out = os.path.join(self.s.root, "driver.out")
        self.driver = self.s.spawn([DRIVER], stdout=open(self.out, "w"), stderr=subprocess.STDOUT)
        wait_for(lambda: "shown" in self.output(), 15, "the dialog to show")
        self.wid = self.s.wait_window("^Prefrences")
        self.s.focus(self.wid)
        return self.wid

    def output(self):
        with open(self.out, encoding="utf-8") as f:
            return f.read()

    def finished(self):
        self.assertEqual(self.driver.wait(10), 0)
        values = {}
        for line in self.output().splitlines():
            name, _, rest = line.partition(" ")
            values.setdefault(name, rest)
        return values

    def click(self, control):
        x, y, w, h = LAYOUT[control]
        self.s.click(self.wid, x + w // 2, y + h // 2)

    def test_layout_and_keys_pressed_into_the_entries(self):
        wid = self.open_dialog()
        geometry = self.s.xdotool("getwindowgeometry", wid)
        self.assertIn("Geometry: 460x267", geometry)
        shown = {}
        for line in self.output().splitlines():
            if line.startswith("geometry "):
                _, name, x, y, w, h = line.split()
                shown[name] = (int(x), int(y), int(w), int(h))
        for name, rect in LAYOUT.items():
            self.assertEqual(shown[name], rect, name)
        for name, pos in LABELS.items():
            self.assertEqual(shown[name][:2], pos, name)

        # The focus starts in the copy entry; Tab moves on. A key with no
        # modifier, or with Shift alone, gets Alt; Backspace clears.
        self.s.key("ctrl+alt+k")
        self.s.key("Tab")
        self.s.key("a")
        self.s.key("Tab")
        self.s.key("shift+F5")
        self.s.key("BackSpace")
        self.s.key("shift+exclam")
        self.s.screenshot("prefs-dialog.png")
        self.click("btnSave")
        v = self.finished()
        self.assertEqual(v["result"], "accepted")
        self.assertEqual(v["hkCopy"], "%d Ctrl+Alt+K" % (0x4000 | 0x8000 | 0x4B))
        self.assertEqual(v["hkCut"], "%d Alt+A" % (0x8000 | 0x41))
        self.assertEqual(v["hkPaste"], "%d Shift+Alt+1" % (0x2000 | 0x8000 | 0x31))

    def test_default_button_then_close_box_is_cancel(self):
        self.open_dialog()
        self.s.key("ctrl+alt+k")
        self.click("chkShowBalloon")
        self.click("btnDefault")
        self.s.key("alt+F4")  # the window manager's close, as the close box does
        v = self.finished()
        self.assertEqual(v["result"], "rejected")
        self.assertEqual(v["hkCopy"], "24643 Shift+Ctrl+C")
        self.assertEqual(v["chkShowBalloon"], "1")

    def test_duplicate_shortcut_shows_an_error_box_and_keeps_the_dialog(self):
        self.open_dialog()
        # The stored cut shortcut (a fresh installation's Ctrl+Shift+X).
        self.s.key("ctrl+shift+x")
        before = self.s.visible_windows(self.driver.pid)
        self.click("btnSave")
        box = wait_for(lambda: self.s.visible_windows(self.driver.pid) - before, 10, "the error box")
        self.s.screenshot("prefs-duplicate.png")
        self.assertIsNone(self.driver.poll(), "the dialog stays open")
        self.s.focus(box.pop())
        self.s.key("Return")
        wait_for(lambda: self.s.visible_windows(self.driver.pid) <= before, 10, "the box to close")
        self.s.focus(self.wid)
        self.click("btnCancel")
        v = self.finished()
        self.assertEqual(v["result"], "rejected")
        self.assertEqual(v["hkCopy"], "24664 Shift+Ctrl+X")
