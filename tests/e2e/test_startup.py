import os
import signal
import subprocess
import time

from harness import BIN, SessionTest, wait_for


class StartupTest(SessionTest):
    def start(self, *args):
        return self.s.wait_ready(self.s.start_pavlon(*args))

    def test_first_start_runs_hidden_and_makes_a_private_data_folder(self):
        p = self.start()
        time.sleep(0.5)
        self.assertIsNone(p.poll())
        self.assertEqual(self.s.windows("Pavlon"), [], "the main window must stay hidden")
        self.assertEqual(self.s.mode(self.s.data_folder), 0o700)

    def test_second_start_ends_at_once_and_leaves_the_first_alone(self):
        first = self.start()
        second = self.s.start_pavlon()
        self.assertEqual(second.wait(10), 0)
        self.assertIsNone(first.poll())
        self.assertEqual(self.s.windows("Pavlon"), [])

    def test_a_second_start_from_a_terminal_says_so_in_the_locales_language(self):
        self.start()
        for lang, line in (("en_US.UTF-8", "Pavlon is already running"), ("ko_KR.UTF-8", "Pavlon이 이미 실행 중입니다"),
                           ("C.UTF-8", "Pavlon이 이미 실행 중입니다")):
            env = dict(self.s.env, LC_ALL=lang, LANG=lang)
            r = subprocess.run([BIN], env=env, capture_output=True, timeout=20, stdin=subprocess.DEVNULL)
            self.assertEqual(r.returncode, 0, lang)
            self.assertEqual(r.stderr.decode(), line + "\n", lang)
            self.assertEqual(r.stdout, b"", lang)
        self.assertEqual(self.s.windows("Pavlon"), [], "no window")

    def test_a_start_without_a_display_prints_one_line_and_ends_with_status_1(self):
        base = {k: v for k, v in self.s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        for name, env, line in (
                ("no display", base, "pavlon: no display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"),
                ("a display nobody serves", dict(base, DISPLAY=":64999"), 'pavlon: cannot open the X11 display ":64999"')):
            r = subprocess.run([BIN], env=env, capture_output=True, timeout=20, stdin=subprocess.DEVNULL)
            self.assertEqual(r.returncode, 1, name)
            lines = r.stderr.decode().splitlines()
            self.assertEqual(len(lines), 1, "%s: %r" % (name, lines))
            self.assertTrue(lines[0].startswith(line), lines[0])
        self.assertFalse(os.path.exists(os.path.join(self.s.data_folder, "clipdata.xml")), "nothing was started")

    def test_tray_argument_changes_nothing(self):
        p = self.start("Tray")
        time.sleep(0.3)
        self.assertIsNone(p.poll())
        self.assertEqual(self.s.windows("Pavlon"), [])
        second = self.s.start_pavlon("Tray")
        self.assertEqual(second.wait(10), 0)

    def test_sigterm_and_sigint_end_with_status_zero(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            p = self.start()
            self.assertEqual(self.s.stop(p, sig), 0)

    def test_end_of_the_x_session_ends_like_exit(self):
        p = self.start()
        form = self.s.data_file("form.dat")
        self.assertFalse(os.path.exists(form))
        xserver = self.s.procs[0]
        xserver.terminate()  # the session ends under the running program
        self.assertEqual(p.wait(15), 0)
        with open(form, "rb") as f:
            self.assertTrue(f.read().startswith(b"object TVMApplicationInfo\r\n"))
