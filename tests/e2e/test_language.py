"""The interface language of the real program: English under an English
locale, Korean (exactly as always) under Korean and C locales. Each menu of
the menu bar names its popup window after its title, which is what is read
here."""
from harness import BIN, SessionTest, wait_for

ENGLISH = {"menus": {"alt+f": "File", "alt+o": "Option", "alt+h": "Help"},
           "about": "About...", "prefs": "Preferences"}
KOREAN = {"menus": {"alt+f": "파일", "alt+o": "설정", "alt+h": "도움말"},
          "about": "대하여...", "prefs": "Prefrences"}


class LanguageTest(SessionTest):
    def start(self, locale):
        # Only Pavlon runs under the locale: the X tools reading window names
        # keep the session's C.UTF-8 (the machine may lack the locale itself).
        env = dict(self.s.env, LANG=locale, LC_ALL=locale)
        self.pavlon = self.s.wait_ready(self.s.spawn([BIN], env=env))
        self.s.key("ctrl+shift+v")  # the global show-window shortcut
        self.main = self.s.wait_window("^Pavlon .*Beta$")

    def name(self, wid):
        return self.s.xdotool("getwindowname", wid).strip()

    def open_menu(self, opener):
        """The name of the popup window that the menu key opens."""
        self.s.focus(self.main)
        before = self.s.visible_windows(self.pavlon.pid)
        self.s.key(opener)
        popup = wait_for(lambda: self.s.visible_windows(self.pavlon.pid) - before, 5, "the menu of " + opener)
        name = self.name(popup.pop())
        self.s.key("Escape")
        wait_for(lambda: self.s.visible_windows(self.pavlon.pid) <= before, 5, "the menu to close")
        return name

    def wait_named(self, title):
        """Pavlon's mapped window of this exact name (read as xdotool reads it,
        whatever the encoding of the old WM_NAME property)."""
        def named():
            return [w for w in self.s.visible_windows(self.pavlon.pid) if self.name(w) == title]
        return wait_for(named, 10, "a window named %r" % title)[0]

    def check(self, words):
        for opener, title in words["menus"].items():
            self.assertEqual(self.open_menu(opener), title, opener)
        self.s.focus(self.main)
        self.s.menu_command(self.pavlon.pid, "alt+h", "a")
        box = self.wait_named(words["about"])
        self.s.focus(box)
        self.s.key("alt+F4")
        wait_for(lambda: box not in self.s.visible_windows(self.pavlon.pid), 5, "the About box to close")
        self.s.focus(self.main)
        self.s.menu_command(self.pavlon.pid, "alt+o", "p")
        self.wait_named(words["prefs"])

    def test_english_locale_gives_the_english_interface(self):
        self.start("en_US.UTF-8")
        self.check(ENGLISH)

    def test_korean_locale_keeps_the_korean_interface(self):
        self.start("ko_KR.UTF-8")
        self.check(KOREAN)

    def test_c_locale_keeps_the_korean_interface(self):
        self.start("C.UTF-8")
        self.check(KOREAN)
