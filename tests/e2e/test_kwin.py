"""Pavlon on KDE Plasma (kwin_wayland --virtual, no X server): the global
Copy shortcut, through KGlobalAccel, captures a Wayland GTK entry's
selection with keys typed through KWin's fake input; after a restart a
clip's Paste shortcut pastes it, and no key of Pavlon's stays down."""
import os
import time
import unittest

from harness import read_text, wait_for
from kwinharness import KWinTest
from pavlondata import read_clips
from test_wayland import give_first_clip_paste_shortcut

CTRL, SHIFT, ALT = 0x11, 0x10, 0x12


class KWinMainRoad(KWinTest):
    def test_copy_then_paste_after_restart(self):
        s = self.s
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        _, first = s.start_entry("Plasma 클립 text")
        # Held as a person holds it: Pavlon's keys come while the user's are down.
        s.press(CTRL, SHIFT, ord("C"))
        time.sleep(0.2)
        s.release(CTRL, SHIFT, ord("C"))
        clips = wait_for(lambda: read_clips(s.data_folder), 10, "the captured clip")
        self.assertEqual(len(clips), 1)
        self.assertEqual(clips[0]["Content"], "Plasma 클립 text")
        # Pavlon's modifiers went up with the user's: a plain letter replaces the selection.
        s.type("y")
        wait_for(lambda: read_text(first) == "y", 10, "a plain letter after the copy")

        self.assertEqual(s.stop(pavlon), 0)
        give_first_clip_paste_shortcut(s)
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon, (200001, 200002, 200003, 200012))

        _, mirror = s.start_entry("")
        # Let go at once, before Pavlon's keys: it must not press the
        # modifiers again, or they would stay down in the seat.
        s.tap(CTRL, ALT, ord("1"))
        wait_for(lambda: read_text(mirror) == "Plasma 클립 text", 10, "the pasted clip in the entry")
        s.type("x")
        wait_for(lambda: read_text(mirror) == "Plasma 클립 textx", 10, "a plain letter after the paste")
        self.assertEqual(s.stop(pavlon), 0)


class KWinFocusedProgram(KWinTest):
    def test_the_focused_programs_own_keys_copy_and_paste(self):
        """KWin's script names the focused program: keys configured for it
        are what Pavlon types, and the entry takes no others."""
        s = self.s
        os.makedirs(s.data_folder, mode=0o700, exist_ok=True)
        with open(os.path.join(s.data_folder, "config.ini"), "w") as f:
            f.write("[Keys]\r\npavlon-entry=Ctrl+Ins,Shift+Ins\r\n")
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        s.start_strict_entry("own keys")
        s.press(CTRL, SHIFT, ord("C"))
        time.sleep(0.2)
        s.release(CTRL, SHIFT, ord("C"))
        clips = wait_for(lambda: read_clips(s.data_folder), 10, "the clip copied with Ctrl+Insert")
        self.assertEqual(clips[0]["Content"], "own keys")

        self.assertEqual(s.stop(pavlon), 0)
        give_first_clip_paste_shortcut(s)
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon, (200001, 200002, 200003, 200012))
        _, mirror = s.start_strict_entry("")
        s.tap(CTRL, ALT, ord("1"))
        wait_for(lambda: read_text(mirror) == "own keys", 10, "the clip pasted with Shift+Insert")
        self.assertEqual(s.stop(pavlon), 0)


if __name__ == "__main__":
    unittest.main()
