"""The main window stays on a small screen: the first start's place and
size, and an absurd form.dat, both end up inside the work area."""
import os

from harness import Session, SessionTest, wait_for

SCREEN_W, SCREEN_H = 1280, 800


def form_dat(left, top, width, height, state="wsNormal"):
    return ("object TVMApplicationInfo\r\n  Left = %d\r\n  Top = %d\r\n  Width = %d\r\n  Height = %d\r\n"
            "  WindowState = %s\r\nend\r\n" % (left, top, width, height, state)).encode("ascii")


class ScreenFitTest(SessionTest):
    def setUp(self):
        self.s = Session(screen="%dx%dx24" % (SCREEN_W, SCREEN_H))
        self.addCleanup(self.s.close)

    def client_and_frame(self, wid):
        """(x, y, width, height) of window wid's client area on the screen, and
        the top of the window manager's frame around it (xdotool's geometry
        counts the frame's offset twice for a framed window)."""
        out = self.s.run(["xwininfo", "-id", str(wid)], check=False).stdout.decode()
        v = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            if key in ("Absolute upper-left X", "Absolute upper-left Y", "Relative upper-left Y", "Width", "Height"):
                v[key] = int(value)
        if len(v) < 5:
            return None, None
        client = (v["Absolute upper-left X"], v["Absolute upper-left Y"], v["Width"], v["Height"])
        return client, client[1] - v["Relative upper-left Y"]

    def shown_inside(self):
        """Shows the main window; returns its client area once the window,
        frame included, lies on the screen."""
        self.s.key("ctrl+shift+v")
        wid = self.s.wait_window("^Pavlon .*Beta$")

        def inside():
            c, top = self.client_and_frame(wid)
            if c and top >= 0 and c[0] >= 0 and c[0] + c[2] <= SCREEN_W and c[1] + c[3] <= SCREEN_H:
                return c
            return None
        return wid, wait_for(inside, 10, "the whole window on the %dx%d screen" % (SCREEN_W, SCREEN_H))

    def test_the_first_window_shows_whole_with_its_status_bar(self):
        self.s.wait_ready(self.s.start_pavlon())
        wid, g = self.shown_inside()
        self.s.screenshot("screen-fit-first-start.png")
        self.assertEqual(g[2:], (810, 480), "moved up, not shrunk: it fits")

    def test_an_oversized_form_dat_gives_a_window_that_fits(self):
        os.makedirs(self.s.data_folder, mode=0o700, exist_ok=True)
        stored = form_dat(0, 0, 32767, 32767)
        with open(self.s.data_file("form.dat"), "wb") as f:
            f.write(stored)
        p = self.s.wait_ready(self.s.start_pavlon())
        wid, g = self.shown_inside()
        self.assertGreater(g[2], 1200, "as wide as the screen allows")
        self.assertGreater(g[3], 700, "as high as the screen allows")
        self.assertEqual(self.s.stop(p), 0)
        with open(self.s.data_file("form.dat"), "rb") as f:
            self.assertEqual(f.read(), stored, "only the user's own moves change form.dat")
