"""Balloons, tips and events of a tray icon on the real Qt tray, in trayer.

pavlon_traydriver holds one TNotifyIcon and takes commands on stdin; it reads
Qt's own balloon and tooltip back, so the tests see what the user sees, and a
screenshot of each balloon is kept among the artifacts."""
import time

from harness import SessionTest, wait_for
import trayhelp as th

TITLE = "Pavlon 0.9.0.1 Beta"


class TrayBalloonTest(SessionTest):
    def setUp(self):
        super().setUp()
        self.d = th.Driver(self.s)
        self.icon, self.g = th.wait_icon(self.s, self.d.p.pid)
        self.d.send("balloon-title " + TITLE)

    def shows(self):
        return sum(1 for line in list(self.d.lines) if line == "event BalloonShow")

    def popup_window(self):
        for w in self.s.visible_windows(self.d.p.pid):
            if w != self.icon:
                return w, self.s.geometry(w)
        return None

    def test_each_new_text_shows_a_balloon_with_title_text_and_information_icon(self):
        self.d.send("text 첫 번째 클립: hello")
        self.d.wait_line("event BalloonShow")
        self.assertEqual(self.d.balloon(), (True, [TITLE, "첫 번째 클립: hello"]))
        _, bg = wait_for(self.popup_window, 10, "the balloon window")
        px = th.pixels(self.s, "tray-balloon.png", bg)
        # Qt draws the information icon in blue on the balloon.
        self.assertTrue(any(c[2] > 150 and c[0] < 120 for c in px), "an information icon")
        self.assertLess(abs((bg[0] + bg[2]) - (self.g[0] + self.g[2] // 2)), 60, "the balloon points at the icon")

        # The same text again is no change; cleared first, it shows again.
        self.d.send("text 첫 번째 클립: hello")
        self.d.query("balloon")
        self.assertEqual(self.shows(), 1)
        self.d.send("text ")
        self.d.send("text 첫 번째 클립: hello")
        wait_for(lambda: self.shows() == 2, 10, "a second balloon")
        self.assertEqual(self.d.balloon(), (True, [TITLE, "첫 번째 클립: hello"]))

    def test_clicking_the_balloon_raises_balloon_click_and_closes_it(self):
        self.d.send("text click me")
        self.d.wait_line("event BalloonShow")
        _, bg = wait_for(self.popup_window, 10, "the balloon window")
        self.s.xdotool("mousemove", bg[0] + 30, bg[1] + bg[3] - 15, "click", 1)
        self.d.wait_line("event BalloonClick")
        wait_for(lambda: not self.d.balloon()[0], 10, "the balloon to close")
        self.assertFalse(self.d.seen("event BalloonDismiss"))

    def test_pressing_the_icon_under_a_balloon_is_no_balloon_click(self):
        self.d.send("text press the icon")
        self.d.wait_line("event BalloonShow")
        x, y = th.centre(self.g)
        self.s.xdotool("mousemove", x, y, "click", 1)
        self.d.wait_line("event Click")
        self.d.wait_line("event BalloonHide")
        wait_for(lambda: not self.d.balloon()[0], 10, "the balloon to close")
        self.assertFalse(self.d.seen("event BalloonClick"))

    def test_balloon_goes_away_after_its_timeout(self):
        self.d.send("timeout 1")
        self.d.send("text short-lived")
        self.d.wait_line("event BalloonShow")
        started = time.monotonic()
        self.d.wait_line("event BalloonDismiss", timeout=10)
        self.assertGreaterEqual(time.monotonic() - started, 0.8)
        wait_for(lambda: not self.d.balloon()[0], 5, "Qt's balloon to close")
        self.assertFalse(self.d.seen("event BalloonClick"))

    def test_long_texts_reach_qt_cut(self):
        title = "T" * 100
        text = " ".join(["단어%03d" % i for i in range(60)])  # 359 characters
        self.d.send("balloon-title " + title)
        self.d.send("text " + text)
        self.d.wait_line("event BalloonShow")
        self.assertEqual(self.d.balloon(), (True, [title[:63], text[:255]]))
        self.s.screenshot("tray-balloon-long.png")

    def test_tip_shows_the_title_cut_to_127(self):
        self.d.send("title " + "팁" * 200)
        x, y = th.centre(self.g)
        self.s.xdotool("mousemove", x - 3, y - 3, "mousemove", x, y)
        wait_for(lambda: self.d.query("tooltip").startswith("1 "), 10, "the tip")
        self.assertEqual(self.d.query("tooltip"), "1 " + "팁" * 127)
        self.s.screenshot("tray-tip.png")

    def test_clicks_become_the_icons_events(self):
        x, y = th.centre(self.g)
        self.s.xdotool("mousemove", x, y, "click", 1)
        self.d.wait_line("event Click")
        self.assertFalse(self.d.seen("event DblClick"))
        self.s.xdotool("sleep", 1, "click", "--repeat", 2, "--delay", 80, 1)
        self.d.wait_line("event DblClick")
        self.s.xdotool("click", 3)
        self.d.wait_line("event ContextPopup")
        # The menu opened by the right button is the driver's: pick its last item.
        wait_for(lambda: self.popup_window(), 10, "the menu")
        _, mg = self.popup_window()
        self.s.xdotool("mousemove", mg[0] + mg[2] // 2, mg[1] + mg[3] - 10, "click", 1)
        self.d.wait_line("menu 종료")

    def test_hidden_icon_leaves_the_tray_and_comes_back(self):
        self.d.send("hidden 1")
        wait_for(lambda: th.embedded_icon(self.s, self.d.p.pid) is None, 10, "the icon to leave")
        self.d.send("hidden 0")
        th.wait_icon(self.s, self.d.p.pid)
        self.d.send("visible 0")
        wait_for(lambda: th.embedded_icon(self.s, self.d.p.pid) is None, 10, "the icon to go")
        self.d.send("visible 1")
        th.wait_icon(self.s, self.d.p.pid)
        self.assertFalse(any(line.startswith("error") for line in self.d.lines), self.d.lines)
