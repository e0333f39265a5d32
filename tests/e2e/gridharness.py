"""Helpers of the grid tests: clips made by real captures, the main window's
grid found on screen, clicks into its cells, and the clip store read back."""
import os
import re
import subprocess

from harness import SessionTest, wait_for
from pavlondata import read_elements

COPY_KEY = "ctrl+shift+c"   # default global copy shortcut
SHOW_KEY = "ctrl+shift+v"   # default show-window shortcut
ROW_HEIGHT = 22
NUMBER_X = 25               # inside the Number column
BAND_X = 6                  # left of the row numbers


class GridSessionTest(SessionTest):
    copy_key = COPY_KEY

    def start(self, config=None):
        if config:
            os.makedirs(self.s.data_folder, mode=0o700, exist_ok=True)
            with open(self.s.data_file("config.ini"), "w") as f:
                f.write("[Pavlon]\r\n" + "".join("%s=%s\r\n" % kv for kv in config.items()))
        self.pavlon = self.s.wait_ready(self.s.start_pavlon())
        self.targets = 0

    # --- the store ----------------------------------------------------------
    def elements(self):
        return read_elements(self.s.data_file("clipdata.xml"))

    def wait_elements(self, what, condition, timeout=10):
        """The elements once condition holds for them; an empty list counts too."""
        met = []

        def check():
            e = self.elements()
            if condition(e):
                met.append(e)
                return True
            return False

        wait_for(check, timeout, what)
        return met[-1]

    # --- clips --------------------------------------------------------------
    def capture(self, text):
        """A text clip made the user's way: select in a program, press the copy hotkey."""
        before = len(self.elements())
        self.targets += 1
        p, wid = self.s.start_target(title="source-%d" % self.targets, text=text, select=True)
        self.s.key(self.copy_key)
        self.wait_elements("the clip %r" % text,
                           lambda e: len(e) == before + 1 and e[-1]["Content"] == text)
        self.s.stop(p)
        return self.elements()[-1]

    def paste_target(self, title="paste-target"):
        out = os.path.join(self.s.root, title + ".txt")
        p, wid = self.s.start_target(title=title, text="", select=False, out=out)
        return p, wid, out

    # --- the main window and its grid ---------------------------------------
    def show_main(self):
        self.s.key(SHOW_KEY)
        wid = self.s.wait_window("Pavlon")
        wait_for(lambda: self.s.xdotool("getwindowfocus", check=False) == str(wid), 5, "the main window's focus")
        return wid

    def main_visible(self):
        return bool(self.s.windows("Pavlon"))

    def grab(self, wid, name):
        path = os.path.join(self.s.root, name)
        self.s.run(["import", "-window", str(wid), path])
        return path

    def column_pixels(self, png, x):
        """The pixels of one column of a screenshot, top to bottom, as (r, g, b)."""
        out = subprocess.run(["convert", png, "-crop", "1x100000+%d+0" % x, "+repage", "-depth", "8", "txt:-"],
                             capture_output=True, check=True).stdout.decode()
        pixels = []
        for line in out.splitlines():
            m = re.match(r"\s*\d+,(\d+):\s*\((\d+),(\d+),(\d+)", line)
            if m:
                pixels.append(tuple(int(v) for v in m.groups()[1:]))
        return pixels

    def pixel(self, png, x, y):
        return self.column_pixels(png, x)[y]

    @staticmethod
    def is_highlight(rgb):
        r, g, b = rgb
        return b > 150 and b - r > 80

    def selected_band(self, wid):
        """(top, bottom) of the selected rows in the Number column, window-relative."""
        png = self.grab(wid, "band.png")
        col = self.column_pixels(png, BAND_X)
        ys = [y for y, rgb in enumerate(col) if self.is_highlight(rgb)]
        if not ys:
            return None
        return ys[0], ys[-1]

    def column_x(self, wid, column):
        width = self.s.geometry(wid).width
        right = width - 2
        return {0: NUMBER_X, 1: (50 + right - 450) // 2,
                2: right - 375, 3: right - 225, 4: right - 75}[column]

    def first_row_top(self, wid, selected_row):
        """The top of row 0, found from the selected row (all rows of text)."""
        band = wait_for(lambda: self.selected_band(wid), 5, "a selected row")
        return band[0] - selected_row * ROW_HEIGHT

    def click_cell(self, wid, top, row, column, repeat=1, modifiers=None):
        x = self.column_x(wid, column)
        y = top + row * ROW_HEIGHT + ROW_HEIGHT // 2
        self.s.xdotool("mousemove", "--window", wid, x, y)
        if modifiers:
            self.s.xdotool("keydown", modifiers)
        self.s.xdotool("click", "--repeat", repeat, "--delay", 60, 1)
        if modifiers:
            self.s.xdotool("keyup", modifiers)

    def editor_open(self, wid, top, row, column):
        """True while the cell's editor shows: its row is selected, yet the
        right half of the cell's middle line carries no selection colour (the
        editor covers it; its own text, selected, sits at the left)."""
        png = self.grab(wid, "editor.png")
        y = top + row * ROW_HEIGHT + ROW_HEIGHT // 2
        if not self.is_highlight(self.pixel(png, BAND_X, y)):
            return False
        x = self.column_x(wid, column)
        return not any(self.is_highlight(self.pixel(png, xx, y)) for xx in range(x + 10, x + 61, 10))

    def open_editor(self, wid, top, row, column):
        """Clicks a shortcut cell and waits until its editor takes the keys."""
        self.click_cell(wid, top, row, column)
        wait_for(lambda: self.editor_open(wid, top, row, column), 10,
                 "the editor of row %d, column %d" % (row, column))

    def set_cell(self, wid, top, row, column, key):
        """Types key into a shortcut cell, then leaves it: the shortcut is stored when the edit ends."""
        self.open_editor(wid, top, row, column)
        self.s.key(key)
        self.click_cell(wid, top, row, 0)

    def wait_box(self, name="오류"):
        return self.s.wait_window(name, 10)

    def close_box(self, box):
        self.s.focus(box)
        self.s.key("Return")
        wait_for(lambda: not self.s.windows("오류"), 10, "the box to close")
