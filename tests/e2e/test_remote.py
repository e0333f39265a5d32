"""The clip commands to the running instance over the session D-Bus:
pavlon --list / --paste N / --show, with a private bus per session."""
import os
import re
import subprocess
import time

from harness import BIN, SessionTest, copy_for_other_users, read_text, wait_for
from pavlondata import content_file, write_store

MAIN = "^Pavlon .* Beta$"  # the main window (searches ignore case)
CLIPS = [
    "first clip",
    "two\r\nlines\tand a tab",
    "세 번째 클립",
    "x" * 150 + "한" * 100,
]


class RemoteSessionTest(SessionTest):
    """A session with its own bus and a running instance over a store."""
    bus = True

    def pavlon(self, *args, timeout=20):
        return self.s.run([BIN] + list(args), timeout=timeout, check=False)

    def start(self, texts=CLIPS):
        write_store(self.s.data_folder, [{"name": "%032X1" % i, "text": t} for i, t in enumerate(texts)])
        self.instance = self.s.wait_ready(self.s.start_pavlon())
        # The name is taken right after the clips are loaded.
        wait_for(lambda: self.pavlon("--list").returncode == 0, 10, "the instance on the bus")


class RemoteCommandsTest(RemoteSessionTest):
    def test_list_prints_number_type_and_one_line_of_text(self):
        self.start()
        r = self.pavlon("--list")
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        lines = r.stdout.decode("utf-8").split("\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual(lines[:-1], [
            "1\ttext\tfirst clip",
            "2\ttext\ttwo lines and a tab",
            "3\ttext\t세 번째 클립",
            "4\ttext\t" + "x" * 150 + "한" * 50,
        ])

    def test_a_clip_of_twenty_thousand_formats_is_offered_while_the_instance_answers(self):
        self.start(["many formats"])
        path = os.path.join(self.s.data_folder, "%032X1" % 0)
        formats = [("UTF8_STRING", b"many formats")]
        formats += [("application/x-pavlon-format-%05d" % i, b"%d" % i) for i in range(20000)]
        with open(path, "wb") as f:
            f.write(content_file(formats))
        started = time.monotonic()
        paste = self.s.spawn([BIN, "--paste", "1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # The instance keeps answering while it builds the offer.
        listed = self.pavlon("--list")
        self.assertEqual(listed.returncode, 0, listed.stderr.decode())
        _, err = paste.communicate(timeout=30)
        self.assertEqual(paste.returncode, 0, err.decode())
        wait_for(lambda: self.s.clipboard_get() == b"many formats", 10, "the clip on the clipboard")
        targets = self.s.clipboard_targets()
        self.assertIn("application/x-pavlon-format-19999", targets)
        self.assertGreaterEqual(len([t for t in targets if t.startswith("application/x-pavlon-format-")]), 20000)
        self.assertEqual(self.s.clipboard_get("application/x-pavlon-format-12345"), b"12345")
        print("20000 formats offered in %.2f s" % (time.monotonic() - started))

    def test_paste_n_lands_clip_n_in_a_focused_gtk_entry(self):
        self.start()
        z = self.s.spawn(["zenity", "--entry", "--title", "pavlon-zenity", "--text", "paste here"],
                         stdout=subprocess.PIPE)
        wid = self.s.wait_window("pavlon-zenity", timeout=30)
        self.s.focus(wid)
        r = self.pavlon("--paste", "3")
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        wait_for(lambda: self.s.clipboard_get() == CLIPS[2].encode(), 10, "clip 3 on the clipboard")
        self.s.focus(wid)
        self.s.key("Return")  # zenity prints its entry's text
        out, _ = z.communicate(timeout=15)
        self.assertEqual(out.decode("utf-8").strip(), CLIPS[2])

    def test_paste_n_plain_offers_the_text_alone_in_each_charset(self):
        self.start()
        # Clip 1 as a browser leaves a copy: HTML beside the text.
        text = "café 한글"
        with open(os.path.join(self.s.data_folder, "%032X1" % 0), "wb") as f:
            f.write(content_file([("text/html", ("<b>%s</b>" % text).encode()), ("UTF8_STRING", text.encode())]))
        z = self.s.spawn(["zenity", "--entry", "--title", "pavlon-plain", "--text", "paste here"], stdout=subprocess.PIPE)
        wid = self.s.wait_window("pavlon-plain", timeout=30)
        self.s.focus(wid)
        r = self.pavlon("--paste", "1", "--plain")
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        targets = wait_for(lambda: (lambda t: t if "UTF8_STRING" in t else None)(self.s.clipboard_targets()), 10,
                           "the text on the clipboard")
        self.assertNotIn("text/html", targets)
        for target in ("UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"):
            self.assertIn(target, targets)
        self.assertEqual(self.s.clipboard_get("UTF8_STRING"), text.encode())
        self.assertEqual(self.s.clipboard_get("STRING"), "café ??".encode("latin-1"))
        self.s.focus(wid)
        self.s.key("Return")
        out, _ = z.communicate(timeout=15)
        self.assertEqual(out.decode("utf-8").strip(), text)
        # The clip itself keeps its HTML: a plain --paste offers it again.
        r = self.pavlon("--paste", "1")
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        wait_for(lambda: "text/html" in self.s.clipboard_targets(), 10, "the whole clip on the clipboard")

        # The D-Bus method, and a clip number that does not exist.
        r = self.s.run(["gdbus", "call", "--session", "--dest", "org.example.Pavlon", "--object-path", "/Pavlon",
                        "--method", "org.example.Pavlon.PastePlain", "2"], check=False)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        wait_for(lambda: self.s.clipboard_targets() and "text/html" not in self.s.clipboard_targets(), 10,
                 "clip 2 as text")
        self.assertEqual(self.s.clipboard_get("UTF8_STRING"), CLIPS[1].encode())
        r = self.pavlon("--paste", "9", "--plain")
        self.assertEqual(r.returncode, 1)
        self.assertIn("no clip 9", r.stderr.decode())

    def test_a_clip_number_that_does_not_exist_is_a_message_and_status_1(self):
        self.start()
        for number in ("99", "5"):
            r = self.pavlon("--paste", number)
            self.assertEqual(r.returncode, 1, number)
            self.assertIn(number, r.stderr.decode("utf-8"))
            self.assertEqual(r.stdout, b"")
        self.assertIsNone(self.instance.poll(), "the instance keeps running")

    def test_bad_arguments_are_refused_before_anything_is_asked(self):
        for args in (["--paste"], ["--paste", "zero"], ["--copy", "0"], ["--list", "--show"]):
            r = self.pavlon(*args)
            self.assertEqual(r.returncode, 2, args)
            self.assertTrue(r.stderr.strip(), args)

    def test_without_an_instance_every_command_ends_1_and_starts_none(self):
        for args in (["--list"], ["--paste", "1"], ["--show"]):
            r = self.pavlon(*args)
            self.assertEqual(r.returncode, 1, args)
            self.assertIn("is not running", r.stderr.decode("utf-8"), args)
        self.assertEqual(self.s.windows(MAIN, visible=False), [], "no instance was started")
        # Nor without any session bus at all.
        env = dict(self.s.env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.s.root, "none"))
        r = subprocess.run([BIN, "--list"], env=env, capture_output=True, timeout=20, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 1)
        self.assertIn("is not running", r.stderr.decode("utf-8"))

    def test_clips_changed_tells_added_removed_and_restored_ids_once_per_change(self):
        self.start(texts=["one", "two", "three"])
        out = os.path.join(self.s.root, "monitor.txt")
        with open(out, "wb") as f:
            self.s.spawn(["gdbus", "monitor", "--session", "--dest", "org.example.Pavlon", "--object-path", "/Pavlon"],
                         stdout=f, stderr=subprocess.DEVNULL)
        wait_for(lambda: "Monitoring" in read_text(out), 10, "the monitor to listen")

        def lists(text):
            """The arrays of a gdbus value, as lists of numbers."""
            return [[int(n) for n in re.findall(r"\d+", a.replace("uint64", ""))] for a in re.findall(r"\[([^\]]*)\]", text)]

        listed = lists(self.s.run(["gdbus", "call", "--session", "--dest", "org.example.Pavlon", "--object-path",
                                   "/Pavlon", "--method", "org.example.Pavlon.Ids"]).stdout.decode())[0]
        self.assertEqual(len(listed), 3)

        def signals():
            return [lists(l) for l in read_text(out).splitlines() if "org.example.Pavlon.ClipsChanged" in l]

        # A capture adds one clip.
        self.s.start_target(title="source", text="four", select=True)
        self.s.key("ctrl+shift+c")
        first = wait_for(lambda: signals() or None, 10, "a ClipsChanged for the capture")
        self.assertEqual(len(first), 1)
        added, removed, moved = first[0]
        self.assertEqual((len(added), removed, moved), (1, [], []))
        self.assertNotIn(added[0], listed)
        everything = listed + added
        # Select All + Delete: one signal naming all four; the undo, one more.
        self.assertEqual(self.pavlon("--show").returncode, 0)
        wid = self.s.wait_window(MAIN)
        self.s.focus(wid)
        self.s.key("ctrl+a", "Delete")
        wait_for(lambda: len(signals()) >= 2, 10, "a ClipsChanged for the delete")
        self.s.key("ctrl+z")
        wait_for(lambda: len(signals()) >= 3, 10, "a ClipsChanged for the undo")
        self.assertEqual(signals()[1], [[], everything, []])
        self.assertEqual(signals()[2], [everything, [], []])
        self.assertEqual(lists(self.s.run(["gdbus", "call", "--session", "--dest", "org.example.Pavlon", "--object-path",
                                           "/Pavlon", "--method", "org.example.Pavlon.Ids"]).stdout.decode())[0], everything)

    def test_show_brings_the_window_up(self):
        self.start()
        self.assertEqual(self.s.windows(MAIN), [])
        r = self.pavlon("--show")
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.s.wait_window(MAIN)

    def test_the_interface_is_introspectable(self):
        self.start()
        r = self.s.run(["gdbus", "introspect", "--session", "--dest", "org.example.Pavlon",
                        "--object-path", "/Pavlon", "--xml"], check=False)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        xml = r.stdout.decode()
        self.assertIn('<interface name="org.example.Pavlon">', xml)
        for method in ("List", "Ids", "Paste", "PastePlain", "Copy", "Cut", "Show"):
            self.assertIn('<method name="%s">' % method, xml)
        self.assertIn('<signal name="ClipsChanged">', xml)
        # gdbus speaks the interface as documented: Paste takes the number.
        r = self.s.run(["gdbus", "call", "--session", "--dest", "org.example.Pavlon", "--object-path", "/Pavlon",
                        "--method", "org.example.Pavlon.List"], check=False)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertIn("(1, 'text', 'first clip')", r.stdout.decode("utf-8"))


if __name__ == "__main__":
    import unittest
    unittest.main()


class KeyBindingTest(RemoteSessionTest):
    """The README's window-manager binding, in openbox."""
    openbox_rc = ('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard>'
                  '<keybind key="W-3"><action name="Execute"><command>%s --paste 3</command></action></keybind>'
                  '</keyboard></openbox_config>\n' % BIN)

    def test_an_openbox_key_binding_pastes_while_its_keys_are_held(self):
        # openbox runs the command on the key press and keeps the keyboard
        # until the keys are up again.
        self.start()
        z = self.s.spawn(["zenity", "--entry", "--title", "pavlon-zenity", "--text", "paste here"],
                         stdout=subprocess.PIPE)
        wid = self.s.wait_window("pavlon-zenity", timeout=30)
        self.s.focus(wid)
        self.s.run(["xset", "r", "off"])  # held past the repeat delay, the binding would fire again
        self.s.xdotool("keydown", "super+3")  # a person's press: held for a moment
        time.sleep(0.4)
        self.assertNotEqual(self.s.clipboard_get(), CLIPS[2].encode(), "nothing happens while the keys are down")
        self.s.xdotool("keyup", "super+3")
        wait_for(lambda: self.s.clipboard_get() == CLIPS[2].encode(), 10, "clip 3 on the clipboard")
        self.s.key("Return")
        out, _ = z.communicate(timeout=15)
        self.assertEqual(out.decode("utf-8").strip(), CLIPS[2])



class OtherUserTest(SessionTest):
    """A bus that lets other users in (a misconfigured one): the instance
    still serves only its own user."""

    def test_a_caller_of_another_user_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to call as another user")
        config = os.path.join(self.s.root, "open-bus.conf")
        with open(config, "w") as f:
            f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:abstract=pavlon-e2e-%d</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""" % os.getpid())
        self.s.start_bus(config)
        write_store(self.s.data_folder, [{"name": "%032X1" % i, "text": t} for i, t in enumerate(CLIPS)])
        self.s.wait_ready(self.s.start_pavlon())
        own = lambda: self.s.run([BIN, "--list"], check=False)
        wait_for(lambda: own().returncode == 0, 10, "the instance on the bus")

        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
        env = {k: v for k, v in self.s.env.items() if k in ("PATH", "LANG", "LC_ALL", "DBUS_SESSION_BUS_ADDRESS")}
        binary = copy_for_other_users(self, BIN)
        for args in (["--list"], ["--paste", "1"], ["--show"]):
            r = subprocess.run(nobody + [binary] + args, env=env, capture_output=True, timeout=20, stdin=subprocess.DEVNULL)
            self.assertEqual(r.returncode, 1, (args, r.stderr))
            self.assertIn(b"serves only the user who runs it", r.stderr, args)
            self.assertEqual(r.stdout, b"", args)
        self.assertEqual(self.s.windows(MAIN), [], "--show of another user showed nothing")
        self.assertIsNone(self.s.clipboard_get(), "--paste of another user put nothing on the clipboard")
        self.assertEqual(own().returncode, 0)
