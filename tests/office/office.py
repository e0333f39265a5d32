"""LibreOffice Writer and Firefox ESR in the private X sessions of the
end-to-end harness (tests/e2e/harness.py), for the tests of scripts/test-office.sh
and for bench/office_copy.py."""
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))

from harness import Session, Timeout, wait_for  # noqa: E402,F401
from test_clipboard import XRequestor  # noqa: E402

PARAGRAPH = "A paragraph to copy from Writer: caf\u00e9 \ud55c\uae00."

# Targets that are not data, or whose conversion changes the document: never
# asked for by these tests either.
NOT_DATA = ("TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY")


# The plain-text forms, which Writer gives the same bytes every time.
TEXT_FORMS = ("UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "UTF-8", "text/plain;charset=utf-8",
              "text/plain;charset=UTF-8")


def is_link(target):
    return target.split(";")[0].strip().lower() == "application/x-openoffice-link"


def flat_document(path, text=PARAGRAPH):
    """A one-paragraph Writer document in the flat (single XML file) format."""
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" '
                'office:mimetype="application/vnd.oasis.opendocument.text">'
                '<office:body><office:text><text:p>%s</text:p></office:text></office:body></office:document>' % text)


def start_writer(s, plugin, name="doc"):
    """Writer on the given VCL backend (gen or gtk3) with a throw-away profile,
    showing a one-paragraph document with the paragraph selected. Returns
    (process, window id)."""
    doc = os.path.join(s.root, name + ".fodt")
    flat_document(doc)
    profile = os.path.join(s.root, "lo-profile-" + name)
    env = dict(s.env, SAL_USE_VCLPLUGIN=plugin)
    p = s.spawn(["soffice", "--writer", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
                 "-env:UserInstallation=file://" + profile, doc], env=env)
    wid = s.wait_window(name + ".fodt", timeout=120)
    # The document window is up before it takes keys.
    time.sleep(2)
    s.focus(wid)
    s.key("ctrl+a")
    time.sleep(0.3)
    return p, wid


def quit_asks_nothing(s, p, wid, timeout=20):
    """Quits with Ctrl+Q; True when the program ended without asking to save."""
    s.focus(wid)
    s.key("ctrl+q")
    try:
        p.wait(timeout)
        return True
    except subprocess.TimeoutExpired:
        s.screenshot("office-quit-%d.png" % p.pid)
        return False


class Requestor(XRequestor):
    """Reads what the clipboard owner serves: (type name, format, bytes)."""

    def __init__(self, display):
        super().__init__(display)
        self.x.XGetAtomName.restype = ctypes.c_void_p
        self.x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]

    def atom_name(self, atom):
        return ctypes.string_at(self.x.XGetAtomName(self.dpy, atom)).decode()

    def targets(self):
        prop = self.atom("PAVLON_TEST_TARGETS")
        if self.convert(self.atom("TARGETS"), prop) != prop:
            return []
        _, _, atoms = self.get(prop)
        return [self.atom_name(a) for a in atoms or []]

    def served(self, target):
        prop = self.atom("PAVLON_TEST_REPLY")
        if self.convert(self.atom(target), prop) != prop:
            return None
        kind, unit, value = self.get(prop)
        if unit == 32:  # Xlib hands 32-bit items over as longs
            value = struct.pack("<%dI" % len(value), *[v & 0xFFFFFFFF for v in value])
        return self.atom_name(kind), unit, value

    def everything(self):
        """Every data target of the owner with its reply, links left out."""
        out = {}
        for t in self.targets():
            if t in NOT_DATA or is_link(t):
                continue
            out[t] = self.served(t)
        return out


def copy_file(src, dst):
    shutil.copyfile(src, dst)
    os.chmod(dst, 0o600)


def content_items(path):
    """{format name: bytes} of a content file's named items (predefined
    formats, and the reply-type table of format 0, are left out)."""
    with open(path, "rb") as f:
        data = f.read()
    at = 1
    assert data[:1] == b"\x01", "not a content file"

    def integer():
        nonlocal at
        width = {2: 1, 3: 2, 4: 4}[data[at]]
        value = int.from_bytes(data[at + 1:at + 1 + width], "little", signed=True)
        at += 1 + width
        return value

    def string():
        nonlocal at
        tag = data[at]
        if tag == 0x06:
            n, at = data[at + 1], at + 2
        else:
            n, at = int.from_bytes(data[at + 1:at + 5], "little"), at + 5
        at += n
        return data[at - n:at].decode("utf-8")

    items = {}
    while data[at] != 0:
        integer()
        name = string()
        size = integer()
        items[name] = data[at:at + size]
        at += size
    return items
