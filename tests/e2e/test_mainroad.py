"""The main road: copy, cut and paste through hotkeys, for real."""
import os
import time

import json
import subprocess

from harness import SessionTest, read_line, read_text, wait_for
from pavlondata import write_store
from test_targets import OWNER_SOURCE, SYSTEM_PYTHON

CTRL_ALT = 0x4000 | 0x8000


class MainRoadTest(SessionTest):
    def start(self):
        return self.s.wait_ready(self.s.start_pavlon())

    def target(self, text, name="target"):
        out = os.path.join(self.s.root, name + ".txt")
        _, wid = self.s.start_target(title="pavlon-" + name, text=text, out=out)
        return wid, out

    def balloon_shown(self, p):
        """A wide window of pavlon on the screen while its main window is hidden: the balloon."""
        return any((self.s.geometry(w) or (0, 0, 0, 0))[2] > 100 for w in self.s.visible_windows(p.pid))

    def test_global_copy_makes_a_new_last_clip_with_balloon(self):
        p = self.start()
        text = "hello 안녕하세요 😀 ]]> end"
        self.target(text)
        self.s.key("ctrl+shift+c")
        clips = self.wait_clips(1)
        self.assertEqual(clips[0]["Content"], text)
        self.assertEqual(clips[0]["attrs"], ["FileName", "Type", "ShortCutCopy", "ShortCutCut", "ShortCutPaste"])
        self.assertTrue(os.path.isfile(clips[0]["FileName"]))
        self.assertEqual(self.s.mode(clips[0]["FileName"]), 0o600)
        wait_for(lambda: self.balloon_shown(p), 10, "the balloon of the new clip")
        self.s.screenshot("mainroad-balloon.png")
        # A second copy appends after the first.
        self.s.key("ctrl+shift+c")
        clips = self.wait_clips(2)
        self.assertNotEqual(clips[0]["FileName"], clips[1]["FileName"])

    def test_global_cut_moves_the_selection_into_a_clip(self):
        self.start()
        _, out = self.target("cut me")
        self.s.key("ctrl+shift+x")
        clips = self.wait_clips(1)
        self.assertEqual(clips[0]["Content"], "cut me")
        wait_for(lambda: read_text(out) == "", 5, "the selection to leave the target")

    def test_paste_shortcut_types_the_clip_and_adds_no_row(self):
        text = "붙여넣기 😀 pasted"
        write_store(self.s.data_folder, [
            {"name": "A" * 32 + "1", "text": "first"},
            {"name": "B" * 32 + "2", "text": text, "shortcuts": [0, 0, CTRL_ALT | ord("2")]},
        ])
        self.start()
        _, out = self.target("", name="paste")
        self.s.key("ctrl+alt+2")
        wait_for(lambda: read_text(out) == text, 10, "the clip to be pasted")
        time.sleep(0.5)
        self.assertEqual(len(self.clips()), 2)
        # The modifiers the user held are not left down.
        self.s.key("a")
        wait_for(lambda: read_text(out) == text + "a", 5, "a plain key after the paste")

    def test_clip_copy_shortcut_replaces_that_clip_only(self):
        write_store(self.s.data_folder, [
            {"name": "A" * 32 + "1", "text": "old one", "shortcuts": [CTRL_ALT | ord("5"), 0, 0]},
            {"name": "B" * 32 + "2", "text": "old two"},
        ])
        self.start()
        self.target("new content")
        self.s.key("ctrl+alt+5")
        wait_for(lambda: self.clips()[0]["Content"] == "new content", 10, "the clip to be replaced")
        clips = self.clips()
        self.assertEqual(len(clips), 2)
        self.assertEqual(clips[1]["Content"], "old two")
        self.assertTrue(clips[0]["FileName"].endswith("A" * 32 + "1"))

    def test_clip_copy_of_a_picture_that_does_not_decode_keeps_the_clip_whole(self):
        first, second = "A" * 32 + "1", "B" * 32 + "2"
        write_store(self.s.data_folder, [
            {"name": first, "text": "old one", "shortcuts": [CTRL_ALT | ord("5"), 0, 0]},
            {"name": second, "text": "old two", "shortcuts": [CTRL_ALT | ord("6"), 0, 0]},
        ])
        path = os.path.join(self.s.data_folder, first)
        with open(path, "rb") as f:
            content = f.read()
        self.start()
        # Nothing has the focus, so the copy keys copy nothing: the next owner
        # of the clipboard is what the armed clip captures.
        self.s.key("ctrl+alt+5")
        offer = [("UTF8_STRING", "UTF8_STRING", 8, b"alt text"), ("image/png", "image/png", 8, b"\x89PNG not really")]
        entries = []
        for i, (target, kind, unit, data) in enumerate(offer):
            payload = os.path.join(self.s.root, "payload-%d" % i)
            with open(payload, "wb") as f:
                f.write(data)
            entries.append([target, kind, unit, payload])
        offer_path = os.path.join(self.s.root, "offer.json")
        with open(offer_path, "w") as f:
            json.dump(entries, f)
        script = os.path.join(self.s.root, "typed_owner.py")
        with open(script, "w") as f:
            f.write(OWNER_SOURCE)
        requests = os.path.join(self.s.root, "requests.txt")
        owner = self.s.spawn([SYSTEM_PYTHON, script, offer_path, requests], stdout=subprocess.PIPE)
        self.assertEqual(read_line(owner.stdout, 20, "the picture's owner").strip(), b"owned")
        wait_for(lambda: os.path.exists(requests) and {"UTF8_STRING", "image/png"} <= set(read_text(requests).split()), 10,
                 "the capture to read the picture")
        # A later capture into the other clip runs only once the first has ended.
        self.s.key("ctrl+alt+6")
        self.s.clipboard_set("proof")
        wait_for(lambda: self.clips()[1]["Content"] == "proof", 10, "the second clip's capture")
        clips = self.clips()
        self.assertEqual((clips[0]["Content"], clips[0]["Type"]), ("old one", 0))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), content)
        self.assertFalse(os.path.exists(path + ".bmp"))

    def test_show_shortcut_close_box_and_exit(self):
        p = self.start()
        self.s.key("ctrl+shift+v")
        wid = self.s.wait_window("Pavlon")
        self.assertRegex(self.s.xdotool("getwindowname", wid), r"^Pavlon \d+\.\d+\.\d+\.\d+ Beta$")
        self.s.screenshot("mainroad-window.png")
        # Alt+F4 asks the window to close (WM_DELETE_WINDOW), like the close box.
        self.s.focus(wid)
        self.s.key("alt+F4")
        wait_for(lambda: not self.s.windows("Pavlon"), 5, "the window to hide")
        self.assertIsNone(p.poll())
        self.s.key("ctrl+shift+v")
        wid = self.s.wait_window("Pavlon")
        # Minimising hides it too.
        self.s.xdotool("windowminimize", wid)
        wait_for(lambda: not self.s.windows("Pavlon"), 5, "the minimised window to hide")
        self.s.key("ctrl+shift+v")
        wid = self.s.wait_window("Pavlon")
        self.s.focus(wid)
        self.s.menu_command(p.pid, "alt+f", "x")
        self.assertEqual(p.wait(10), 0)
        self.assertTrue(os.path.exists(self.s.data_file("form.dat")))

    def test_sigterm_saves_the_placement_like_exit(self):
        p = self.start()
        self.assertEqual(self.s.stop(p), 0)
        with open(self.s.data_file("form.dat"), "rb") as f:
            self.assertTrue(f.read().startswith(b"object TVMApplicationInfo\r\n"))

    def test_restart_loads_in_order_and_drops_clips_without_content(self):
        write_store(self.s.data_folder, [
            {"name": "A" * 32 + "1", "text": "one"},
            {"name": "B" * 32 + "2", "text": "two", "shortcuts": [0, 0, CTRL_ALT | ord("7")]},
            {"name": "C" * 32 + "3", "text": "three 셋", "shortcuts": [0, 0, CTRL_ALT | ord("8")]},
        ])
        os.remove(os.path.join(self.s.data_folder, "B" * 32 + "2"))
        p = self.start()
        wait_for(lambda: len(self.clips()) == 2, 10, "the clip without content to be dropped")
        self.assertEqual([c["Content"] for c in self.clips()], ["one", "three 셋"])
        self.assertEqual(self.s.stop(p), 0)
        # The survivors' shortcuts work after the next start.
        self.start()
        _, out = self.target("", name="restart")
        self.s.key("ctrl+alt+8")
        wait_for(lambda: read_text(out) == "three 셋", 10, "the third clip to paste")

    def test_korean_and_emoji_survive_capture_store_restart_and_paste(self):
        text = "한국어와 漢字 그리고 😀🎉 ]]> <tag> & 끝"
        p = self.start()
        self.target(text, name="source")
        self.s.key("ctrl+shift+c")
        clips = self.wait_clips(1)
        self.assertEqual(clips[0]["Content"], text)
        self.assertEqual(self.s.stop(p), 0)
        # Give the clip a Paste shortcut by hand, as a user editing the file would.
        path = self.s.data_file("clipdata.xml")
        with open(path, "rb") as f:
            raw = f.read()
        raw = raw.replace(b'ShortCutPaste="0"', b'ShortCutPaste="%d"' % (CTRL_ALT | ord("9")))
        with open(path, "wb") as f:
            f.write(raw)
        self.start()
        _, out = self.target("", name="sink")
        self.s.key("ctrl+alt+9")
        wait_for(lambda: read_text(out) == text, 10, "the clip to be pasted after the restart")

