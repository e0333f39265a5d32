"""The debug channel end to end: a real process with a real toolkit warning,
the stand-in viewer started on demand over the private socket."""
import os
import signal
import socket
import stat
import subprocess
import time

from harness import BIN_DIR, SessionTest, wait_for

DRIVER = os.path.join(BIN_DIR, "pavlon_aboutdriver")
RECEIVER = os.path.join(BIN_DIR, "pavlon_debugreceiver")
PREFIX = b"TMessageSendReceive "


class DebugChannelTest(SessionTest):
    tray = False
    wm = False

    def setUp(self):
        super().setUp()
        self.out = os.path.join(self.s.root, "debug-lines")
        self.starts = os.path.join(self.s.root, "debug-starts")
        self.sock = os.path.join(self.s.env["XDG_RUNTIME_DIR"], "TfrmDebugInformation")
        self.s.env.update({"PAVLON_DEBUG_RECEIVER_OUT": self.out, "PAVLON_DEBUG_RECEIVER_STARTS": self.starts})
        self.addCleanup(self.stop_receivers)

    def receivers(self):
        if not os.path.exists(self.starts):
            return []
        with open(self.starts) as f:
            return [int(x) for x in f.read().split()]

    def stop_receivers(self):
        for pid in self.receivers():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    def lines(self):
        if not os.path.exists(self.out):
            return []
        with open(self.out, "rb") as f:
            return f.read().splitlines()

    def warn(self, count, viewer=RECEIVER, timeout=15):
        env = dict(self.s.env)
        env.pop("PAVLON_DEBUG_VIEWER", None)
        if viewer is not None:
            env["PAVLON_DEBUG_VIEWER"] = viewer
        started = time.monotonic()
        r = subprocess.run([DRIVER, "--warn", str(count)], env=env, capture_output=True, timeout=timeout)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        self.assertEqual(r.stdout.strip(), b"done", "execution goes on behind the failed check")
        return time.monotonic() - started, r

    def test_one_failed_check_gives_exactly_one_line_and_a_running_viewer_is_not_started_again(self):
        _, r = self.warn(1)
        lines = self.lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(PREFIX + b"QObject::connect: No such signal"), lines[0])
        self.assertRegex(lines[0], rb"\(.*, line \d+\)$")
        self.assertIn(b"No such signal", r.stderr, "the warning is still printed")
        self.assertEqual(len(self.receivers()), 1)
        st = os.lstat(self.sock)
        self.assertTrue(stat.S_ISSOCK(st.st_mode))
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o600)

        self.warn(2)
        self.assertEqual(len(self.lines()), 3)
        self.assertEqual(len(self.receivers()), 1, "two checks in a row start no process")

    def test_a_stale_socket_of_a_dead_viewer_starts_a_new_one(self):
        dead = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        dead.bind(self.sock)
        dead.close()  # the file stays, nothing listens
        self.warn(1)
        self.assertEqual(len(self.lines()), 1)
        self.assertEqual(len(self.receivers()), 1)

    def test_without_a_viewer_nothing_blocks_beyond_the_wait(self):
        never_listens = os.path.join(self.s.root, "mute-viewer")
        with open(never_listens, "w") as f:
            f.write("#!/bin/sh\nPAVLON_DEBUG_RECEIVER_NOSOCKET=1 exec %s\n" % RECEIVER)
        os.chmod(never_listens, 0o700)
        for viewer in (None, "/nonexistent/VMDebugInfomation", never_listens):
            with self.subTest(viewer=viewer):
                # A generous bound: one wait of 3 s, not one per line or forever.
                elapsed, _ = self.warn(2 if viewer != never_listens else 1, viewer=viewer, timeout=12)
                self.assertEqual(self.lines(), [])
                self.assertFalse(os.path.exists(self.sock))
        self.assertEqual(len(self.receivers()), 1, "the mute viewer was started once and keeps running")
