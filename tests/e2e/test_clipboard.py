"""The clipboard layer against real X clients: a GTK program offering many
targets, xclip, an owner that stops answering; capture, restore and the
change notification through the real X server."""
import ctypes
import ctypes.util
import json
import os
import signal
import struct
import subprocess
import sys
import threading
import time
import zlib

from harness import BIN_DIR, SessionTest, Timeout, read_line, wait_for

DRIVER = os.path.join(BIN_DIR, "pavlon_clipdriver")
SYSTEM_PYTHON = "/usr/bin/python3"

# A GTK program that owns CLIPBOARD with text in all the forms GTK offers,
# plus extra targets read from files; it ends when it loses the selection.
GTK_SOURCE = r'''
import json, sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gtk, Gdk
offer = json.load(open(sys.argv[1]))
clipboard = Gdk.Atom.intern("CLIPBOARD", False)
owner = Gtk.Invisible()
text = offer.get("text")
if text is not None:
    for t in ["UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain", "text/plain;charset=utf-8"]:
        Gtk.selection_add_target(owner, clipboard, Gdk.Atom.intern(t, False), 0)
payloads = []
for i, (target, path) in enumerate(offer.get("extra", [])):
    with open(path, "rb") as f:
        payloads.append(f.read())
    Gtk.selection_add_target(owner, clipboard, Gdk.Atom.intern(target, False), i + 1)
def get(widget, data, info, time):
    if info == 0:
        data.set_text(text, -1)
    else:
        data.set(data.get_target(), 8, payloads[info - 1])
owner.connect("selection-get", get)
owner.connect("selection-clear-event", lambda *a: Gtk.main_quit())
if not Gtk.selection_owner_set(owner, clipboard, Gdk.CURRENT_TIME):
    sys.exit(3)
print("owned", flush=True)
Gtk.main()
'''

TEXT = "Pavlon clip: caf\u00e9 \uD55C\uAE00 \u2013 line\nsecond line"
TEXT_TARGETS = ["UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain", "text/plain;charset=utf-8"]


def png(width, height, seed=1):
    """An uncompressed PNG of noise (so that its size is about w*h*3)."""
    rows = bytearray()
    state = seed
    for _ in range(height):
        rows.append(0)
        row = bytearray(width * 3)
        for i in range(0, len(row), 4):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            row[i:i + 4] = state.to_bytes(4, "little")[:len(row) - i]
        rows += row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 0))
            + chunk(b"IEND", b""))


class Driver:
    """pavlon_clipdriver: one command a line, answers and change lines read
    by a thread."""

    def __init__(self, session):
        with open(os.path.join(session.root, "driver.log"), "ab") as log:
            self.p = session.spawn([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        self.lines = []
        self.changes = 0
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self.folder = self.expect("ready").split(" ", 1)[1]

    def _read(self):
        for raw in self.p.stdout:
            line = raw.decode().rstrip("\n")
            with self.lock:
                if line.startswith("change "):
                    self.changes = int(line.split()[1])
                else:
                    self.lines.append(line)

    def expect(self, word, timeout=20):
        def take():
            with self.lock:
                for i, line in enumerate(self.lines):
                    if line.split(" ", 1)[0] == word:
                        return self.lines.pop(i)
            if self.p.poll() is not None:
                raise AssertionError("the driver ended (%s)" % self.p.returncode)
            return None
        return wait_for(take, timeout, "the driver to answer " + word)

    def ask(self, command, timeout=20):
        self.p.stdin.write((command + "\n").encode())
        self.p.stdin.flush()
        return self.expect(command.split(" ", 1)[0], timeout).split(" ", 1)[1]

    def wait_changes(self, n, timeout=10):
        wait_for(lambda: self.changes >= n, timeout, "%d clipboard changes" % n)
        time.sleep(0.2)  # any extra change would show up by now
        return self.changes

    def quit(self):
        self.p.stdin.write(b"quit\n")
        self.p.stdin.flush()
        return self.p.wait(10)


class XRequestor:
    """A plain Xlib client (through ctypes) that asks the CLIPBOARD owner for
    MULTIPLE and TIMESTAMP, which xclip cannot."""

    class SelectionEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                    ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]

    class Event(ctypes.Union):
        _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]

    SELECTION_NOTIFY = 31
    ATOM = 4

    def __init__(self, display):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        x.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                         ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        assert self.dpy, "cannot open the display"
        self.win = x.XCreateSimpleWindow(self.dpy, x.XDefaultRootWindow(self.dpy), 0, 0, 1, 1, 0, 0, 0)
        self.clipboard = self.atom("CLIPBOARD")

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def atom(self, name):
        return self.x.XInternAtom(self.dpy, name.encode(), 0)

    def convert(self, target, prop, timeout=10):
        """Returns the SelectionNotify's property (0 for a refusal)."""
        self.x.XConvertSelection(self.dpy, self.clipboard, target, prop, self.win, 0)
        self.x.XFlush(self.dpy)
        event = self.Event()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type == self.SELECTION_NOTIFY:
                    return ctypes.cast(ctypes.byref(event), ctypes.POINTER(self.SelectionEvent)).contents.property
            time.sleep(0.01)
        raise Timeout("no SelectionNotify")

    def get(self, prop):
        """(type, format, bytes or list of numbers) of a property of our window."""
        kind, fmt, n, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        self.x.XGetWindowProperty(self.dpy, self.win, prop, 0, 1 << 24, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                  ctypes.byref(n), ctypes.byref(after), ctypes.byref(data))
        if not data.value:
            return kind.value, fmt.value, None
        if fmt.value == 32:   # Xlib hands 32-bit items over as longs
            value = list((ctypes.c_ulong * n.value).from_address(data.value))
        else:
            value = ctypes.string_at(data.value, n.value * fmt.value // 8)
        self.x.XFree(data)
        return kind.value, fmt.value, value

    def multiple(self, targets):
        """Asks for several targets at once; maps each to its bytes or None."""
        props = [self.atom("PAVLON_TEST_%d" % i) for i in range(len(targets))]
        pairs = []
        for t, p in zip(targets, props):
            pairs += [self.atom(t), p]
        request = self.atom("PAVLON_TEST_MULTIPLE")
        array = (ctypes.c_long * len(pairs))(*pairs)
        self.x.XChangeProperty(self.dpy, self.win, request, self.atom("ATOM_PAIR"), 32, 0, array, len(pairs))
        got = self.convert(self.atom("MULTIPLE"), request)
        assert got == request, "MULTIPLE refused"
        _, _, answered = self.get(request)
        out = {}
        for i, t in enumerate(targets):
            out[t] = None if answered[2 * i + 1] == 0 else self.get(props[i])[2]
        return out


class ClipboardTest(SessionTest):
    tray = False

    def gtk_owner(self, text=None, extra=()):
        offer = {"text": text, "extra": []}
        for target, data in extra:
            path = os.path.join(self.s.root, "payload-%d" % len(offer["extra"]))
            with open(path, "wb") as f:
                f.write(data)
            offer["extra"].append([target, path])
        offer_path = os.path.join(self.s.root, "offer.json")
        with open(offer_path, "w") as f:
            json.dump(offer, f)
        script = os.path.join(self.s.root, "gtk_source.py")
        with open(script, "w") as f:
            f.write(GTK_SOURCE)
        p = self.s.spawn([SYSTEM_PYTHON, script, offer_path], stdout=subprocess.PIPE)
        self.assertEqual(read_line(p.stdout, 20, "the GTK owner").strip(), b"owned")
        return p

    def read_all(self, targets):
        out = {}
        for t in targets:
            data = self.s.clipboard_get(t, timeout=30)
            self.assertIsNotNone(data, "the owner did not give %s" % t)
            out[t] = data
        return out

    def assert_restored(self, original):
        targets = self.s.clipboard_targets()
        for t in original:
            self.assertIn(t, targets)
        for t, data in original.items():
            got = self.s.clipboard_get(t, timeout=30)
            self.assertEqual(len(got or b""), len(data), t)
            self.assertTrue(got == data, "%s differs after the restore" % t)

    def test_gtk_text_html_and_custom_targets_come_back_byte_for_byte(self):
        d = Driver(self.s)
        extra = [("text/html", "<b>caf\u00e9</b> \uD55C".encode()), ("application/x-pavlon-test", bytes(range(256)) * 3)]
        self.gtk_owner(TEXT, extra)
        original = self.read_all(TEXT_TARGETS + [t for t, _ in extra])
        self.assertEqual(original["UTF8_STRING"], TEXT.encode())
        self.assertEqual(d.ask("save clip"), "0")
        path = os.path.join(d.folder, "clip")
        self.assertEqual(self.s.mode(path), 0o600)

        self.s.clipboard_set("something else")
        self.assertEqual(d.ask("restore clip"), "0")
        self.assert_restored(original)
        self.assertNotIn("SAVE_TARGETS", self.s.clipboard_targets())

        # Several targets in one request, and the moment of ownership.
        x = XRequestor(self.s.display)
        self.addCleanup(x.close)
        answers = x.multiple(["UTF8_STRING", "text/html", "image/none"])
        self.assertEqual(answers, {"UTF8_STRING": original["UTF8_STRING"], "text/html": original["text/html"],
                                   "image/none": None})
        prop = x.atom("PAVLON_TEST_TIME")
        self.assertEqual(x.convert(x.atom("TIMESTAMP"), prop), prop)
        kind, fmt, value = x.get(prop)
        self.assertEqual((kind, fmt), (19, 32))  # INTEGER
        self.assertGreater(value[0], 0)

        # What a capture makes of it.
        info = json.loads(d.ask("capture clip2"))
        self.assertEqual((info["rc"], info["type"]), (0, 0))
        self.assertEqual(info["content"], TEXT)

    def test_large_image_comes_back_byte_for_byte_and_becomes_a_thumbnail(self):
        d = Driver(self.s)
        image = png(1500, 1000)
        self.assertGreater(len(image), 4_000_000)
        self.gtk_owner(extra=[("image/png", image)])
        original = self.read_all(["image/png"])
        self.assertEqual(original["image/png"], image)
        info = json.loads(d.ask("capture img", timeout=60))
        self.assertEqual((info["rc"], info["type"], info["width"], info["height"]), (0, 1, 150, 100))
        with open(os.path.join(d.folder, "img.bmp"), "rb") as f:
            bmp = f.read()
        self.assertEqual(len(bmp), 54 + 150 * 100 * 4)

        self.s.clipboard_set("something else")
        self.assertEqual(d.ask("restore img", timeout=60), "0")
        self.assert_restored(original)

    def test_content_file_restores_in_a_new_run(self):
        first = Driver(self.s)
        self.gtk_owner(TEXT, [("text/html", b"<i>html</i>")])
        original = self.read_all(TEXT_TARGETS + ["text/html"])
        self.assertEqual(first.ask("save kept"), "0")
        self.assertEqual(first.quit(), 0)

        self.s.clipboard_set("between the runs")
        second = Driver(self.s)
        self.assertEqual(second.ask("restore kept"), "0")
        self.assert_restored(original)

    def test_an_owner_that_never_answers_fails_the_capture_in_bounded_time(self):
        d = Driver(self.s)
        owner = self.s.clipboard_set("frozen")
        os.kill(owner.pid, signal.SIGSTOP)
        try:
            self.assertEqual(d.ask("save stuck", timeout=30), "1")
            self.assertFalse(os.path.exists(os.path.join(d.folder, "stuck")))
            info = json.loads(d.ask("capture stuck", timeout=30))
            self.assertEqual(info["rc"], 1)
            # A new owner is read at once. (xclip -o would hang on the frozen
            # owner until the new one takes over: wait for the change instead.)
            seen = d.changes
            fresh = self.s.spawn(["xclip", "-selection", "clipboard", "-i", "-quiet"], stdin=subprocess.PIPE)
            fresh.stdin.write(b"alive")
            fresh.stdin.close()
            d.wait_changes(seen + 1)
            self.assertEqual(d.ask("save alive"), "0")
            self.assertEqual(json.loads(d.ask("capture alive2"))["content"], "alive")
        finally:
            os.kill(owner.pid, signal.SIGCONT)

    def test_every_change_is_reported_once_including_own_restores(self):
        d = Driver(self.s)
        self.assertEqual(d.wait_changes(1), 1)           # on joining
        owner = self.s.clipboard_set("one")
        self.assertEqual(d.wait_changes(2), 2)           # a new owner
        self.assertEqual(d.ask("save one"), "0")
        self.assertEqual(d.changes, 2)                   # reading is no change
        self.s.clipboard_set("two")
        self.assertEqual(d.wait_changes(3), 3)
        self.assertEqual(d.ask("restore one"), "0")
        self.assertEqual(d.wait_changes(4), 4)           # our own restore
        self.assertEqual(self.s.clipboard_get(), b"one")
        last = self.s.clipboard_set("three")
        self.assertEqual(d.wait_changes(5), 5)
        self.s.stop(last)                                # the owner exits: the clipboard empties
        self.assertEqual(d.wait_changes(6), 6)
        self.assertEqual(self.s.clipboard_targets(), [])

    def test_copied_files_are_described_by_their_names(self):
        d = Driver(self.s)
        files = b"copy\nfile:///home/u/report%20final.odt\nfile:///home/u/photos/"
        self.gtk_owner("/home/u/report final.odt\n/home/u/photos", [("x-special/gnome-copied-files", files),
                                                                     ("text/uri-list", b"file:///home/u/report%20final.odt\r\n")])
        info = json.loads(d.ask("capture files"))
        self.assertEqual((info["rc"], info["type"], info["content"]), (0, 0, "report final.odt, photos"))

    def test_password_hint_is_seen(self):
        d = Driver(self.s)
        self.gtk_owner("hunter2", [("x-kde-passwordManagerHint", b"secret")])
        self.assertEqual(d.ask("secret"), "1")
        self.s.clipboard_set("plain")
        self.assertEqual(d.ask("secret"), "0")

    def test_bad_content_files_fail_and_the_program_goes_on(self):
        d = Driver(self.s)
        self.s.clipboard_set("still here")
        cases = {
            "short": b"\x01\x02\x01\x06",
            "tag": b"\x01\x09\x01\x06\x00\x02\x01A\x00",
            "negative": b"\x01\x02\x01\x06\x00\x02\xffA\x00",
            "huge": b"\x01\x02\x01\x06\x00\x04\xff\xff\xff\x7fA\x00",
        }
        for name, data in cases.items():
            with open(os.path.join(d.folder, name), "wb") as f:
                f.write(data)
            self.assertEqual(d.ask("restore " + name), "1", name)
        self.assertEqual(d.ask("restore /etc/hostname"), "1")
        self.assertIsNone(d.p.poll())
