"""The order of the synthesised keys, against a program that is picky about it.

keyorderapp.py copies on Ctrl+C the way toolkits that detect auto-repeat
do (LibreOffice's own X11 backend): a press that directly follows a release of
the same key is a repeat and copies nothing. The real pavlon must copy from it
every time, with the hotkey tapped or held, and leave no key down.
"""
import os
import signal
import sys
import time

from harness import BIN_DIR, SessionTest, wait_for
from pavlondata import read_clips, write_store

KEYORDERAPP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "keyorderapp.py")
HOTKEYDRIVER = os.path.join(BIN_DIR, "pavlon_hotkeydriver")
CTRL_ALT = 0x4000 | 0x8000


class KeyOrderTest(SessionTest):
    tray = False

    def start_app(self):
        out = os.path.join(self.s.root, "keyorder-%d.txt" % len(self.s.procs))
        self.s.spawn([sys.executable, KEYORDERAPP, "pavlon-keyorder", out])
        wid = self.s.wait_window("pavlon-keyorder")
        wait_for(lambda: os.path.exists(out), 10, "the window to map")
        self.s.focus(wid)
        return wid, out

    def lines(self, out):
        """The app's verdicts (after "ready", without the key trace)."""
        with open(out) as f:
            return [line for line in f.read().split("\n")[1:-1] if not line.startswith("#")]

    def trace(self, out):
        with open(out) as f:
            return "keys seen: %s\nfocus: %s\n%s" % (
                " | ".join(line[2:] for line in f.read().split("\n") if line.startswith("#")),
                self.s.xdotool("getwindowfocus", check=False), self.s.pavlon_log())

    def keys_down(self):
        return [int(k) for k in self.s.run([HOTKEYDRIVER, "--keys-down"]).stdout.split()]

    def test_the_app_takes_only_a_fresh_press(self):
        # Makes sure the program stands for the picky toolkit at all: the old
        # order (the held C lifted just before the new press) copies nothing.
        _, out = self.start_app()
        cases = [
            ("plain Ctrl+C", "keydown ctrl keydown c keyup c keyup ctrl", "copy 1"),
            ("held C lifted after Ctrl went down", "keydown c keydown ctrl keyup c keydown c keyup c keyup ctrl",
             "repeat"),
            ("held C lifted first", "keydown c keyup c keydown ctrl keydown c keyup c keyup ctrl", "copy 2"),
        ]
        for n, (what, keys, line) in enumerate(cases):
            with self.subTest(what):
                self.s.xdotool(*keys.split())
                wait_for(lambda: len(self.lines(out)) > n, 5, "the app's verdict")
                self.assertEqual(self.lines(out)[n], line)

    def test_copy_shortcuts_tapped_or_held_copy_every_time(self):
        write_store(self.s.data_folder, [{"name": "K" * 32 + "1", "text": "old",
                                          "shortcuts": [CTRL_ALT | ord("1"), 0, 0]}])
        pavlon = self.s.wait_ready(self.s.start_pavlon())
        _, out = self.start_app()
        presses = [
            ("global, tapped", lambda: self.tap(pavlon, "ctrl+shift+c")),
            ("global, held", lambda: self.hold("ctrl+shift+c")),
            ("clip's own, tapped", lambda: self.tap(pavlon, "ctrl+alt+1")),
            ("clip's own, held", lambda: self.hold("ctrl+alt+1")),
        ]
        copies = 0
        for what, press in presses * 2:
            with self.subTest(what):
                press()
                copies += 1
                try:
                    wait_for(lambda: len(self.lines(out)) >= copies, 5, "the app to copy (%s)" % what)
                except AssertionError as e:
                    raise AssertionError("%s\n%s" % (e, self.trace(out)))
                self.assertEqual(self.lines(out)[-1], "copy %d" % copies)
                wait_for(lambda: self.keys_down() == [], 5, "every key up")
        texts = sorted(c["Content"] for c in wait_for(
            lambda: (lambda c: c if "copy %d" % copies in [x["Content"] for x in c] else None)(
                read_clips(self.s.data_folder)), 10, "the last clip"))
        # Four global copies made four clips; the clip's own copies kept replacing clip 1.
        self.assertEqual(len(texts), 5)
        self.assertNotIn("repeat", self.lines(out))

    def test_a_second_tap_while_pavlon_is_busy_is_a_second_hotkey(self):
        # The hotkey's release goes to the focused program. Two taps that
        # pavlon reads only afterwards (busy, here stopped) are two presses,
        # not a held key's auto-repeat.
        pavlon = self.s.start_pavlon()
        self.s.wait_ready(pavlon)
        _, out = self.start_app()
        os.kill(pavlon.pid, signal.SIGSTOP)
        try:
            self.s.key("ctrl+shift+c")
            self.s.key("ctrl+shift+c")
        finally:
            os.kill(pavlon.pid, signal.SIGCONT)
        wait_for(lambda: len(self.lines(out)) >= 2, 5, "two copies")
        time.sleep(0.3)
        self.assertEqual(self.lines(out), ["copy 1", "copy 2"], self.trace(out))
        wait_for(lambda: self.keys_down() == [], 5, "every key up")

    def test_another_clients_quick_releases_never_split_the_stroke(self):
        # A program typing through XTest (xdotool, a macro tool) shares
        # pavlon's device: its release of Ctrl landing between pavlon's Ctrl
        # and C made the program type a bare "c" over its selection, and a
        # release before pavlon pressed the modifiers back left them down.
        # The releases here come 0 to 6 ms after the press, across the stroke.
        from Xlib import X, XK, display
        from Xlib.ext import xtest
        self.s.wait_ready(self.s.start_pavlon())
        _, out = self.start_app()
        d = display.Display(self.s.display)
        self.addCleanup(d.close)
        keys = [d.keysym_to_keycode(XK.string_to_keysym(n)) for n in ("Control_L", "Shift_L", "c")]
        ctrl, c = keys[0], keys[2]
        for n in range(1, 61):
            start = len(self.lines(out))
            for k in keys[:-1]:
                xtest.fake_input(d, X.KeyPress, k)
            d.sync()
            xtest.fake_input(d, X.KeyPress, c)
            d.sync()
            time.sleep((n % 60) * 0.0001)
            for k in reversed(keys):
                xtest.fake_input(d, X.KeyRelease, k)
            d.sync()
            try:
                wait_for(lambda: len(self.lines(out)) > start, 5, "copy %d" % n)
            except AssertionError as e:
                raise AssertionError("%s\n%s" % (e, self.trace(out)))
            self.assertEqual(self.lines(out)[-1], "copy %d" % n)
            time.sleep(0.05)
        with open(out) as f:
            seen = [line.split() for line in f.read().split("\n") if line.startswith("# press")]
        bare = [k for k in seen if int(k[2]) == c and not int(k[4]) & 4]
        self.assertEqual(bare, [], "the program got C without Ctrl")
        self.assertIn(ctrl, [int(k[2]) for k in seen])
        wait_for(lambda: self.keys_down() == [], 5, "every key up")

    def tap(self, pavlon, combo):
        """A tap that is over before pavlon takes the hotkey. xdotool types
        through the same XTest device as pavlon, so a release of its own
        landing between pavlon's keys would lift them: the hand is done before
        pavlon goes on."""
        os.kill(pavlon.pid, signal.SIGSTOP)
        try:
            self.s.key(combo)
        finally:
            os.kill(pavlon.pid, signal.SIGCONT)

    def hold(self, combo):
        """Presses combo and keeps it down past the repeat delay, then lets go key by key."""
        keys = combo.split("+")
        self.s.xdotool("keydown", combo)
        time.sleep(0.7)
        self.s.xdotool("keyup", keys[-1])
        self.s.xdotool("keyup", "+".join(keys[:-1]))


if __name__ == "__main__":
    import unittest
    unittest.main()
