"""The Copy shortcut on a local page in Firefox ESR, whose TEXT target is
typed COMPOUND_TEXT: after a restore every target has Firefox's type,
format and bytes."""
import os
import signal
import unittest

from office import Requestor, copy_file, wait_for
from harness import SessionTest
from pavlondata import read_clips
from test_clipboard import Driver

PAGE = "<!DOCTYPE html><html><head><title>pavlon-page</title></head><body><p>Firefox copies this line.</p></body></html>"
PREFS = """user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.tabs.warnOnClose", false);
"""


class FirefoxTest(SessionTest):
    tray = False

    def test_text_keeps_its_compound_text_type(self):
        pavlon = self.s.wait_ready(self.s.start_pavlon())
        page = os.path.join(self.s.root, "page.html")
        with open(page, "w") as f:
            f.write(PAGE)
        profile = os.path.join(self.s.root, "firefox-profile")
        os.makedirs(profile)
        with open(os.path.join(profile, "user.js"), "w") as f:
            f.write(PREFS)
        self.s.spawn(["firefox-esr", "--no-remote", "--new-instance", "--profile", profile, "file://" + page],
                     env=dict(self.s.env, MOZ_ENABLE_WAYLAND="0"))
        wid = self.s.wait_window("pavlon-page", timeout=120)
        wait_for(lambda: self.s.focus(wid) or True, 10, "focus")
        self.s.key("ctrl+a")
        self.s.clipboard_set("before")
        self.s.focus(wid)
        # A tap that is over before pavlon takes it.
        os.kill(pavlon.pid, signal.SIGSTOP)
        try:
            self.s.key("ctrl+shift+c")
        finally:
            os.kill(pavlon.pid, signal.SIGCONT)
        clips = wait_for(lambda: read_clips(self.s.data_folder) or None, 20, "the clip from Firefox")
        self.assertIn("Firefox copies this line.", clips[-1]["Content"])

        x = Requestor(self.s.display)
        self.addCleanup(x.close)
        served = x.everything()
        self.assertEqual(served["TEXT"][0:2], ("COMPOUND_TEXT", 8))

        d = Driver(self.s)
        copy_file(clips[-1]["FileName"], os.path.join(d.folder, "clip"))
        self.assertEqual(d.ask("restore clip"), "0")
        for target, reply in served.items():
            with self.subTest(target=target):
                self.assertEqual(x.served(target), reply)


if __name__ == "__main__":
    unittest.main()
