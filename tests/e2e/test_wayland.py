"""Pavlon in a Wayland session (headless sway, no X server): the global Copy
shortcut captures a Wayland GTK entry's selection, a clip's Paste shortcut
pastes it after a restart, every MIME type comes back byte for byte, and no
key of Pavlon's stays down."""
import os
import re
import subprocess
import unittest

from harness import read_line, read_text, wait_for
from pavlondata import read_clips
from waylandharness import BIN_DIR, WaylandTest

CTRL, SHIFT, ALT = 0x11, 0x10, 0x12
OWNER = os.path.join(BIN_DIR, "pavlon_wlownerdriver")
STALLER = os.path.join(BIN_DIR, "pavlon_wlstallowner")
CTRL_ALT_1 = 0x4000 | 0x8000 | 0x31


def start_owner(s, types):
    """A clipboard owner of types (MIME -> bytes); returns once it owns the selection."""
    files = []
    for i, (mime, data) in enumerate(types):
        path = os.path.join(s.root, "owner-%d-%d" % (len(s.procs), i))
        with open(path, "wb") as f:
            f.write(data)
        files.append("%s=%s" % (mime, path))
    owner = s.spawn([OWNER] + files, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert read_line(owner.stdout, 10, "the owner").strip() == b"owned"
    return owner


def give_first_clip_paste_shortcut(s):
    """Stores Ctrl+Alt+1 as the first clip's Paste shortcut, as a user would set it."""
    path = os.path.join(s.data_folder, "clipdata.xml")
    with open(path, "rb") as f:
        xml = f.read()
    with open(path, "wb") as f:
        f.write(re.sub(rb'ShortCutPaste="0"', b'ShortCutPaste="%d"' % CTRL_ALT_1, xml, count=1))


class WaylandMainRoad(WaylandTest):
    def test_copy_then_paste_after_restart(self):
        s = self.s
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        s.start_entry("Wayland 클립 text")
        s.tap(CTRL, SHIFT, ord("C"))
        clips = wait_for(lambda: read_clips(s.data_folder), 10, "the captured clip")
        self.assertEqual(len(clips), 1)
        self.assertEqual(clips[0]["Content"], "Wayland 클립 text")

        self.assertEqual(s.stop(pavlon), 0)
        give_first_clip_paste_shortcut(s)
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon, (200001, 200002, 200003))
        wait_for(lambda: s.bound(200012), 10, "the clip's Paste binding")

        _, mirror = s.start_entry("")
        s.tap(CTRL, ALT, ord("1"))
        wait_for(lambda: read_text(mirror) == "Wayland 클립 text", 10, "the pasted clip in the entry")
        # Nothing of Pavlon's keyboard stays down: a plain letter arrives as itself.
        s.type("x")
        wait_for(lambda: read_text(mirror) == "Wayland 클립 textx", 10, "a plain letter after the paste")
        self.assertEqual(s.stop(pavlon), 0)

    def test_every_mime_type_comes_back_byte_exact(self):
        s = self.s
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        s.start_entry("")  # nothing selected: the armed capture waits for the next owner
        types = {
            "text/plain;charset=utf-8": "plain 텍스트\n".encode(),
            "text/html": b"<b>bold</b>",
            "application/x-pavlon-test": bytes(range(256)) * 4096,  # 1 MiB with every byte value
        }
        s.tap(CTRL, SHIFT, ord("C"))
        owner = start_owner(s, types.items())
        wait_for(lambda: read_clips(s.data_folder), 10, "the captured clip")
        owner.stdin.close()
        s.stop(owner)

        # The restore serves every type with its bytes again.
        self.assertEqual(s.stop(pavlon), 0)
        give_first_clip_paste_shortcut(s)
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        wait_for(lambda: s.bound(200012), 10, "the clip's Paste binding")
        s.tap(CTRL, ALT, ord("1"))
        wait_for(lambda: set(types) <= set(s.paste_types()), 10, "Pavlon serving the clip")
        for mime, data in types.items():
            self.assertEqual(s.paste(mime), data, mime)

    def test_a_secret_clipboard_is_never_stored(self):
        s = self.s
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        s.start_entry("")
        s.tap(CTRL, SHIFT, ord("C"))
        start_owner(s, [("text/plain;charset=utf-8", b"hunter2"), ("x-kde-passwordManagerHint", b"secret")])
        # The next, ordinary copy is captured: the secret one ended the arming unstored.
        s.start_entry("after the secret")
        s.tap(CTRL, SHIFT, ord("C"))
        clips = wait_for(lambda: read_clips(s.data_folder), 10, "the ordinary clip")
        self.assertEqual([c["Content"] for c in clips], ["after the secret"])
        for name in os.listdir(s.data_folder):
            if name != "clipdata.xml":
                with open(os.path.join(s.data_folder, name), "rb") as f:
                    self.assertNotIn(b"hunter2", f.read())

    def test_an_owner_that_never_answers_freezes_nothing(self):
        s = self.s
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        s.start_entry("")
        s.tap(CTRL, SHIFT, ord("C"))  # armed: the next owner is captured
        staller = s.spawn([STALLER, "text/plain;charset=utf-8", "image/png"], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE)
        self.assertEqual(read_line(staller.stdout, 10, "the owner").strip(), b"owned")
        # While the reading waits, the window still comes at its shortcut.
        s.tap(CTRL, SHIFT, ord("V"))
        wait_for(lambda: any(t.startswith("Pavlon") for t in s.window_titles()), 1.0, "the main window")
        self.assertEqual(read_clips(s.data_folder), [])
        # And the program ends at once when asked.
        pavlon.terminate()
        pavlon.wait(1.0)
        self.assertEqual(pavlon.returncode, 0)
        self.assertEqual(read_clips(s.data_folder), [])


class WaylandWithoutShortcuts(WaylandTest):
    def test_a_session_without_a_shortcut_service_is_told_once(self):
        s = self.s
        env = dict(s.env)
        del env["SWAYSOCK"]  # a compositor whose IPC Pavlon cannot reach
        pavlon = s.start_pavlon(env)
        wait_for(lambda: "오류" in s.window_titles(), 15, "the error box")
        self.assertIsNone(pavlon.poll())
        self.assertEqual(s.stop(pavlon), 0)


if __name__ == "__main__":
    unittest.main()
