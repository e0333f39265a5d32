"""The tray tells what the hotkeys cannot: a shortcut another program holds
(taken first by a grabber of our own) brings a balloon, and an armed capture
shows on the icon until the tray menu cancels it."""
import os
import subprocess
import sys
import time

from harness import SessionTest, read_line, wait_for
from pavlondata import read_clips
import trayhelp as th

GRABBER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "keygrabber.py")
BADGE = (0xF2, 0x8C, 0x28)  # the orange badge of an armed capture


class TrayHotKeysTest(SessionTest):
    def badge_pixels(self, g, name):
        return sum(1 for c in th.pixels(self.s, name, g) if th.near(c, BADGE, 30))

    def balloon_shown(self, p):
        """A wide window of pavlon on the screen while its main window is hidden."""
        return any((self.s.geometry(w) or (0, 0, 0, 0))[2] > 100 for w in self.s.visible_windows(p.pid))

    def test_a_shortcut_another_program_holds_is_told_in_a_balloon(self):
        grabber = self.s.spawn([sys.executable, GRABBER, "ctrl+shift+c"], stdout=subprocess.PIPE)
        self.assertEqual(read_line(grabber.stdout, 10, "the grabber").strip(), b"grabbed")
        p = self.s.wait_ready(self.s.start_pavlon())
        wait_for(lambda: self.balloon_shown(p), 10, "the balloon naming the refused shortcut")
        self.s.screenshot("tray-refused-shortcut.png")

    def test_no_balloon_when_every_shortcut_is_free(self):
        p = self.s.wait_ready(self.s.start_pavlon())
        th.wait_icon(self.s, p.pid)
        time.sleep(1.0)
        self.assertFalse(self.balloon_shown(p))

    def test_an_armed_capture_shows_on_the_icon_and_the_tray_item_cancels_it(self):
        p = self.s.wait_ready(self.s.start_pavlon())
        icon, g = th.wait_icon(self.s, p.pid)
        self.assertEqual(self.badge_pixels(g, "tray-idle.png"), 0)
        # Nothing selected: the copy copies nothing and the capture stays armed.
        self.s.start_target(title="nothing-selected", text="", select=False)
        self.s.key("ctrl+shift+c")
        wait_for(lambda: self.badge_pixels(g, "tray-armed.png") > 10, 10, "the armed badge on the icon")

        before = self.s.visible_windows(p.pid)
        x, y = th.centre(g)
        self.s.xdotool("mousemove", x, y, "click", 3)
        wait_for(lambda: self.s.visible_windows(p.pid) - before, 10, "the tray menu")
        self.s.screenshot("tray-armed-menu.png")
        self.s.key("Down", "Down", "Return")  # 보이기, then the cancel item
        wait_for(lambda: self.badge_pixels(g, "tray-cancelled.png") == 0, 10, "the badge to go")
        self.assertFalse(self.s.windows("^Pavlon .*Beta$"), "the cancel item is not 보이기")

        # A later copy anywhere is not captured.
        self.s.clipboard_set("a password copied later")
        time.sleep(1.0)
        self.assertEqual(read_clips(self.s.data_folder), [])
