"""Finding a clip by typing in the shown main window, then pasting it with
Enter into the program that had the focus (a GTK entry: zenity)."""
import os
import subprocess

from harness import SessionTest, wait_for
from pavlondata import content_file, write_store

SHOW_KEY = "ctrl+shift+v"  # default show-window shortcut
MAIN = "^Pavlon .* Beta$"  # the main window's title (searches ignore case: not "pavlon-zenity")
CLIPS = ["apple pie", "Banana Split", "cherry", "오늘 회의록", "banana bread"]


class FilterTest(SessionTest):
    def setUp(self):
        super().setUp()
        write_store(self.s.data_folder, [{"name": "%032X1" % i, "text": t} for i, t in enumerate(CLIPS)])
        self.s.wait_ready(self.s.start_pavlon())

    def zenity(self):
        z = self.s.spawn(["zenity", "--entry", "--title", "pavlon-zenity", "--text", "paste here"],
                         stdout=subprocess.PIPE)
        wid = self.s.wait_window("pavlon-zenity", timeout=30)
        self.s.focus(wid)
        return z, wid

    def show_main(self):
        self.s.key(SHOW_KEY)
        wid = self.s.wait_window(MAIN)
        wait_for(lambda: self.s.xdotool("getwindowfocus", check=False) == str(wid), 5, "the main window's focus")
        return wid

    def paste_and_read(self, z, zwid, typed, keys=(), enter="Return"):
        self.show_main()
        for k in keys:
            self.s.key(k)
        self.s.xdotool("type", "--delay", 100, typed)
        self.s.key(enter)
        # The window hides and the focus goes back to zenity, which gets Ctrl+V.
        wait_for(lambda: not self.s.windows(MAIN), 5, "the main window to hide")
        wait_for(lambda: self.s.xdotool("getwindowfocus", check=False) == str(zwid), 5, "zenity's focus")
        wait_for(lambda: self.s.clipboard_get() is not None and self.s.clipboard_get() != b"", 5, "the clip")
        self.s.key("Return")  # zenity prints its entry's text
        out, _ = z.communicate(timeout=15)
        return out.decode("utf-8").strip()

    def test_typing_split_then_enter_pastes_banana_split(self):
        z, wid = self.zenity()
        self.assertEqual(self.paste_and_read(z, wid, "split"), "Banana Split")

    def test_shift_enter_pastes_the_found_clip_as_text_only(self):
        # "cherry" as a browser leaves a copy: HTML beside the text.
        with open(os.path.join(self.s.data_folder, "%032X1" % 2), "wb") as f:
            f.write(content_file([("text/html", b"<i>cherry</i>"), ("UTF8_STRING", b"cherry")]))
        z, wid = self.zenity()
        self.assertEqual(self.paste_and_read(z, wid, "cherr", enter="shift+Return"), "cherry")
        targets = self.s.clipboard_targets()
        self.assertIn("UTF8_STRING", targets)
        self.assertNotIn("text/html", targets)

    def map_keys(self, text):
        """Gives each character of text a key of its own ahead of the typing:
        xdotool otherwise maps a spare key for each character and back again,
        and under load the program reads the key after the map went back."""
        free = [int(line.split()[1]) for line in self.s.run(["xmodmap", "-pke"]).stdout.decode().splitlines()
                if line.startswith("keycode") and line.split("=", 1)[1].strip() == ""]
        for code, char in zip(reversed(free), text):
            self.s.run(["xmodmap", "-e", "keycode %d = 0x%x" % (code, 0x1000000 + ord(char))])

    def test_korean_typed_into_the_filter_line_finds_its_clip(self):
        self.map_keys("회의")
        z, wid = self.zenity()
        self.assertEqual(self.paste_and_read(z, wid, "회의", keys=["ctrl+f"]), "오늘 회의록")
