import os
import signal
import time

from harness import SessionTest, wait_for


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
