"""Global hotkeys and synthesised keystrokes on a real X server.

A small driver program (pavlon_hotkeydriver) runs the program's hotkey
registry and keystroke synthesis over the real X11 layer; xdotool plays the
user's hands, a Qt editor window is the focused program, xclip the clipboard.
"""
import os
import queue
import subprocess
import threading
import time
import unittest

from harness import BIN_DIR, SessionTest, Timeout, read_text, wait_for

DRIVER = os.path.join(BIN_DIR, "pavlon_hotkeydriver")

CTRL_ALT_1 = 0xC031     # Ctrl+Alt+1
CTRL_SHIFT_F5 = 0x6074  # Ctrl+Shift+F5
CTRL_SHIFT_F9 = 0x6078  # Ctrl+Shift+F9, which no test uses but as the sentinel below
SENTINEL_ID = 200999    # registered by its identifier (action -1)
ALT_KP_3 = 0x8063       # Alt+numeric pad 3
KEY_C, KEY_X, KEY_V = 0x43, 0x58, 0x56


class Driver:
    def __init__(self, session, args=()):
        self.p = session.spawn([DRIVER] + list(args), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.hotkeys = []
        threading.Thread(target=self._read, daemon=True).start()
        self._until("READY")

    def _read(self):
        for line in self.p.stdout:
            line = line.rstrip("\n")
            if line.startswith("HOTKEY "):
                self.hotkeys.append(int(line.split()[1]))
            else:
                self.lines.put(line)

    def _until(self, word, timeout=10):
        got = []
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                raise Timeout("driver said %r, never %r" % (got, word))
            if line == word:
                return got
            got.append(line)

    def command(self, line):
        """Runs one command; returns the log rows it wrote as (kind, code, message)."""
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        rows = []
        for line in self._until("DONE"):
            _, kind, code, message = line.split(" ", 3)
            rows.append((int(kind), int(code), message))
        return rows

    def register(self, number, action, shortcut):
        return self.command("register %d %d %d" % (number, action, shortcut))

    def wait_hotkeys(self, count, timeout=5):
        wait_for(lambda: len(self.hotkeys) >= count, timeout, "%d hotkeys (have %r)" % (count, self.hotkeys))
        return list(self.hotkeys)


class HotKeyTest(SessionTest):
    tray = False

    def driver(self):
        d = Driver(self.s)
        self.addCleanup(d.p.stdout.close)
        self.addCleanup(d.p.stdin.close)
        return d

    def keys_down(self):
        r = self.s.run([DRIVER, "--keys-down"])
        return [int(k) for k in r.stdout.split()]

    def settle(self, d, expected):
        """Checks that no delivery came beyond expected: a sentinel hotkey
        pressed now reaches the driver after any late one would have."""
        d.register(SENTINEL_ID, -1, CTRL_SHIFT_F9)
        self.s.key("ctrl+shift+F9")
        wait_for(lambda: SENTINEL_ID in d.hotkeys, 10, "the sentinel hotkey")
        d.hotkeys.remove(SENTINEL_ID)
        d.command("unregister %d" % SENTINEL_ID)
        self.assertEqual(d.hotkeys, expected)

    # --- registration and delivery ---------------------------------------
    def test_registration_logs_and_delivers_the_identifier_with_any_lock_key(self):
        d = self.driver()
        self.assertEqual(d.register(3, 2, CTRL_ALT_1), [
            (0, 0, "핫키 추출을 정상적으로 해제하였습니다."),
            (0, 0, "노드 인덱스 : 3 클립보드 타입 : 200042 핫키 : 49201 등록을 정상적으로 등록하였습니다.")])
        d.register(200001, -1, CTRL_SHIFT_F5)
        d.register(7, 0, ALT_KP_3)
        presses = [
            ("plain", []),
            ("NumLock on", ["Num_Lock"]),
            ("NumLock and CapsLock on", ["Caps_Lock"]),
            ("CapsLock only", ["Num_Lock"]),
        ]
        expected = []
        for what, toggles in presses:
            with self.subTest(what):
                for t in toggles:
                    self.s.xdotool("key", t)
                self.s.key("ctrl+alt+1")
                self.s.key("ctrl+shift+F5")
                self.s.key("alt+KP_3" if "NumLock" in what else "alt+KP_Next")
                self.s.key("ctrl+alt+2")  # not registered
                expected += [200042, 200001, 200080]
                self.assertEqual(d.wait_hotkeys(len(expected)), expected)
        self.settle(d, expected)

    def test_unregistered_and_replaced_identifiers_stop_firing(self):
        d = self.driver()
        d.register(1, 0, CTRL_ALT_1)
        self.assertEqual(d.command("unregister 200020"),
                         [(0, 0, "핫키 인덱스 : 200020 해제를 정상적으로 해제하였습니다.")])
        self.assertEqual(d.command("unregister 200020"),
                         [(0, 0, "핫키 인덱스 : 200020 해제를 정상적으로 해제하였습니다.")])
        self.s.key("ctrl+alt+1")
        # Registering an identifier again moves it to the new combination.
        d.register(1, 1, CTRL_ALT_1)
        d.register(1, 1, CTRL_SHIFT_F5)
        self.s.key("ctrl+alt+1")
        self.s.key("ctrl+shift+F5")
        self.assertEqual(d.wait_hotkeys(1), [200021])
        self.settle(d, [200021])

    def test_a_combination_another_program_holds_is_reported_as_failed(self):
        first, second = self.driver(), self.driver()
        first.register(0, 0, CTRL_ALT_1)
        # Within one program, too, a combination serves one identifier.
        self.assertEqual(first.register(9, 0, CTRL_ALT_1)[-1][0:2], (2, -7))
        self.assertEqual(second.register(5, 1, CTRL_ALT_1), [
            (0, 0, "핫키 추출을 정상적으로 해제하였습니다."),
            (2, -7, "노드 인덱스 : 5 클립보드 타입 : 200061 핫키 : 49201 등록 중 에러가 발생하였습니다.")])
        self.s.key("ctrl+alt+1")
        self.assertEqual(first.wait_hotkeys(1), [200010])
        # Once the first lets go, the second may take it.
        first.command("unregister 200010")
        self.assertEqual(second.register(5, 1, CTRL_ALT_1)[-1][0:2], (0, 0))
        self.s.key("ctrl+alt+1")
        self.assertEqual(second.wait_hotkeys(1), [200061])
        self.settle(first, [200010])

    def test_a_held_hotkey_fires_once(self):
        d = self.driver()
        d.register(2, 2, CTRL_ALT_1)
        self.s.xdotool("keydown", "ctrl+alt+1")
        time.sleep(1.5)  # past the X server's repeat delay
        self.s.xdotool("keyup", "1")
        self.s.xdotool("keyup", "ctrl+alt")
        self.assertEqual(d.wait_hotkeys(1), [200032])
        self.settle(d, [200032])
        self.s.key("ctrl+alt+1")
        self.assertEqual(d.wait_hotkeys(2), [200032, 200032])

    def test_grabs_follow_a_changed_keyboard_mapping(self):
        d = self.driver()
        d.register(0, 2, CTRL_ALT_1)
        # Move "1" to another key; the grab must move with it.
        self.s.run(["xmodmap", "-e", "keycode 10 = 2 at", "-e", "keycode 11 = 1 exclam"])
        time.sleep(0.3)
        self.s.key("ctrl+alt+1")
        self.assertEqual(d.wait_hotkeys(1), [200012])
        self.s.key("ctrl+alt+2")  # now on the old key of "1"
        self.settle(d, [200012])

    # --- keystrokes into the focused program -----------------------------
    def copy_with_held_hotkey(self, d, text, rounds):
        for i in range(rounds):
            self.s.clipboard_set("before %d" % i)
            self.s.xdotool("keydown", "ctrl+alt+1")
            d.wait_hotkeys(i + 1)
            wait_for(lambda: self.s.clipboard_get() == text.encode(), 5, "the copied text (round %d)" % i)
            self.s.xdotool("keyup", "1")
            self.s.xdotool("keyup", "ctrl+alt")

    def test_ctrl_c_and_ctrl_x_reach_the_focused_program_while_the_hotkey_is_held(self):
        for key, what, left in [(KEY_C, "copy", "selected words"), (KEY_X, "cut", "")]:
            with self.subTest(what):
                d = self.driver()
                d.register(0, 0, CTRL_ALT_1)
                d.command("stroke %d" % key)
                out = os.path.join(self.s.root, what + ".txt")
                target, _ = self.s.start_target(title="target-" + what, text="selected words", out=out)
                self.copy_with_held_hotkey(d, "selected words", 5 if key == KEY_C else 1)
                wait_for(lambda: read_text(out) == left, 5, "the target's text after the " + what)
                wait_for(lambda: self.keys_down() == [], 5, "every key up")
                self.s.stop(target)
                self.s.stop(d.p)

    def test_ctrl_v_pastes_the_clipboard_while_the_hotkey_is_held(self):
        d = self.driver()
        d.register(0, 2, CTRL_ALT_1)
        d.command("stroke %d" % KEY_V)
        out = os.path.join(self.s.root, "target.txt")
        self.s.start_target(text="", out=out)
        self.s.clipboard_set("a restored clip")
        self.s.xdotool("keydown", "ctrl+alt+1")
        d.wait_hotkeys(1)
        wait_for(lambda: read_text(out) == "a restored clip", 5, "the pasted text")
        self.s.xdotool("keyup", "1")
        self.s.xdotool("keyup", "ctrl+alt")
        wait_for(lambda: self.keys_down() == [], 5, "every key up")

    def test_no_key_stays_down_after_a_tapped_hotkey(self):
        # The stroke comes after the hand has let go of every key (the driver
        # waits 300 ms): the hotkey's modifiers must not be pressed again.
        d = self.driver()
        d.register(0, 0, CTRL_ALT_1)
        d.command("stroke %d 300" % KEY_C)
        self.s.start_target(text="tapped")
        for i, delay in enumerate([1, 12, 40]):
            with self.subTest(delay=delay):
                self.s.clipboard_set("before %d" % i)
                self.s.xdotool("key", "--delay", delay, "ctrl+alt+1")
                d.wait_hotkeys(i + 1)
                wait_for(lambda: self.s.clipboard_get() == b"tapped", 5, "the copied text")
                time.sleep(0.1)
                self.assertEqual(self.keys_down(), [])
        # A hand still on the keys gets the very modifiers it holds back, and
        # lets go of them itself; the hotkey's own key went up before the
        # stroke, so the hand's later release of it changes nothing.
        for n, (hand, held) in enumerate([("Control_L+Alt_L", [37, 64]), ("Control_R+Alt_L", [64, 105])]):
            with self.subTest(hand):
                self.s.xdotool("keydown", hand + "+1")
                d.wait_hotkeys(4 + n)
                time.sleep(0.5)
                self.assertEqual(sorted(self.keys_down()), held)
                self.s.xdotool("keyup", "1")
                self.s.xdotool("keyup", hand)
                wait_for(lambda: self.keys_down() == [], 5, "every key up")

    def test_a_key_missing_from_the_layout_is_typed_through_a_spare_keycode(self):
        self.s.run(["xmodmap", "-e", "keycode 54 = Cyrillic_es Cyrillic_ES"])
        d = self.driver()
        d.register(0, 0, CTRL_ALT_1)
        d.command("stroke %d" % KEY_C)
        self.s.start_target(text="no c key")
        self.copy_with_held_hotkey(d, "no c key", 2)

        def layout_has_c():
            table = self.s.run(["xmodmap", "-pke"]).stdout.decode()
            return any(line.split("=", 1)[1].split()[:1] == ["c"] for line in table.splitlines() if "=" in line)
        wait_for(lambda: not layout_has_c(), 5, "the spare keycode to be given back")


if __name__ == "__main__":
    unittest.main()
