"""Files and folders someone else made: a store nested hundreds of thousands
of levels deep, a hand-edited document type, a data folder or lock folder of
another user. Pavlon neither crashes nor writes where it must not."""
import os
import shutil
import subprocess
import tempfile

from harness import BIN, SessionTest, wait_for
from pavlondata import content_file
from test_datasafety import capture

OTHER_UID = 65534  # nobody
TEXTS = ["first clip", "second clip", "third clip"]


def data_element(path, text):
    return ('<data FileName="%s" Type="0" ShortCutCopy="0" ShortCutCut="0" ShortCutPaste="0">'
            '<Content><![CDATA[%s]]></Content></data>' % (path, text))


class HostileFilesTest(SessionTest):
    bus = True  # pavlon --list shows what the instance holds

    def pavlon(self, *args, env=None):
        return subprocess.run([BIN] + list(args), env=env or self.s.env, capture_output=True, timeout=20,
                              stdin=subprocess.DEVNULL)

    def listed(self):
        r = self.pavlon("--list")
        if r.returncode != 0:
            return None
        return [line.split("\t")[2] for line in r.stdout.decode("utf-8").splitlines()]

    def wait_listed(self, texts, what):
        return wait_for(lambda: self.listed() == texts, 15, what)

    def store(self, head, middle=""):
        """clipdata.xml with TEXTS as clips (content files included), middle
        after the first one, head between the declaration and the root."""
        folder = self.s.data_folder
        os.makedirs(folder, mode=0o700, exist_ok=True)
        elements = []
        for i, text in enumerate(TEXTS):
            path = os.path.join(folder, "%032X%d" % (i + 1, i + 1))
            with open(path, "wb") as f:
                f.write(content_file([("UTF8_STRING", text.encode())]))
            elements.append(data_element(path, text))
        body = elements[0] + middle + "".join(elements[1:])
        with open(self.s.data_file("clipdata.xml"), "wb") as f:
            f.write(b'<?xml version="1.0" encoding="euc-kr"?>\r\n' + head +
                    ("<velmorant><clip>%s</clip></velmorant>\r\n" % body).encode())

    def test_a_clip_nested_200000_deep_is_dropped_and_its_neighbours_stay(self):
        deep = "<data><Content>" + "<x>" * 200000 + "</x>" * 200000 + "</Content></data>"
        self.store(b"", deep)
        self.assertGreater(os.path.getsize(self.s.data_file("clipdata.xml")), 1400000)
        p = self.s.wait_ready(self.s.start_pavlon())
        self.wait_listed(TEXTS, "the three ordinary clips")
        # Still up, and its store works: a capture is listed after them.
        self.s.start_target(title="pavlon-idle", text="", select=False)
        capture(self.s, "after the deep one", lambda: self.listed() == TEXTS + ["after the deep one"], "the capture")
        self.assertIsNone(p.poll())
        self.assertLess(os.path.getsize(self.s.data_file("clipdata.xml")), 100000)  # the deep one is gone

    def test_a_hand_edited_document_type_survives_a_capture_and_a_restart(self):
        # pugixml reads this malformed document type; the character (CP949
        # only) cannot be written in EUC-KR, least of all split out of the
        # "CDATA section" inside it.
        self.store(b'<!DOCTYPE velmorant [ <?p ] > ?> <![CDATA[\xc1\x64 ]]> ]>\r\n')
        p = self.s.wait_ready(self.s.start_pavlon())
        self.wait_listed(TEXTS, "the three clips")
        self.s.start_target(title="pavlon-idle", text="", select=False)
        capture(self.s, "new one", lambda: self.listed() == TEXTS + ["new one"], "the capture")
        self.assertEqual(self.s.stop(p), 0)

        self.s.wait_ready(self.s.start_pavlon())
        self.wait_listed(TEXTS + ["new one"], "the four clips after a restart")
        capture(self.s, "and another", lambda: self.listed() == TEXTS + ["new one", "and another"], "a capture")
        self.assertEqual(len(self.clips()), 5)  # other XML tools read the file too

    def foreign_folder(self):
        """A folder of another user that anyone may write into."""
        if os.geteuid() != 0:
            self.skipTest("a folder of another user needs root")
        folder = tempfile.mkdtemp(prefix="pavlon-foreign-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chown(folder, OTHER_UID, OTHER_UID)
        os.chmod(folder, 0o777)
        return folder

    def test_a_data_folder_that_is_a_link_to_another_users_folder_is_refused(self):
        foreign = self.foreign_folder()
        os.symlink(foreign, self.s.data_folder)
        r = self.pavlon()
        self.assertEqual(r.returncode, 1, r.stderr)
        lines = r.stderr.decode().splitlines()
        self.assertEqual(len([l for l in lines if l.startswith("pavlon:")]), 1, lines)
        self.assertIn("symbolic link", r.stderr.decode())
        self.assertEqual(os.listdir(foreign), [])

        # The folder itself, in place: the same.
        os.unlink(self.s.data_folder)
        os.mkdir(self.s.data_folder)
        os.chown(self.s.data_folder, OTHER_UID, OTHER_UID)
        os.chmod(self.s.data_folder, 0o777)
        r = self.pavlon()
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("another user", r.stderr.decode())
        self.assertEqual(os.listdir(self.s.data_folder), [])

    def test_a_store_file_that_is_a_link_is_refused(self):
        foreign = self.foreign_folder()
        os.makedirs(self.s.data_folder, mode=0o700)
        os.symlink(os.path.join(foreign, "clipdata.xml"), self.s.data_file("clipdata.xml"))
        r = self.pavlon()
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("clipdata.xml is a symbolic link", r.stderr.decode())
        self.assertEqual(os.listdir(foreign), [])

    def test_another_users_tmp_folder_does_not_stop_it_without_a_runtime_folder(self):
        if os.geteuid() != 0:
            self.skipTest("a folder of another user needs root")
        taken = "/tmp/pavlon-%d" % os.geteuid()
        if not os.path.exists(taken):
            os.mkdir(taken, 0o700)
            self.addCleanup(os.rmdir, taken)
            os.chown(taken, OTHER_UID, OTHER_UID)
        env = {k: v for k, v in self.s.env.items() if k != "XDG_RUNTIME_DIR"}
        p = self.s.wait_ready(self.s.start_pavlon(env=env))
        lock = os.path.join(self.s.data_folder, "run", "Pavlon")
        self.assertTrue(os.path.exists(lock))
        self.assertEqual(self.s.mode(os.path.dirname(lock)), 0o700)
        # A second start finds that lock and ends at once.
        r = self.pavlon(env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIsNone(p.poll())

    def test_a_runtime_folder_of_another_user_is_refused(self):
        foreign = self.foreign_folder()
        os.chmod(foreign, 0o700)
        env = dict(self.s.env, XDG_RUNTIME_DIR=foreign)
        r = self.pavlon(env=env)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("instance lock", r.stderr.decode())
        self.assertIn("another user", r.stderr.decode())
        self.assertEqual(os.listdir(foreign), [])
