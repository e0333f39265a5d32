"""Pictures as GTK programs copy them, through the real X clipboard: the same
pixels offered under a dozen targets are stored as the PNG and the JPEG, and
every target comes back (the PNG and JPEG byte for byte, BMP and TIFF with
the very same pixels, read by gdk-pixbuf); a picture that differs keeps its
bytes; a clipboard over config.ini's MaxClipMB is refused."""
import json
import os
import subprocess

from harness import SessionTest, read_line, wait_for
from pavlondata import write_store
from test_clipboard import SYSTEM_PYTHON, Driver, XRequestor

PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtkpicture.py")
LOSSLESS = ["image/bmp", "image/x-bmp", "image/x-MS-bmp", "image/tiff"]
CTRL_ALT = 0x4000 | 0x8000


class PictureTest(SessionTest):
    tray = False

    def owner(self, *args):
        p = self.s.spawn([SYSTEM_PYTHON, PICTURE] + [str(a) for a in args], stdout=subprocess.PIPE)
        self.assertEqual(read_line(p.stdout, 60, "the GTK picture owner").strip(), b"owned")
        return p

    def offered(self):
        """Every image target the owner answers: bytes, and the reply's type and
        format (None for a reply in pieces, INCR, whose type is the pieces')."""
        x = XRequestor(self.s.display)
        self.addCleanup(x.close)
        out = {}
        for t in self.s.clipboard_targets():
            if not t.startswith(("image/", "application/ico", "text/ico")):
                continue
            prop = x.atom("PAVLON_TEST_PICTURE")
            if x.convert(x.atom(t), prop, timeout=30) != prop:
                continue
            kind, fmt, _ = x.get(prop)
            data = self.s.clipboard_get(t, timeout=30)
            if data:
                out[t] = (data, None if kind == x.atom("INCR") else (kind, fmt))
        return out

    def pixels(self, blobs):
        paths = []
        for i, blob in enumerate(blobs):
            paths.append(os.path.join(self.s.root, "pixels-%d" % i))
            with open(paths[-1], "wb") as f:
                f.write(blob)
        out = subprocess.run([SYSTEM_PYTHON, PICTURE, "--pixels"] + paths, capture_output=True, check=True,
                             timeout=120).stdout.decode().split("\n")
        return out[:len(blobs)]

    def test_a_gtk_screenshot_costs_its_png_and_jpeg_and_every_target_comes_back(self):
        d = Driver(self.s)
        self.owner(1920, 1080)
        original = self.offered()
        for t in ["image/png", "image/jpeg"] + LOSSLESS:
            self.assertIn(t, original)
        png, jpeg = original["image/png"][0], original["image/jpeg"][0]
        # What main used to store: every answer, the BMPs three times over.
        self.assertGreater(sum(len(v[0]) for v in original.values()), 18 * len(png))

        info = json.loads(d.ask("readcapture shot", timeout=120))
        self.assertEqual((info["rc"], info["type"], info["height"]), (0, 1, 100))
        stored = os.path.getsize(os.path.join(d.folder, "shot"))
        thumbnail = os.path.getsize(os.path.join(d.folder, "shot.bmp"))
        self.assertEqual(thumbnail, 54 + info["width"] * 100 * 4)
        # The PNG, the JPEG and a few hundred bytes of names and forms.
        self.assertLess(stored, len(png) + len(jpeg) + 2048)

        self.s.clipboard_set("something else")
        self.assertEqual(d.ask("restore shot", timeout=120), "0")
        restored = self.offered()
        self.assertEqual(sorted(restored), sorted(original))
        for t, (_, label) in original.items():
            if label and restored[t][1]:
                self.assertEqual(restored[t][1], label, "the reply's type and format of " + t)
        self.assertTrue(restored["image/png"][0] == png, "image/png byte for byte")
        self.assertTrue(restored["image/jpeg"][0] == jpeg, "image/jpeg byte for byte")
        targets = [t for t in original if t not in ("image/png", "image/jpeg")]
        before = self.pixels([original[t][0] for t in targets])
        after = self.pixels([restored[t][0] for t in targets])
        reference = self.pixels([png])[0]
        self.assertTrue(reference.startswith("1920 1080 "), reference)
        for t, b, a in zip(targets, before, after):
            self.assertEqual(b, reference, "the owner's own %s shows the PNG's pixels" % t)
            self.assertEqual(a, reference, "the restored %s shows the PNG's pixels" % t)

    def test_a_bmp_of_another_picture_keeps_its_own_bytes(self):
        d = Driver(self.s)
        png_path, bmp_path = os.path.join(self.s.root, "a.png"), os.path.join(self.s.root, "b.bmp")
        subprocess.run([SYSTEM_PYTHON, PICTURE, "--save", "640", "400", "1", "png", png_path], check=True, timeout=60)
        subprocess.run([SYSTEM_PYTHON, PICTURE, "--save", "640", "400", "2", "bmp", bmp_path], check=True, timeout=60)
        self.owner("--two", png_path, bmp_path)
        original = self.offered()
        with open(png_path, "rb") as f:
            self.assertTrue(original["image/png"][0] == f.read())
        with open(bmp_path, "rb") as f:
            self.assertTrue(original["image/bmp"][0] == f.read())
        self.assertNotEqual(*self.pixels([original["image/png"][0], original["image/bmp"][0]]))

        info = json.loads(d.ask("readcapture two", timeout=60))
        self.assertEqual((info["rc"], info["type"]), (0, 1))
        self.s.clipboard_set("something else")
        self.assertEqual(d.ask("restore two", timeout=60), "0")
        restored = self.offered()
        self.assertEqual(sorted(restored), ["image/bmp", "image/png"])
        for t in restored:
            self.assertTrue(restored[t][0] == original[t][0], t + " byte for byte")


class ClipSizeLimitTest(SessionTest):
    def balloon_shown(self, p):
        """A wide window of pavlon on the screen while its main window is hidden: the balloon."""
        return any((self.s.geometry(w) or (0, 0, 0, 0))[2] > 100 for w in self.s.visible_windows(p.pid))

    def test_a_copy_over_max_clip_mb_is_refused_and_the_clip_keeps_its_content(self):
        write_store(self.s.data_folder, [
            {"name": "A" * 32 + "1", "text": "old one", "shortcuts": [CTRL_ALT | ord("5"), 0, 0]},
        ])
        with open(self.s.data_file("config.ini"), "w") as f:
            f.write("[Pavlon]\nMaxClipMB=256\n")
        before = self.clips()
        with open(before[0]["FileName"], "rb") as f:
            old_bytes = f.read()
        big = os.path.join(self.s.root, "big")
        with open(big, "wb") as f:
            chunk = os.urandom(1 << 20)
            for _ in range(300):
                f.write(chunk)

        p = self.s.wait_ready(self.s.start_pavlon())
        self.s.key("ctrl+alt+5")  # arms the capture into the clip; the next copy is its content
        with open(big, "rb") as f:
            owner = self.s.spawn(["xclip", "-selection", "clipboard", "-t", "application/octet-stream", "-i", "-quiet"],
                                 stdin=f)
        wait_for(lambda: self.balloon_shown(p), 120, "the balloon that refuses the copy")
        self.s.screenshot("clip-too-large-balloon.png")
        self.assertEqual(self.clips(), before)
        with open(before[0]["FileName"], "rb") as f:
            self.assertTrue(f.read() == old_bytes, "the clip's content file is the old one")

        # The next copy within the limit is captured as ever. (xclip, left in
        # the transfer Pavlon broke off, answers no one any more: it goes.)
        owner.kill()
        owner.wait(10)
        self.s.key("ctrl+alt+5")
        self.s.clipboard_set("small again")
        wait_for(lambda: self.clips()[0]["Content"] == "small again", 20, "the next copy to be captured")
