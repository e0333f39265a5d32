"""Nothing a user copies costs them their clips: odd characters, a full disk
and damaged content files, with the real program."""
import os
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

from harness import BIN, SessionTest, read_text, wait_for
from pavlondata import read_clips, write_store

CTRL_ALT = 0x4000 | 0x8000


def png(width, height):
    """A small PNG of a grey picture of the given size."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = (b"\0" + b"\x80" * width) * height  # filter byte, then 8-bit grey
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def capture(session, data, done, what, keys="ctrl+shift+c", target="UTF8_STRING"):
    """Arms a capture with keys, then owns the clipboard with data, until
    done() holds. Under load the hotkey may arrive after the clipboard
    changed; the copy then waits for the next change, which a second round
    gives it."""
    for attempt in range(3):
        session.key(keys)
        time.sleep(0.2)  # the synthesised Ctrl+C reaches the idle target first
        session.clipboard_set(data, target=target)
        try:
            return wait_for(done, 4, what)
        except AssertionError:
            if attempt == 2:
                raise


class DataSafetyTest(SessionTest):
    def start(self):
        return self.s.wait_ready(self.s.start_pavlon())

    def bus_round_trip(self):
        """A call to the instance over the session bus, once it answers."""
        wait_for(lambda: self.s.run([BIN, "--list"], check=False).returncode == 0, 10, "an answer over the bus")

    def idle_target(self):
        """A focused window with nothing selected: the synthesised Ctrl+C
        copies nothing, and the test puts on the clipboard what it wants."""
        self.s.start_target(title="pavlon-idle", text="", select=False)

    def capture(self, data, clips):
        return capture(self.s, data, lambda: (lambda c: c if len(c) == clips else None)(self.clips()),
                       "%d clips in clipdata.xml" % clips)

    def test_texts_with_characters_the_charset_lacks_survive_a_restart(self):
        texts = [
            "C1 \u0080A\u0085\uac00\u009f",   # C1 controls, one before a Hangul syllable
            "won \u20a9 and \\ backslash",
            "\u0081A merges? \u0099z",
            "똠방각하 햏 (CP949 only)",
            "emoji 😀 and 𠀀",
            "nbsp\u00a0and soft\u00adhyphen",
        ]
        p = self.start()
        self.idle_target()
        for i, text in enumerate(texts):
            self.capture(text, i + 1)
        self.assertEqual([c["Content"] for c in self.clips()], texts)
        self.assertEqual(self.s.stop(p), 0)

        # The next run lists every clip: a capture then comes after all of them.
        self.start()
        clips = self.capture("after the restart", len(texts) + 1)
        self.assertEqual([c["Content"] for c in clips], texts + ["after the restart"])

    def test_a_data_folder_path_that_is_not_utf8_is_refused(self):
        root = os.fsencode(self.s.root)
        latin1 = os.path.join(root, b"data-\xe9")  # "data-é" in Latin-1
        os.makedirs(latin1)
        before = sorted(os.listdir(root))
        env = {os.fsencode(k): os.fsencode(v) for k, v in self.s.env.items()}
        env[b"XDG_DATA_HOME"] = latin1
        r = subprocess.run([BIN], env=env, capture_output=True, timeout=20, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"XDG_DATA_HOME", r.stderr)
        self.assertEqual(os.listdir(latin1), [])
        self.assertEqual(sorted(os.listdir(root)), before)  # no sibling folder either
        self.assertEqual(os.listdir(self.s.env["XDG_DATA_HOME"]), [])

    def test_start_up_removes_only_its_own_leftovers_and_closes_the_folder(self):
        listed = "A" * 32 + "1"
        write_store(self.s.data_folder, [{"name": listed, "text": "kept"}])
        folder = self.s.data_folder
        own = ["B" * 32 + "22", "B" * 32 + "22.bmp", "clipdata.xml.tmp-k1LLed", listed + ".tmp-Xy12Zw"]
        foreign = ["notes.txt", "b" * 32 + "22", "clipdata.xml.bak", listed + ".bmp"]
        for name in own + foreign:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"x")
        os.chmod(folder, 0o755)
        self.start()
        left = sorted(n for n in os.listdir(folder) if n not in ("config.ini", "form.dat"))
        self.assertEqual(left, sorted(["clipdata.xml", listed] + foreign))
        self.assertEqual(self.s.mode(folder), 0o700)
        self.assertEqual([c["Content"] for c in self.clips()], ["kept"])

    def test_without_a_usable_lock_folder_it_does_not_start(self):
        if os.geteuid() != 0:
            self.skipTest("a folder of another user needs root")
        # Without $XDG_RUNTIME_DIR the lock lives in a folder inside the data
        # folder; here that name is a link to a folder of another user.
        foreign = tempfile.mkdtemp(prefix="pavlon-foreign-")
        self.addCleanup(shutil.rmtree, foreign, True)
        os.chown(foreign, 65534, 65534)
        os.chmod(foreign, 0o777)
        os.makedirs(self.s.data_folder, mode=0o700)
        os.symlink(foreign, os.path.join(self.s.data_folder, "run"))
        env = {k: v for k, v in self.s.env.items() if k != "XDG_RUNTIME_DIR"}
        r = subprocess.run([BIN], env=env, capture_output=True, timeout=20, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(b"instance lock", r.stderr)
        self.assertIn(b"symbolic link", r.stderr)
        self.assertEqual(os.listdir(foreign), [])
        self.assertFalse(os.path.exists(self.s.data_file("clipdata.xml")))

    def test_a_very_wide_image_makes_a_small_thumbnail(self):
        data = png(100000, 1)
        self.assertLess(len(data), 1000)
        self.start()
        self.idle_target()
        clip = capture(self.s, data, lambda: self.clips(), "the image clip", target="image/png")[0]
        self.assertEqual(clip["Type"], 1)
        wait_for(lambda: os.path.exists(clip["FileName"] + ".bmp"), 5, "the thumbnail file")
        with open(clip["FileName"] + ".bmp", "rb") as f:
            bmp = f.read()
        width, height = struct.unpack("<ii", bmp[18:26])
        self.assertEqual(height, 22)
        self.assertLessEqual(width, 4096)
        self.assertEqual(len(bmp), 54 + width * height * 4)
        with open(clip["FileName"], "rb") as f:
            self.assertIn(data, f.read())  # the content file keeps the image whole

    def test_a_format_name_that_is_not_utf8_keeps_its_bytes(self):
        name = b"x-caf\xe9"  # Latin-1, as X atom names are
        self.start()
        self.idle_target()
        clip = capture(self.s, b"payload", lambda: self.clips(), "the clip", target=name)[0]
        with open(clip["FileName"], "rb") as f:
            content = f.read()
        self.assertIn(b"\x06" + bytes([len(name)]) + name + b"\x02\x07payload", content)

        # Back on the clipboard under the same name.
        stored = "S" * 32 + "9"
        write_store(self.s.data_folder, [{"name": stored, "text": "x", "shortcuts": [0, 0, CTRL_ALT | ord("4")]}])
        with open(os.path.join(self.s.data_folder, stored), "wb") as f:
            f.write(content)
        self.s.clipboard_set("something else")
        p = [q for q in self.s.procs if q.args and q.args[0] == BIN][0]
        self.assertEqual(self.s.stop(p), 0)
        self.start()
        self.s.key("ctrl+alt+4")
        wait_for(lambda: self.s.clipboard_get(name) == b"payload", 10, "the restored format under its own name")

    def test_a_store_that_does_not_load_gets_no_captures(self):
        os.makedirs(self.s.data_folder, mode=0o700)
        damaged = b'<?xml version="1.0" encoding="euc-kr"?>\r\n<velmorant><clip><data FileName="x"'
        with open(self.s.data_file("clipdata.xml"), "wb") as f:
            f.write(damaged)
        self.s.start_bus()
        self.start()
        self.idle_target()
        self.s.key("ctrl+shift+c")
        time.sleep(0.2)  # the synthesised Ctrl+C reaches the idle target first
        self.s.clipboard_set("would be written but never listed")
        # The capture is refused where the clipboard change arrives; a call
        # over the bus, answered after it, says it has.
        self.bus_round_trip()
        self.assertEqual(sorted(n for n in os.listdir(self.s.data_folder) if n not in ("config.ini", "form.dat")),
                         ["clipdata.xml"])
        with open(self.s.data_file("clipdata.xml"), "rb") as f:
            self.assertEqual(f.read(), damaged)

    def test_a_paste_of_a_damaged_clip_keeps_the_clipboard_and_types_nothing(self):
        damaged, good = "D" * 32 + "1", "G" * 32 + "2"
        write_store(self.s.data_folder, [
            {"name": damaged, "text": "damaged", "shortcuts": [0, 0, CTRL_ALT | ord("2")]},
            {"name": good, "text": "good one", "shortcuts": [0, 0, CTRL_ALT | ord("3")]},
        ])
        path = os.path.join(self.s.data_folder, damaged)
        with open(path, "r+b") as f:
            f.truncate(os.path.getsize(path) - 4)
        self.s.start_bus()
        self.start()
        self.s.clipboard_set("what the user holds")
        out = os.path.join(self.s.root, "sink.txt")
        self.s.start_target(title="pavlon-sink", text="", select=False, out=out)
        self.s.key("ctrl+alt+2")
        self.bus_round_trip()  # answered once the hotkey has been handled
        self.assertEqual(self.s.clipboard_get(), b"what the user holds")
        # The road itself works: the good clip pastes, and it alone lands.
        self.s.key("ctrl+alt+3")
        wait_for(lambda: read_text(out) == "good one", 10, "the good clip to be pasted")


class FullDiskTest(SessionTest):
    """The data folder on a small tmpfs that the test fills up."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs as the data folder needs root")
        super().setUp()
        self.folder = self.s.data_folder
        os.makedirs(self.folder, mode=0o700)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m,mode=0700", "tmpfs", self.folder],
                           capture_output=True)
        if r.returncode != 0:
            self.skipTest("cannot mount a tmpfs: " + r.stderr.decode(errors="replace"))
        # Unmounted after the session has stopped pavlon (cleanups run last first).
        self.addCleanup(lambda: subprocess.run(["umount", "-l", self.folder], capture_output=True))
        self.filler = os.path.join(self.folder, "filler")
        self.s.start_bus()

    def fill(self):
        with open(self.filler, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError:
                pass

    def read(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def captured(self, owner):
        """Waits until the capture has read the text from owner, and for a
        call over the bus, answered once the capture's save is over."""
        self.s.wait_served(owner, 1 + 1)  # xclip counts the text's request, not TARGETS
        wait_for(lambda: self.s.run([BIN, "--list"], check=False).returncode == 0, 10, "an answer over the bus")

    def test_a_clip_copy_on_a_full_disk_keeps_the_old_content_byte_for_byte(self):
        name = "A" * 32 + "1"
        write_store(self.folder, [{"name": name, "text": "old content", "shortcuts": [CTRL_ALT | ord("5"), 0, 0]}])
        self.s.wait_ready(self.s.start_pavlon())
        old_content, old_xml = self.read(name), self.read("clipdata.xml")
        self.s.start_target(title="pavlon-idle", text="", select=False)
        self.fill()

        big = "new content that does not fit " * 100
        self.s.key("ctrl+alt+5")
        time.sleep(0.2)  # the synthesised Ctrl+C reaches the idle target first
        self.captured(self.s.clipboard_set(big, counted=True))
        self.assertEqual(self.read(name), old_content)
        self.assertEqual(self.read("clipdata.xml"), old_xml)

        # A new clip on the full disk is not listed and leaves no files.
        self.s.key("ctrl+shift+c")
        time.sleep(0.2)
        self.captured(self.s.clipboard_set(big + "2", counted=True))
        self.assertEqual(self.read("clipdata.xml"), old_xml)
        left = sorted(n for n in os.listdir(self.folder) if n not in ("config.ini", "form.dat"))
        self.assertEqual(left, sorted(["clipdata.xml", "filler", name]))

        # With room again the same shortcut replaces the content.
        os.remove(self.filler)
        capture(self.s, "fits now", lambda: read_clips(self.folder)[0]["Content"] == "fits now", "the clip to be replaced",
                keys="ctrl+alt+5")
        self.assertIn(b"fits now", self.read(name))

    def test_preferences_save_on_a_full_disk_says_so_keeps_the_dialog_and_the_stored_values(self):
        pavlon = self.s.wait_ready(self.s.start_pavlon())
        ini = os.path.join(self.folder, "config.ini")
        before = self.read("config.ini") if os.path.exists(ini) else None
        self.fill()
        self.s.key("ctrl+shift+v")  # the global show-window shortcut
        main = self.s.wait_window("^Pavlon .*Beta$")
        self.s.focus(main)
        self.s.menu_command(pavlon.pid, "alt+o", "p")
        dialog = self.s.wait_window("^Prefrences")
        self.s.focus(dialog)
        self.s.key("ctrl+alt+7")  # into the copy entry, which has the focus
        windows = self.s.visible_windows(pavlon.pid)
        self.s.click(dialog, 77 + 37, 240 + 12)  # Save
        box = wait_for(lambda: self.s.visible_windows(pavlon.pid) - windows, 10, "the error box").pop()
        self.assertRegex(self.s.xdotool("getwindowname", box), "^오류")
        self.assertTrue(self.s.windows("^Prefrences"), "the dialog stays open")
        self.assertEqual(self.read("config.ini") if os.path.exists(ini) else None, before, "config.ini unchanged")
        self.s.focus(box)
        self.s.key("Return")
        wait_for(lambda: self.s.visible_windows(pavlon.pid) <= windows, 10, "the box to close")

        # The old global shortcut still works; with room again Save stores the new one.
        os.remove(self.filler)
        self.s.focus(dialog)
        self.s.click(dialog, 77 + 37, 240 + 12)
        wait_for(lambda: not self.s.windows("^Prefrences"), 10, "the dialog to close")
        self.assertIn(b"ShortCutCopy=%d" % (CTRL_ALT | ord("7")), self.read("config.ini"))

    def test_a_capture_the_full_disk_cannot_take_says_so_in_a_balloon(self):
        write_store(self.folder, [{"name": "A" * 32 + "1", "text": "kept", "shortcuts": [0, 0, 0]}])
        pavlon = self.s.wait_ready(self.s.start_pavlon())
        old_xml = self.read("clipdata.xml")
        self.s.start_target(title="pavlon-idle", text="", select=False)
        self.fill()

        def balloon():
            return [w for w in self.s.visible_windows(pavlon.pid) if (self.s.geometry(w) or (0, 0, 0, 0))[2] > 100]
        self.assertEqual(balloon(), [])
        self.s.key("ctrl+shift+c")
        time.sleep(0.2)
        self.s.clipboard_set("does not fit " * 1000)
        wait_for(balloon, 10, "the balloon telling the capture was not stored")
        self.s.screenshot("capture-not-stored-balloon.png")
        self.assertEqual(self.read("clipdata.xml"), old_xml, "the list is as it was")
