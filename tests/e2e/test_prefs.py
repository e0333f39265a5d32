"""The preferences dialog inside the running program: a saved global
shortcut reaches config.ini and works at once, the autostart box makes and
removes the autostart entry, and a swap of two shortcuts is refused."""
import os
import shutil
import subprocess
import sys

from harness import BIN, SessionTest, read_line, wait_for
from pavlondata import read_clips

# Client coordinates of the dialog's controls (centres).
SAVE = (77 + 37, 240 + 12)
CANCEL = (151 + 37, 240 + 12)
AUTOSTART = (12 + 104, 148 + 16 + 8)

CTRL_ALT_J = 0x4000 | 0x8000 | 0x4A
TEXT = "prefs e2e selection"
GRABBER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "keygrabber.py")


class PrefsTest(SessionTest):
    def binary(self):
        return BIN

    def setUp(self):
        super().setUp()
        self.pavlon = self.s.wait_ready(self.s.start_pavlon(binary=self.binary()))
        self.target, self.target_wid = self.s.start_target(text=TEXT)

    # --- helpers ----------------------------------------------------------
    def pavlon_windows(self):
        return self.s.visible_windows(self.pavlon.pid)

    def open_prefs(self):
        self.s.key("ctrl+shift+v")  # the global show-window shortcut
        main = self.s.wait_window("^Pavlon .*Beta$")
        self.s.focus(main)
        self.s.menu_command(self.pavlon.pid, "alt+o", "p")
        self.dialog = self.s.wait_window("^Prefrences")
        self.s.focus(self.dialog)
        return self.dialog

    def click(self, point):
        self.s.click(self.dialog, *point)

    def save(self):
        self.click(SAVE)
        wait_for(lambda: not self.s.windows("^Prefrences"), 10, "the dialog to close")

    def ini(self):
        path = self.s.data_file("config.ini")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def clip_count(self):
        return len(read_clips(self.s.data_folder))

    # --- tests ------------------------------------------------------------
    def test_new_copy_shortcut_is_saved_and_works_at_once(self):
        self.open_prefs()
        self.s.key("ctrl+alt+j")  # the focus starts in the copy entry
        self.save()
        wait_for(lambda: "ShortCutCopy=%d" % CTRL_ALT_J in self.ini(), 5, "config.ini to hold the new shortcut")

        # Pavlon let go of the old copy shortcut: another program can take it,
        # and pressing it then reaches that program alone.
        def grab():
            g = self.s.spawn([sys.executable, GRABBER, "ctrl+shift+c"], stdout=subprocess.PIPE)
            answer = read_line(g.stdout, 10, "the grabber").strip()
            if answer == b"grabbed":
                return g
            self.s.stop(g)
            return None
        grabber = wait_for(grab, 10, "the old copy shortcut to be free")
        self.s.clipboard_set("sentinel")
        self.s.focus(self.target_wid)
        self.s.key("ctrl+shift+c")
        self.s.stop(grabber)

        self.s.key("ctrl+alt+j")
        wait_for(lambda: self.s.clipboard_get() == TEXT.encode(), 10, "the new shortcut to copy")
        wait_for(lambda: self.clip_count() == 1, 10, "the copy to become a clip")

    def test_autostart_box_creates_and_removes_the_entry(self):
        entry = os.path.join(self.s.env["XDG_CONFIG_HOME"], "autostart", "pavlon.desktop")
        self.assertFalse(os.path.exists(entry))
        self.open_prefs()
        self.click(AUTOSTART)
        self.save()
        wait_for(lambda: os.path.exists(entry), 5, "the autostart entry")
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        exec_line = [l for l in text.splitlines() if l.startswith("Exec=")]
        self.assertEqual(len(exec_line), 1, text)
        self.assertIn(os.path.basename(BIN), exec_line[0])
        self.assertTrue(exec_line[0].rstrip().endswith("Tray"), exec_line[0])

        self.open_prefs()
        self.click(AUTOSTART)  # shown checked; clear it
        self.save()
        wait_for(lambda: not os.path.exists(entry), 5, "the autostart entry to go")

    def test_swapping_two_shortcuts_is_refused_at_the_first(self):
        before_ini = self.ini()
        self.open_prefs()
        # Both combinations are Pavlon's own global shortcuts: typed into the
        # entries they are recorded, not fired (no copy, no cut).
        self.s.clipboard_set("untouched")
        self.s.key("ctrl+shift+x", "Tab", "ctrl+shift+c")
        windows = self.pavlon_windows()
        self.click(SAVE)
        box = wait_for(lambda: self.pavlon_windows() - windows, 10, "the error box")
        self.s.screenshot("prefs-swap-refused.png")
        self.assertTrue(self.s.windows("^Prefrences"), "the dialog stays open")
        self.assertEqual(self.ini(), before_ini, "nothing is written")
        self.assertEqual(self.s.clipboard_get(), b"untouched", "the keys were recorded, not fired")
        self.assertEqual(self.clip_count(), 0)
        box = box.pop()
        self.assertRegex(self.s.xdotool("getwindowname", box), "^오류", "an error box")
        self.s.focus(box)
        self.s.key("Return")
        wait_for(lambda: self.pavlon_windows() <= windows, 10, "the box to close")
        self.s.focus(self.dialog)
        self.click(CANCEL)
        wait_for(lambda: not self.s.windows("^Prefrences"), 10, "the dialog to close")

        # The stored shortcuts still work as before.
        self.s.focus(self.target_wid)
        self.s.key("ctrl+shift+c")
        wait_for(lambda: self.s.clipboard_get() == TEXT.encode(), 10, "the copy shortcut to copy")


class InstalledPathAutostartTest(PrefsTest):
    """Started from a folder whose name has spaces and quotes, the program's
    autostart entry names that very file, passes desktop-file-validate, and
    still names it after an upgrade replaced the file under the running
    program."""

    def binary(self):
        folder = os.path.join(self.s.root, "opt", "my \"quoted\" it's $HOME", "bin")
        os.makedirs(folder)
        self.installed = os.path.join(folder, "pavlon")
        shutil.copy2(BIN, self.installed)
        return self.installed

    def entry_argv(self, entry):
        subprocess.run(["desktop-file-validate", entry], check=True, capture_output=True)
        script = ("import sys, gi\n"
                  "gi.require_version('GLib', '2.0')\n"
                  "from gi.repository import GLib\n"
                  "k = GLib.KeyFile()\n"
                  "k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
                  "ok, argv = GLib.shell_parse_argv(k.get_string('Desktop Entry', 'Exec'))\n"
                  "print('\\0'.join(argv), end='')\n")
        r = subprocess.run([sys.executable, "-c", script, entry], check=True, capture_output=True)
        return r.stdout.decode().split("\0")

    def toggle_autostart(self):
        self.open_prefs()
        self.click(AUTOSTART)
        self.save()

    def test_entry_names_the_installed_file_also_after_an_upgrade(self):
        entry = os.path.join(self.s.env["XDG_CONFIG_HOME"], "autostart", "pavlon.desktop")
        self.toggle_autostart()
        wait_for(lambda: os.path.exists(entry), 5, "the autostart entry")
        self.assertEqual(self.entry_argv(entry), [self.installed, "Tray"])

        # An upgrade puts a new file in place; the running program's own
        # file is then gone.
        fresh = self.installed + ".new"
        shutil.copy2(BIN, fresh)
        os.rename(fresh, self.installed)
        self.toggle_autostart()
        wait_for(lambda: not os.path.exists(entry), 5, "the autostart entry to go")
        self.toggle_autostart()
        wait_for(lambda: os.path.exists(entry), 5, "the autostart entry again")
        self.assertEqual(self.entry_argv(entry), [self.installed, "Tray"])
