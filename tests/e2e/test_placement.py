"""The main window keeps its place and size across runs in form.dat."""
import re

from harness import SessionTest, wait_for


def form_values(path):
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    return dict(re.findall(r"^  (\w+) = (\S+)\r$", text, re.M))


class PlacementTest(SessionTest):
    def show(self):
        self.s.key("ctrl+shift+v")
        return self.s.wait_window("Pavlon")

    def test_a_moved_and_resized_window_comes_back_where_it_was(self):
        p = self.s.wait_ready(self.s.start_pavlon())
        wid = self.show()
        self.s.xdotool("windowsize", wid, 700, 500)
        self.s.xdotool("windowmove", wid, 120, 90)
        wait_for(lambda: (lambda g: g and (g.width, g.height) == (700, 500) and abs(g.x - 120) < 40 and abs(g.y - 90) < 40)(self.s.geometry(wid)),
                 5, "the window to move and resize")
        before = self.s.geometry(wid)
        self.assertEqual(self.s.stop(p), 0)

        values = form_values(self.s.data_file("form.dat"))
        self.assertEqual((values["Width"], values["Height"], values["WindowState"]), ("700", "500", "wsNormal"))

        self.s.wait_ready(self.s.start_pavlon())
        wid = self.show()
        after = wait_for(lambda: (lambda g: g if g and (g.width, g.height) == (700, 500) else None)(self.s.geometry(wid)),
                         5, "the window at its stored size")
        self.assertLess(abs(after.x - before.x), 3)
        self.assertLess(abs(after.y - before.y), 3)
