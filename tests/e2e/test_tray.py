"""Pavlon's tray icon in a real tray host (trayer): shown, its menu, its
double click, and a tray host that starts late."""
import os
import time

from harness import Session, SessionTest, read_text, wait_for
from pavlondata import write_store
import trayhelp as th


class TrayIconTest(SessionTest):
    def start(self):
        p = self.s.wait_ready(self.s.start_pavlon())
        wid, g = th.wait_icon(self.s, p.pid)
        return p, wid, g

    def open_menu(self, p, g):
        """Right-clicks the icon; returns the geometry of the menu that opened."""
        before = self.s.visible_windows(p.pid)
        x, y = th.centre(g)
        self.s.xdotool("mousemove", x, y, "click", 3)

        def menu():
            for w in self.s.visible_windows(p.pid):
                mg = self.s.geometry(w)
                if w not in before and mg and mg[3] > 20:
                    return w, mg
            return None
        return wait_for(menu, 10, "the tray menu")

    def main_window_shown(self):
        return [w for w in self.s.windows("Pavlon") if (self.s.geometry(w) or (0, 0, 0, 0))[2] >= 640]

    def test_icon_sits_in_the_tray_and_shows_the_program_picture(self):
        p, wid, g = self.start()
        self.assertEqual((g[2], g[3]), (22, 22))
        self.assertEqual(self.main_window_shown(), [], "the main window stays hidden")
        px = th.pixels(self.s, "tray-icon.png", g)
        blue = sum(1 for c in px if th.near(c, th.ICON_BLUE))
        self.assertGreater(blue, len(px) // 5, "the icon's blue board is drawn in the tray")

    def test_right_click_opens_the_tray_menu_and_exit_ends_with_status_zero(self):
        p, wid, g = self.start()
        _, mg = self.open_menu(p, g)
        self.s.screenshot("tray-menu.png")
        # Two items around a separator: "보이기" on top, "종료" at the bottom.
        self.s.xdotool("mousemove", mg[0] + mg[2] // 2, mg[1] + mg[3] - 10, "click", 1)
        self.assertEqual(p.wait(10), 0)
        # Exit from the tray saves the placement like File > Exit.
        with open(self.s.data_file("form.dat"), "rb") as f:
            self.assertTrue(f.read().startswith(b"object TVMApplicationInfo\r\n"))

    def test_show_item_shows_the_main_window(self):
        p, wid, g = self.start()
        _, mg = self.open_menu(p, g)
        self.s.xdotool("mousemove", mg[0] + mg[2] // 2, mg[1] + 10, "click", 1)
        wait_for(lambda: self.main_window_shown(), 10, "the main window after 보이기")
        self.assertIsNone(p.poll())

    def test_the_menu_lists_the_last_clips_and_one_pastes_into_the_focused_program(self):
        texts = ["clip %d" % n for n in range(1, 12)] + ["newest & last\nsecond line"]
        write_store(self.s.data_folder, [{"name": "%032X1" % i, "text": t} for i, t in enumerate(texts)])
        p, wid, g = self.start()
        out = os.path.join(self.s.root, "tray-paste.txt")
        self.s.start_target(title="tray-paste", text="", select=False, out=out)
        _, mg = self.open_menu(p, g)
        self.s.screenshot("tray-menu-recent.png")
        # Ten clips above Show: the newest first.
        self.s.key("Down", "Return")
        wait_for(lambda: read_text(out) == texts[-1], 10, "the newest clip pasted into the focused program")
        self.assertEqual(self.main_window_shown(), [], "the window stays hidden")
        # The eleventh line is Show, below the ten clips and their separator
        # (the menu opens again in the same window). Two clicks on the icon
        # closer than the double-click time are a double click.
        time.sleep(0.6)
        x, y = th.centre(g)
        self.s.xdotool("mousemove", x, y, "click", 3)
        wait_for(lambda: any((self.s.geometry(w) or (0, 0, 0, 0))[3] > 200 for w in self.s.visible_windows(p.pid)), 10,
                 "the tray menu again")
        self.s.key(*(["Down"] * 11), "Return")
        wait_for(lambda: self.main_window_shown(), 10, "the main window after Show")

    def test_double_click_shows_the_main_window(self):
        p, wid, g = self.start()
        x, y = th.centre(g)
        self.s.xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 80, 1)
        wait_for(lambda: self.main_window_shown(), 10, "the main window after a double click")
        self.assertIsNone(p.poll())


class LateTrayHostTest(SessionTest):
    tray = False

    def test_without_a_tray_host_pavlon_runs_and_its_icon_comes_when_one_starts(self):
        p = self.s.wait_ready(self.s.start_pavlon())
        time.sleep(0.5)
        self.assertIsNone(p.poll(), self.s.pavlon_log())
        self.assertIsNone(th.embedded_icon(self.s, p.pid))
        self.s.start_tray()
        th.wait_icon(self.s, p.pid)
        self.assertEqual(self.s.stop(p), 0)
