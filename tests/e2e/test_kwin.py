"""Pavlon on KDE Plasma (kwin_wayland --virtual, no X server): the global
Copy shortcut, through KGlobalAccel, captures a Wayland GTK entry's
selection with keys typed through KWin's fake input; after a restart a
clip's Paste shortcut pastes it, and no key of Pavlon's stays down."""
import os
import subprocess
import time
import unittest

from harness import read_line, read_text, wait_for
from kwinharness import KWinTest
from pavlondata import read_clips
from test_hotkeys import CTRL_ALT_1, CTRL_SHIFT_F5, Driver
from test_wayland import give_first_clip_paste_shortcut
from waylandharness import SYSTEM_PYTHON, WaylandTest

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


class KWinDvorak(KWinTest):
    """KWin reads fake input key codes with the session's keymap: Pavlon's
    Ctrl+C is typed where Dvorak has the c (the US i key)."""
    layout = ("us", "dvorak")

    def test_copy_types_the_sessions_c(self):
        s = self.s
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        s.start_entry("Dvorak text")
        s.press(CTRL, SHIFT, ord("C"))
        time.sleep(0.2)
        s.release(CTRL, SHIFT, ord("C"))
        clips = wait_for(lambda: read_clips(s.data_folder), 10, "the captured clip")
        self.assertEqual(clips[0]["Content"], "Dvorak text")


class KWinFocusedProgram(KWinTest):
    """KWin's script names the focused program: keys configured for it are
    what Pavlon types, and the entry takes no others."""

    def copy_and_paste(self, keys, terminal):
        s = self.s
        os.makedirs(s.data_folder, mode=0o700, exist_ok=True)
        with open(os.path.join(s.data_folder, "config.ini"), "w") as f:
            f.write("[Keys]\r\npavlon-entry=%s\r\n" % keys)
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon)
        s.start_keyboard()
        s.start_strict_entry("own keys", terminal)
        s.press(CTRL, SHIFT, ord("C"))
        time.sleep(0.2)
        s.release(CTRL, SHIFT, ord("C"))
        clips = wait_for(lambda: read_clips(s.data_folder), 10, "the clip copied with the entry's own key")
        self.assertEqual(clips[0]["Content"], "own keys")

        self.assertEqual(s.stop(pavlon), 0)
        give_first_clip_paste_shortcut(s)
        pavlon = s.start_pavlon()
        s.wait_ready(pavlon, (200001, 200002, 200003, 200012))
        _, mirror = s.start_strict_entry("", terminal)
        s.tap(CTRL, ALT, ord("1"))
        wait_for(lambda: read_text(mirror) == "own keys", 10, "the clip pasted with the entry's own key")
        s.type("x")
        wait_for(lambda: read_text(mirror) == "own keysx", 10, "a plain letter after the paste")
        self.assertEqual(s.stop(pavlon), 0)

    def test_the_focused_programs_own_keys_copy_and_paste(self):
        self.copy_and_paste("Ctrl+Ins,Shift+Ins", terminal=False)

    def test_a_terminals_keys_equal_to_pavlons_shortcuts_reach_it(self):
        # Konsole's Ctrl+Shift+C and Ctrl+Shift+V are Pavlon's global Copy and
        # window shortcuts: KWin must hand them to the terminal, not to Pavlon.
        self.copy_and_paste("Ctrl+Shift+C,Ctrl+Shift+V", terminal=True)

class KWinShortcuts(KWinTest):
    OTHER = "['org.example.Other', 'act', 'Other', 'Act']"
    QT_CTRL_ALT_1 = 0x04000000 | 0x08000000 | 0x31

    def kglobalaccel(self, method, *args):
        r = self.s.gdbus("--dest", "org.kde.kglobalaccel", "--object-path", "/kglobalaccel",
                         "--method", "org.kde.KGlobalAccel." + method, *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.decode()

    def test_a_key_another_program_has_is_a_failed_registration(self):
        s = self.s
        self.kglobalaccel("doRegister", self.OTHER)
        self.assertIn(str(self.QT_CTRL_ALT_1),
                      self.kglobalaccel("setShortcut", self.OTHER, "[%d]" % self.QT_CTRL_ALT_1, "uint32 6"))
        d = Driver(s, ["--kglobalaccel"])
        self.addCleanup(d.p.stdout.close)
        self.addCleanup(d.p.stdin.close)  # first: the driver ends, its reader with it
        self.assertEqual(d.register(5, 1, CTRL_ALT_1), [
            (0, 0, "핫키 추출을 정상적으로 해제하였습니다."),
            (2, -7, "노드 인덱스 : 5 클립보드 타입 : 200061 핫키 : 49201 등록 중 에러가 발생하였습니다.")])
        self.assertNotIn("hotkey-200061", s.registered())  # nothing of ours is left behind empty
        # A free key is ours, once: another identifier of ours cannot have it too.
        self.assertEqual(d.register(0, 0, CTRL_SHIFT_F5)[-1][0:2], (0, 0))
        self.assertEqual(d.register(9, 0, CTRL_SHIFT_F5)[-1][0:2], (2, -7))
        s.start_keyboard()
        s.tap(CTRL, SHIFT, 0x74)
        self.assertEqual(d.wait_hotkeys(1), [200010])
        # Once the other program lets its key go, it can be had.
        self.kglobalaccel("unregister", "org.example.Other", "act")
        self.assertEqual(d.register(5, 1, CTRL_ALT_1)[-1][0:2], (0, 0))
        s.tap(CTRL, ALT, ord("1"))
        self.assertEqual(d.wait_hotkeys(2), [200010, 200061])
        # Ending takes every shortcut of ours away.
        d.p.stdin.close()
        self.assertEqual(d.p.wait(10), 0)
        self.assertNotIn("hotkey-", s.registered())


NAME_OWNER = r"""
import sys
from gi.repository import Gio, GLib
Gio.bus_own_name(Gio.BusType.SESSION, sys.argv[1], 0, None, lambda *a: print("owned", flush=True), None)
GLib.MainLoop().run()
"""


class KGlobalAccelWithoutKWin(WaylandTest):
    def test_a_kglobalaccel_daemon_without_kwin_is_no_shortcut_service(self):
        # The stand-alone daemon, started for KDE programs on other
        # compositors, grabs no keys on Wayland: Pavlon must say it has none.
        s = self.s
        s.start_bus()
        owner = s.spawn([SYSTEM_PYTHON, "-c", NAME_OWNER, "org.kde.kglobalaccel"], stdout=subprocess.PIPE)
        self.assertEqual(read_line(owner.stdout, 10, "the name owner").strip(), b"owned")
        env = dict(s.env)
        del env["SWAYSOCK"]
        pavlon = s.start_pavlon(env)
        wait_for(lambda: "오류" in s.window_titles(), 15, "the error box")
        self.assertEqual(s.stop(pavlon), 0)


if __name__ == "__main__":
    unittest.main()
