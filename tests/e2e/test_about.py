"""The About box under a real X server: layout, animation, the credit lines
through the desktop's URL handler (a recording xdg-open on PATH) and the
caption move."""
import os
import subprocess
import time

from harness import BIN_DIR, SessionTest, wait_for

DRIVER = os.path.join(BIN_DIR, "pavlon_aboutdriver")
CAPTION = "대하여..."
TITLE = "Pavlon e2e Title"
MAIL = "mailto:pavlon@example.org"
HOME = "https://pavlon.example.org"


class AboutBoxTest(SessionTest):
    tray = False

    def setUp(self):
        super().setUp()
        fake = os.path.join(self.s.root, "fakebin")
        os.makedirs(fake)
        self.record = os.path.join(self.s.root, "opened")
        for name in ("xdg-open", "xdg-email"):
            path = os.path.join(fake, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\nprintf '%%s\\n' \"$*\" >> '%s'\n" % self.record)
            os.chmod(path, 0o700)
        self.s.env["PATH"] = fake + os.pathsep + self.s.env.get("PATH", "/usr/bin:/bin")

    def open_box(self):
        self.driver = self.s.spawn([DRIVER, "--about", "--title", TITLE])
        wid = self.s.wait_window(CAPTION)
        wait_for(lambda: (self.s.geometry(wid) or (0, 0, 0, 0)).width == 235, 5, "the box's size")
        return wid

    def grab(self, wid):
        return self.s.run(["import", "-window", wid, "-depth", "8", "rgb:-"]).stdout

    def opened(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return f.read().splitlines()

    def animates(self, wid):
        """Waits for a picture of the box that differs from the one taken first."""
        first = self.grab(wid)
        self.assertEqual(len(first), 235 * 163 * 3)
        wait_for(lambda: self.grab(wid) != first, 5, "the animation to move")

    def test_fixed_box_on_top_in_the_middle_that_animates(self):
        wid = self.open_box()
        g = self.s.geometry(wid)
        self.assertEqual((g.width, g.height), (235, 163))
        self.assertLess(abs(g.x + 235 // 2 - 640), 40)
        self.assertLess(abs(g.y + 163 // 2 - 512), 40)
        state = self.s.run(["xprop", "-id", wid, "_NET_WM_STATE"]).stdout.decode()
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        self.animates(wid)
        self.s.screenshot("about-box.png")

    def test_credit_lines_open_mail_and_home_page_and_the_others_nothing(self):
        wid = self.open_box()
        # Lines that open nothing first: had they opened anything, it would be
        # recorded before the mail address.
        # A plain click on the background must not leave the window manager
        # moving the box, or the next clicks would be lost to it.
        for x, y in ((117, 150), (117, 60), (117, 120), (117, 20)):
            self.s.click(wid, x, y)
        self.s.click(wid, 117, 110)
        wait_for(lambda: self.opened(), 10, "the URL handler to be called")
        self.assertEqual(self.opened(), [MAIL])
        self.s.click(wid, 60, 130)
        wait_for(lambda: len(self.opened()) == 2, 10, "the home page")
        self.assertEqual(self.opened(), [MAIL, HOME])

    def test_dragging_the_background_moves_the_box(self):
        wid = self.open_box()
        before = self.s.geometry(wid)
        self.s.xdotool("mousemove", "--window", wid, 117, 20)
        self.s.xdotool("mousedown", "1")
        for _ in range(10):
            self.s.xdotool("mousemove_relative", "--", 10, 8)
            time.sleep(0.03)
        self.s.xdotool("mouseup", "1")
        wait_for(lambda: (self.s.geometry(wid) or before).x != before.x, 5, "the box to move")
        after = self.s.geometry(wid)
        self.assertLess(abs(after.x - before.x - 100), 15)
        self.assertLess(abs(after.y - before.y - 80), 15)

    def test_help_about_in_the_main_window_opens_the_box(self):
        p = self.s.wait_ready(self.s.start_pavlon())
        # The show-window shortcut (Ctrl+Shift+V by default) brings the main window forward.
        self.s.key("ctrl+shift+v")
        main = self.s.wait_window("Pavlon")
        self.s.focus(main)
        self.s.menu_command(p.pid, "alt+h", "a")
        box = self.s.wait_window(CAPTION)
        g = self.s.geometry(box)
        self.assertEqual((g.width, g.height), (235, 163))
        self.animates(box)
        self.s.focus(box)
        self.s.key("Escape")
        wait_for(lambda: self.s.windows(CAPTION) == [], 5, "the box to close")
        self.assertIsNone(p.poll())
        # A second opening gives a fresh box.
        self.s.focus(main)
        self.s.menu_command(p.pid, "alt+h", "a")
        self.s.wait_window(CAPTION)
