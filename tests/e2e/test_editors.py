"""Copy, cut and paste through the hotkeys in editors with keys of their own:
emacs with its default settings (M-w, C-w, C-y) and gvim (its Visual
selection is PRIMARY; Shift+Insert puts it in, in Normal and Insert mode)."""
import os
import unittest

from harness import SessionTest, read_text, wait_for
from pavlondata import write_store

CTRL_ALT = 0x4000 | 0x8000
CLIP = "yanked clip"


class EditorTest(SessionTest):
    def setUp(self):
        super().setUp()
        write_store(self.s.data_folder, [
            {"name": "E" * 32 + "1", "text": CLIP, "shortcuts": [0, 0, CTRL_ALT | ord("1")]},
        ])
        self.pavlon = self.s.wait_ready(self.s.start_pavlon())

    def file(self, name, text):
        path = os.path.join(self.s.root, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def wait_new_clip(self, count):
        clips = self.wait_clips(count)
        return clips[-1]["Content"]


class EmacsTest(EditorTest):
    def start_emacs(self, path):
        self.s.spawn(["emacs", "-Q", "--title", "pavlon-emacs", "--eval", "(blink-cursor-mode 0)", path])
        wid = self.s.wait_window("pavlon-emacs", timeout=30)
        self.s.focus(wid)
        return wid

    def test_copy_takes_the_region_and_the_next_letter_is_typed(self):
        path = self.file("copy.txt", "first line\nsecond line\n")
        self.start_emacs(path)
        self.s.key("alt+less", "ctrl+space", "ctrl+e")  # the first line as the region
        self.s.key("ctrl+shift+c")
        self.assertEqual(self.wait_new_clip(2), "first line")
        # M-w left no prefix behind: the letter is inserted, at the region's end.
        self.s.key("Z")
        self.s.key("ctrl+x", "ctrl+s")
        wait_for(lambda: read_text(path) == "first lineZ\nsecond line\n", 10, "the file saved with the letter")

    def test_cut_kills_the_region_and_paste_yanks_the_clip(self):
        path = self.file("cut.txt", "keep\nto be cut\n")
        self.start_emacs(path)
        self.s.key("alt+less", "ctrl+n", "ctrl+space", "ctrl+e")
        self.s.key("ctrl+shift+x")
        self.assertEqual(self.wait_new_clip(2), "to be cut")
        self.s.key("ctrl+alt+1")  # clip 1's Paste: C-y
        self.s.key("ctrl+x", "ctrl+s")
        wait_for(lambda: read_text(path) == "keep\n%s\n" % CLIP, 10, "the cut line replaced by the clip")


class GvimTest(EditorTest):
    def test_visual_selection_is_copied_and_the_clip_pastes_in_normal_and_insert_mode(self):
        path = self.file("vim.txt", "alpha beta\n")
        self.s.spawn(["gvim", "-f", "-n", "--cmd", "set titlestring=pavlon-gvim", path])
        wid = self.s.wait_window("pavlon-gvim", timeout=30)
        self.s.focus(wid)
        self.s.key("g", "g", "0", "v", "e")  # "alpha" in Visual mode
        self.s.key("ctrl+shift+c")
        self.assertEqual(self.wait_new_clip(2), "alpha")
        self.assertEqual(self.s.clipboard_get(), b"alpha", "the selection is on the clipboard (the + register)")
        self.s.key("Escape", "0")
        self.s.key("ctrl+alt+1")  # Normal mode: in before the cursor
        self.s.key("A")  # Insert mode at the end of the line
        self.s.key("ctrl+alt+1")
        self.s.key("Escape")
        self.s.xdotool("type", "--delay", 30, ":wq")
        self.s.key("Return")
        wait_for(lambda: read_text(path) == "%salpha beta%s\n" % (CLIP, CLIP), 10, "the file with both pastes")


if __name__ == "__main__":
    unittest.main()
