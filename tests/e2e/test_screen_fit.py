"""The main window stays on the screen: the first start's place and size
on a small screen, an absurd form.dat, and a work area that shrinks under
a shown window all end up with the whole window inside the work area."""
import os

from harness import Session, SessionTest, wait_for

SCREEN_W, SCREEN_H = 1280, 800


def form_dat(left, top, width, height, state="wsNormal"):
    return ("object TVMApplicationInfo\r\n  Left = %d\r\n  Top = %d\r\n  Width = %d\r\n  Height = %d\r\n"
            "  WindowState = %s\r\nend\r\n" % (left, top, width, height, state)).encode("ascii")


def write_form_dat(s, data):
    os.makedirs(s.data_folder, mode=0o700, exist_ok=True)
    with open(s.data_file("form.dat"), "wb") as f:
        f.write(data)


def client_and_frame(s, wid):
    """(x, y, width, height) of window wid's client area on the screen, and
    the top of the window manager's frame around it (xdotool's geometry
    counts the frame's offset twice for a framed window)."""
    out = s.run(["xwininfo", "-id", str(wid)], check=False).stdout.decode()
    v = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        if key in ("Absolute upper-left X", "Absolute upper-left Y", "Relative upper-left Y", "Width", "Height"):
            v[key] = int(value)
    if len(v) < 5:
        return None, None
    client = (v["Absolute upper-left X"], v["Absolute upper-left Y"], v["Width"], v["Height"])
    return client, client[1] - v["Relative upper-left Y"]


def wait_inside(s, wid, width, height, what):
    """The client area once the window, frame included, lies in width x height."""
    def inside():
        c, top = client_and_frame(s, wid)
        if c and top >= 0 and c[0] >= 0 and c[0] + c[2] <= width and c[1] + c[3] <= height:
            return c
        return None
    return wait_for(inside, 10, what)


def show_main(s):
    s.key("ctrl+shift+v")
    return s.wait_window("^Pavlon .*Beta$")


class SmallScreenTest(SessionTest):
    def setUp(self):
        self.s = Session(screen="%dx%dx24" % (SCREEN_W, SCREEN_H))
        self.addCleanup(self.s.close)

    def test_the_first_window_shows_whole_with_its_status_bar(self):
        self.s.wait_ready(self.s.start_pavlon())
        c = wait_inside(self.s, show_main(self.s), SCREEN_W, SCREEN_H, "the whole first window on 1280x800")
        self.s.screenshot("screen-fit-first-start.png")
        self.assertEqual(c[2:], (810, 480), "moved up, not shrunk: it fits")

    def test_an_oversized_form_dat_gives_a_window_that_fits(self):
        stored = form_dat(0, 0, 32767, 32767)
        write_form_dat(self.s, stored)
        p = self.s.wait_ready(self.s.start_pavlon())
        c = wait_inside(self.s, show_main(self.s), SCREEN_W, SCREEN_H, "the 32767 x 32767 window on 1280x800")
        self.assertGreater(c[2], 1200, "as wide as the screen allows")
        self.assertGreater(c[3], 700, "as high as the screen allows")
        self.assertEqual(self.s.stop(p), 0)
        with open(self.s.data_file("form.dat"), "rb") as f:
            self.assertEqual(f.read(), stored, "only the user's own moves change form.dat")


class ShrinkingWorkAreaTest(SessionTest):
    tray = False

    def test_a_panel_that_takes_the_bottom_moves_the_shown_window_up(self):
        write_form_dat(self.s, form_dat(300, 500, 810, 480))  # on 1280x1024 its frame ends at 1005
        self.s.wait_ready(self.s.start_pavlon())
        wid = show_main(self.s)
        wait_inside(self.s, wid, 1280, 1024, "the window at its stored place")
        # A 60-pixel panel with a strut: the work area ends at 964.
        self.s.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                      "--height", "60", "--SetPartialStrut", "true", "--SetDockType", "true", "--transparent", "false"])
        c = wait_inside(self.s, wid, 1280, 964, "the window above the new panel")
        self.assertEqual(c[2:], (810, 480))
