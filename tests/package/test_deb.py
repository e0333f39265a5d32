"""The Debian package, built by scripts/package.sh:
its control fields, its exact file list (the same as `cmake --install`),
the validators of the desktop entry and the metainfo, apt's simulated
install, and the packaged program itself."""
import atexit
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.environ.get("PAVLON_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
WORK = os.environ.get("PAVLON_PACKAGE_TEST_DIR")
if not WORK:  # a folder of its own, gone after the run
    WORK = tempfile.mkdtemp(prefix="pavlon-package-")
    atexit.register(shutil.rmtree, WORK, True)
VERSION = os.environ.get("PAVLON_VERSION", "")
APP_ID = "org.example.Pavlon"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

EXPECTED_FILES = {
    "usr/bin/pavlon",
    "usr/share/applications/%s.desktop" % APP_ID,
    "usr/share/metainfo/%s.metainfo.xml" % APP_ID,
    "usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
    "usr/share/man/man1/pavlon.1.gz",
    "usr/share/doc/pavlon/copyright",
    "usr/share/pavlon/translations/pavlon_en.qm",
} | {"usr/share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES}


def run(argv, **kw):
    kw.setdefault("capture_output", True)
    return subprocess.run(argv, timeout=kw.pop("timeout", 120), **kw)


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The release build folder stays between runs of a working tree, so a
        # second run rebuilds only what changed (CI starts from a clean clone;
        # PAVLON_PACKAGE_FRESH=1 starts from nothing here too). The package
        # and its unpacked files are made anew every time.
        cls.build = os.path.join(WORK, "build")
        if os.environ.get("PAVLON_PACKAGE_FRESH"):
            shutil.rmtree(cls.build, ignore_errors=True)
        env = dict(os.environ, PAVLON_PACKAGE_DIR=cls.build)
        env.setdefault("PAVLON_BUILD_JOBS", "2")
        r = run(["bash", os.path.join(SOURCE, "scripts", "package.sh")], env=env, timeout=3000)
        if r.returncode != 0:
            raise AssertionError("package.sh failed (%d):\n%s" % (r.returncode, r.stderr.decode(errors="replace")[-4000:]))
        cls.deb = r.stdout.decode().strip().splitlines()[-1]
        cls.root = os.path.join(WORK, "unpacked")
        shutil.rmtree(cls.root, ignore_errors=True)
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name], check=True).stdout.decode().strip()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_last_line_is_the_deb_and_its_control_fields_are_computed(self):
        self.assertTrue(os.path.isabs(self.deb) and self.deb.endswith(".deb") and os.path.isfile(self.deb), self.deb)
        self.assertEqual(self.field("Package"), "pavlon")
        self.assertEqual(self.field("Version"), VERSION)
        depends = self.field("Depends")
        # found by dpkg-shlibdeps from the program's libraries
        for library in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libxcb1", "libpugixml1v5", "libc6"):
            self.assertRegex(depends, r"\b%s\b" % library)
        self.assertIn("qt6-qpa-plugins", depends)  # Qt's X11 plugin, loaded at run time
        self.assertIn("fonts-noto-cjk", depends + ", " + self.field("Recommends"))

    def test_file_list_is_exact_and_matches_cmake_install(self):
        packaged = files_under(self.root)
        self.assertEqual(packaged - EXPECTED_FILES, set(), "files the package should not carry")
        self.assertEqual(EXPECTED_FILES - packaged, set(), "files the package lacks")

        installed = os.path.join(WORK, "installed")
        shutil.rmtree(installed, ignore_errors=True)
        r = run(["cmake", "--install", self.build, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=installed))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(files_under(installed), packaged, "cmake --install and the package differ")

    def test_program_is_stripped_keeps_its_version_and_answers(self):
        program = self.path("usr/bin/pavlon")
        sections = run(["readelf", "-S", "-W", program], check=True).stdout.decode()
        self.assertNotIn(".symtab", sections)
        self.assertNotIn(".debug_info", sections)
        self.assertIn(".note.pavlon.version", sections, "the version note outlives stripping")
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        r = run([program, "--version"], env=env, timeout=20)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.decode().startswith("Pavlon %s\n" % VERSION), r.stdout)

    def test_desktop_entry_and_metainfo_pass_their_validators(self):
        desktop = self.path("usr/share/applications/%s.desktop" % APP_ID)
        r = run(["desktop-file-validate", desktop])
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, b""))
        with open(desktop, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("\nIcon=%s\n" % APP_ID, text)
        self.assertIn("\nExec=pavlon\n", text)

        metainfo = self.path("usr/share/metainfo/%s.metainfo.xml" % APP_ID)
        r = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        component = ET.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.find("launchable").text, APP_ID + ".desktop")
        newest = component.find("releases/release")
        self.assertEqual(newest.get("version"), VERSION, "the newest release in the metainfo is this version")
        for needed in ("summary", "description", "content_rating"):
            self.assertIsNotNone(component.find(needed), needed)
        # The project has no public host: an address that leads nowhere
        # (a placeholder domain) fails the validator's network checks.
        for element in component.iter():
            if element.tag in ("url", "image", "update_contact"):
                self.assertNotIn("example.", element.text or "", "%s: %s" % (element.tag, element.text))

    def test_icons_have_their_sizes(self):
        for size in ICON_SIZES:
            with open(self.path("usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID)), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", head[16:24]), (size, size))

    def test_manual_page_documents_every_option_of_help(self):
        with gzip.open(self.path("usr/share/man/man1/pavlon.1.gz"), "rt", encoding="utf-8") as f:
            page = f.read()
        self.assertTrue(page.startswith(".TH PAVLON 1 "), page[:40])
        for section in ("OPTIONS", "FILES", "ENVIRONMENT", "GLOBAL SHORTCUTS"):
            self.assertIn(".SH " + section, page)
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        help_text = run([self.path("usr/bin/pavlon"), "--help"], env=env, check=True).stdout.decode()
        options = set(re.findall(r"^\s+(?:-\w, )?(--[\w-]+)", help_text, re.M))
        self.assertIn("--help", options)
        unescaped = page.replace("\\-", "-")
        for option in options:
            self.assertIn(option, unescaped, "pavlon.1 does not document " + option)

    def test_copyright_is_machine_readable_mit(self):
        with open(self.path("usr/share/doc/pavlon/copyright"), encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"))
        self.assertIn("License: MIT", text)

    def test_apt_would_install_it(self):
        # --reinstall: with a pavlon of this version installed already (the
        # README's order is package, install, test) apt would otherwise only
        # say it is the newest version.
        r = run(["apt-get", "install", "-s", "-q", "--reinstall", self.deb], timeout=300)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertRegex(r.stdout.decode(), r"(?m)^Inst pavlon ")
        # And dpkg itself finds the archive whole: every member and the control file.
        r = run(["dpkg-deb", "--info", self.deb])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"Package: pavlon", r.stdout)


if __name__ == "__main__":
    unittest.main()
