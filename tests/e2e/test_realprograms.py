"""The main road with real programs from Debian: mousepad and zenity."""
import os
import subprocess

from harness import SessionTest, wait_for
from pavlondata import write_store

CTRL_ALT = 0x4000 | 0x8000


class RealProgramsTest(SessionTest):
    def test_copy_from_mousepad_into_a_new_clip(self):
        self.s.wait_ready(self.s.start_pavlon())
        doc = os.path.join(self.s.root, "notes.txt")
        text = "mousepad 메모 😀"
        with open(doc, "w", encoding="utf-8") as f:
            f.write(text)
        self.s.spawn(["mousepad", "--disable-server", doc])
        wid = self.s.wait_window("notes.txt", timeout=30)
        self.s.focus(wid)
        self.s.key("ctrl+a")
        self.s.key("ctrl+shift+c")
        clips = wait_for(lambda: self.clips() or None, 15, "the clip from mousepad")
        self.assertEqual(clips[0]["Content"], text)

    def test_paste_into_zenity(self):
        text = "zenity 붙여넣기"
        write_store(self.s.data_folder, [{"name": "Z" * 32 + "1", "text": text,
                                          "shortcuts": [0, 0, CTRL_ALT | ord("3")]}])
        self.s.wait_ready(self.s.start_pavlon())
        z = self.s.spawn(["zenity", "--entry", "--title", "pavlon-zenity", "--text", "paste here"],
                         stdout=subprocess.PIPE)
        wid = self.s.wait_window("pavlon-zenity", timeout=30)
        self.s.focus(wid)
        self.s.key("ctrl+alt+3")
        # zenity prints the entry's text when Return is pressed.
        wait_for(lambda: self.s.clipboard_get() == text.encode(), 10, "the clip on the clipboard")
        self.s.key("Return")
        out, _ = z.communicate(timeout=15)
        self.assertEqual(out.decode("utf-8").strip(), text)
