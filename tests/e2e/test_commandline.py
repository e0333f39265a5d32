import os
import subprocess

from harness import BIN, SessionTest


class CommandLineTest(SessionTest):
    """--help, --version and usage errors are answered by the real binary
    before it opens a display or looks for a running instance."""
    wm = False
    tray = False

    def answer(self, *args, display=True):
        env = dict(self.s.env)
        if not display:
            env.pop("DISPLAY", None)
        return subprocess.run([BIN] + list(args), env=env, capture_output=True, timeout=10,
                              stdin=subprocess.DEVNULL)

    def check_answers(self, display):
        cases = [
            (("--help",), 0, b"Usage: pavlon", b""),
            (("-h", "Tray"), 0, b"Usage: pavlon", b""),
            (("--version",), 0, b"Pavlon 0.", b""),
            (("--no-such-option",), 2, b"", b"pavlon: unrecognized option '--no-such-option'"),
            (("Tray", "-q"), 2, b"", b"pavlon: unrecognized option '-q'"),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args, display=display):
                r = self.answer(*args, display=display)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertTrue(r.stdout.startswith(out), r.stdout)
                self.assertTrue(r.stderr.startswith(err), r.stderr)

    def test_answers_without_a_display_and_leave_no_trace(self):
        self.check_answers(display=False)
        self.assertFalse(os.path.exists(self.s.data_folder), "answering must not create the data folder")
        self.assertEqual(os.listdir(self.s.env["XDG_RUNTIME_DIR"]), [], "answering must not take the instance guard")

    def test_answers_while_an_instance_runs_and_leave_it_alone(self):
        first = self.s.wait_ready(self.s.start_pavlon())
        self.check_answers(display=True)
        self.assertIsNone(first.poll())
        self.assertEqual(len(self.s.windows("^Pavlon .* Beta$", visible=False)), 1)
