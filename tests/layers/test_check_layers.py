"""The layer check catches each kind of fault in a small tree, and passes a clean one."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check_layers.py")

LAYERS = [["platform"], ["sys"], ["store"], ["tray", "about"], ["platform/x11"], ["app"]]

# A clean tree: each layer includes only downwards, the GUI library uses widgets.
CLEAN = {
    "platform/IThing.h": "#pragma once\n#include <QString>\n",
    "platform/posix/Thing.cpp": '#include "platform/IThing.h"\n',
    "sys/uSys.h": '#pragma once\n#include "platform/IThing.h"\n',
    "sys/uSys.cpp": '#include "sys/uSys.h"\n#include <QImage>\n',
    "store/Store.cpp": '#include "sys/uSys.h"\n#include "platform/IThing.h"\n',
    "tray/Icon.cpp": '#include <QWidget>\n#include "store/Store.h"\n',
    "store/Store.h": "#pragma once\n",
    "platform/x11/X.cpp": '#include <xcb/xcb.h>\n#include "platform/IThing.h"\n',
    "app/Main.cpp": '#include "platform/x11/X.h"\n#include "tray/Icon.h"\n',
    "platform/x11/X.h": "#pragma once\n",
    "tray/Icon.h": "#pragma once\n#include <QMenu>\n",
    "tests/unit/t.cpp": '#include "app/Main.h"\n#include "platform/x11/X.h"\n',
    "app/Main.h": "#pragma once\n",
    "app/Lib.cpp": '#include "app/Main.h"\n',
}
TARGETS = {
    "lib_other": {"kind": "CORE", "sources": ["store/Other.cpp"]},
    "lib_platform": {"kind": "CORE", "sources": ["platform/posix/Thing.cpp"]},
    "lib_sys": {"kind": "CORE", "sources": ["sys/uSys.cpp"]},
    "lib_store": {"kind": "CORE", "sources": ["store/Store.cpp"]},
    "lib_tray": {"kind": "GUI", "sources": ["tray/Icon.cpp"]},
    "lib_x11": {"kind": "CORE", "sources": ["platform/x11/X.cpp"]},
    "lib_app": {"kind": "GUI", "sources": ["app/Lib.cpp"]},
}
PROGRAMS = ["app/Main.cpp"]
WIDGET_HEADERS = ["QWidget", "QMenu", "QLabel", "qwidget.h", "QApplication"]


class TreeCheck(unittest.TestCase):
    def run_checker(self, changes):
        with tempfile.TemporaryDirectory() as tmp:
            root = os.path.join(tmp, "src")
            widgets = os.path.join(tmp, "QtWidgets")
            os.makedirs(widgets)
            for name in WIDGET_HEADERS:
                open(os.path.join(widgets, name), "w").close()
            files = dict(CLEAN)
            files.update(changes)
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
            # A build folder inside the tree is not part of it.
            os.makedirs(os.path.join(root, "build", "sys"))
            open(os.path.join(root, "build", "CMakeCache.txt"), "w").close()
            with open(os.path.join(root, "build", "sys", "moc.cpp"), "w") as f:
                f.write("#include <xcb/xcb.h>\n")
            manifest = os.path.join(tmp, "layers.json")
            with open(manifest, "w") as f:
                json.dump({"layers": LAYERS, "widgets_include_dir": widgets, "targets": TARGETS, "programs": PROGRAMS}, f)
            return subprocess.run([sys.executable, CHECKER, "--root", root, "--manifest", manifest],
                                  capture_output=True, text=True)

    def test_a_clean_tree_passes(self):
        result = self.run_checker({})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_each_fault_is_reported_at_its_line(self):
        cases = [
            ("xcb in sys", {"sys/uSys.cpp": '#include "sys/uSys.h"\n#include <xcb/xcb.h>\n'},
             "sys/uSys.cpp:2: includes <xcb/xcb.h>; X11 and xcb headers belong in platform/x11 only"),
            ("Xlib in a test", {"tests/unit/t.cpp": "#include <X11/Xlib.h>\n"},
             "tests/unit/t.cpp:1: includes <X11/Xlib.h>"),
            ("xcb in another platform folder", {"platform/posix/Thing.cpp": "  #  include <xcb/xfixes.h>\n"},
             "platform/posix/Thing.cpp:1: includes <xcb/xfixes.h>"),
            ("widget in a core source", {"store/Store.cpp": "#include <QWidget>\n"},
             "store/Store.cpp:1: includes <QWidget>, a QtWidgets header, in core library lib_store"),
            ("widget module header", {"sys/uSys.cpp": "#include <QtWidgets/QLabel>\n"},
             "includes <QtWidgets/QLabel>, a QtWidgets header, in core library lib_sys"),
            ("widget reached through a header", {"store/Store.h": "#pragma once\n#include <QApplication>\n",
                                                 "store/Store.cpp": '#include "store/Store.h"\n'},
             "store/Store.h:2: includes <QApplication>, a QtWidgets header, in core library lib_store "
             "(via store/Store.h <- store/Store.cpp)"),
            ("widget reached through a header two layers down", {"sys/uSys.h": '#pragma once\n#include "tray/Icon.h"\n'},
             "tray/Icon.h:2: includes <QMenu>, a QtWidgets header, in core library lib_sys"),
            ("upward include", {"store/Store.cpp": '#include "app/Main.h"\n'},
             "store/Store.cpp:1: includes app/Main.h: store may include only from platform, sys"),
            ("peer include", {"tray/Icon.cpp": '#include "about/About.h"\n', "about/About.h": "#pragma once\n"},
             "tray/Icon.cpp:1: includes about/About.h: tray may include only from"),
            ("a folder's own implementation subfolder is above it",
             {"platform/posix/Thing.cpp": '#include "platform/x11/X.h"\n'},
             "platform/posix/Thing.cpp:1: includes platform/x11/X.h: platform may include only from nothing outside itself"),
            ("two units including each other",
             {"store/Store.cpp": '#include "store/Other.h"\n', "store/Other.h": "#pragma once\n",
              "store/Other.cpp": '#include "store/Other.h"\n#include "store/Store.h"\n'},
             "store/Other <-> store/Store: these units include each other in a circle"),
            ("a circle of three units across layers",
             {"sys/uSys.cpp": '#include "sys/uSys.h"\n#include "store/Store.h"\n',
              "store/Store.h": '#pragma once\n#include "platform/IThing.h"\n',
              "platform/IThing.h": '#pragma once\n#include "sys/uSys.h"\n'},
             "platform/IThing <-> store/Store <-> sys/uSys: these units include each other in a circle"),
            ("a source in no list", {"store/Forgotten.cpp": '#include "store/Store.h"\n'},
             "store/Forgotten.cpp: in no library's source list"),
            ("include of a file in no layer", {"sys/uSys.cpp": '#include "tests/support/Fake.h"\n',
                                               "tests/support/Fake.h": "#pragma once\n"},
             "sys/uSys.cpp:1: includes tests/support/Fake.h, which belongs to no layer"),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                result = self.run_checker(changes)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)

    def test_a_project_header_included_with_angle_brackets_is_a_project_include(self):
        cases = [
            ("upward", {"store/Store.cpp": "#include <app/Main.h>\n"},
             "store/Store.cpp:1: includes app/Main.h: store may include only from platform, sys"),
            ("into a circle", {"store/Store.cpp": "#include <store/Other.h>\n", "store/Other.h": "#pragma once\n",
                               "store/Other.cpp": "#include <store/Other.h>\n#include <store/Store.h>\n"},
             "store/Other <-> store/Store: these units include each other in a circle"),
            ("reaching widgets", {"store/Store.h": "#pragma once\n#include <QApplication>\n",
                                  "store/Store.cpp": "#include <store/Store.h>\n"},
             "store/Store.h:2: includes <QApplication>, a QtWidgets header, in core library lib_store"),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                result = self.run_checker(changes)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)
        # A system header whose name is no file of the tree stays a system header.
        result = self.run_checker({"sys/uSys.cpp": "#include <store/Missing.h>\n#include <QString>\n"})
        self.assertEqual(result.returncode, 0, result.stdout)


LAYER_CMAKE = os.path.join(os.path.dirname(__file__), "..", "..", "cmake", "PavlonLayers.cmake")


@unittest.skipUnless(shutil.which("cmake") and shutil.which("cc"), "needs cmake and cc")
class LinkCheck(unittest.TestCase):
    """Configuring refuses a library that links against the layer order."""

    def configure(self, libraries):
        """libraries: (name, folder, [linked names]); the project's configure result."""
        with tempfile.TemporaryDirectory() as tmp:
            lines = ["cmake_minimum_required(VERSION 3.20)", "project(layers C)",
                     "include(%s)" % os.path.abspath(LAYER_CMAKE)]
            for name, folder, links in libraries:
                os.makedirs(os.path.join(tmp, folder), exist_ok=True)
                with open(os.path.join(tmp, folder, name + ".c"), "w") as f:
                    f.write("int %s_f(void) { return 0; }\n" % name)
                link = (" LINKS " + " ".join(links)) if links else ""
                lines.append("pavlon_add_library(%s CORE SOURCES %s/%s.c%s)" % (name, folder, name, link))
            lines.append("pavlon_check_layers()")
            with open(os.path.join(tmp, "CMakeLists.txt"), "w") as f:
                f.write("\n".join(lines) + "\n")
            return subprocess.run(["cmake", "-S", tmp, "-B", os.path.join(tmp, "build")], capture_output=True, text=True)

    def test_links_down_pass_and_links_up_or_to_a_peer_are_refused(self):
        base = [("p", "platform", []), ("s", "store", ["p"]), ("a", "app", []), ("x", "platform/x11", ["p"]),
                ("w", "platform/wayland", ["p"]), ("t", "tray", []), ("b", "about", [])]
        cases = [
            ("down", [("s2", "store", ["s", "p"]), ("a2", "app", ["x", "s", "t"])], None),
            ("store up to app", [("s2", "store", ["a"])], "s2 (store) links a (app)"),
            ("store up to the X11 implementation", [("s2", "store", ["x"])], "s2 (store) links x (platform/x11)"),
            ("the interfaces up to their implementation", [("p2", "platform/posix", ["x"])], "p2 (platform) links x (platform/x11)"),
            ("a peer implementation", [("x2", "platform/x11", ["w"])], "x2 (platform/x11) links w (platform/wayland)"),
            ("a peer GUI", [("t2", "tray", ["b"])], "t2 (tray) links b (about)"),
        ]
        for name, extra, refused in cases:
            with self.subTest(name):
                result = self.configure(base + extra)
                if refused is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                else:
                    self.assertNotEqual(result.returncode, 0, result.stdout)
                    self.assertIn(refused, " ".join(result.stderr.split()))


@unittest.skipUnless(shutil.which("cmake") and shutil.which("cc") and shutil.which("make"), "needs cmake, make and cc")
class IncludeRoots(unittest.TestCase):
    """A library compiles with its own include root and those of the libraries
    it links: the compiler itself refuses any other project header."""

    HEADERS = ["platform/base.h", "platform/x11/x.h", "diag/log.h", "store/own.h", "app/top.h"]
    LIBRARIES = [("p", "platform", []), ("x", "platform/x11", ["p"]), ("d", "diag", ["p"]),
                 ("s", "store", ["p"]), ("a", "app", ["s", "x"])]

    def build(self, folder, include):
        """Builds the project with the library of folder including include; the build's result."""
        with tempfile.TemporaryDirectory() as tmp:
            for header in self.HEADERS:
                os.makedirs(os.path.join(tmp, os.path.dirname(header)), exist_ok=True)
                with open(os.path.join(tmp, header), "w") as f:
                    f.write("#pragma once\n")
            lines = ["cmake_minimum_required(VERSION 3.20)", "project(layers C)",
                     "include(%s)" % os.path.abspath(LAYER_CMAKE)]
            for name, where, links in self.LIBRARIES:
                with open(os.path.join(tmp, where, name + ".c"), "w") as f:
                    f.write(("#include %s\n" % include if where == folder else "") + "int %s_f(void) { return 0; }\n" % name)
                link = (" LINKS " + " ".join(links)) if links else ""
                lines.append("pavlon_add_library(%s CORE SOURCES %s/%s.c%s)" % (name, where, name, link))
            lines.append("pavlon_check_layers()")
            with open(os.path.join(tmp, "CMakeLists.txt"), "w") as f:
                f.write("\n".join(lines) + "\n")
            build = os.path.join(tmp, "build")
            configured = subprocess.run(["cmake", "-S", tmp, "-B", build], capture_output=True, text=True)
            self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
            return subprocess.run(["cmake", "--build", build], capture_output=True, text=True)

    def test_only_the_roots_of_the_library_and_what_it_links_are_found(self):
        cases = [
            ("its own header", "store", '"store/own.h"', True),
            ("a header of a library it links", "store", '"platform/base.h"', True),
            ("through a link of a link", "app", '"platform/base.h"', True),
            ("a nested implementation it links", "app", '"platform/x11/x.h"', True),
            ("a header of the layer above", "store", '"app/top.h"', False),
            ("the same in angle brackets", "store", "<app/top.h>", False),
            ("a lower layer it does not link", "store", '"diag/log.h"', False),
            ("an implementation nested in a library it links", "store", '"platform/x11/x.h"', False),
            ("the interfaces up to their implementation", "platform", '"platform/x11/x.h"', False),
        ]
        for name, folder, include, found in cases:
            with self.subTest(name):
                result = self.build(folder, include)
                if found:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                else:
                    self.assertNotEqual(result.returncode, 0, result.stdout)
                    self.assertIn("No such file", result.stdout + result.stderr)


@unittest.skipUnless(shutil.which("cc") and shutil.which("ar") and shutil.which("nm"), "needs cc, ar and nm")
class SymbolCheck(unittest.TestCase):
    def archive(self, tmp, name, code):
        source = os.path.join(tmp, name + ".c")
        with open(source, "w") as f:
            f.write(code)
        obj = os.path.join(tmp, name + ".o")
        subprocess.run(["cc", "-c", source, "-o", obj], check=True)
        lib = os.path.join(tmp, "lib" + name + ".a")
        subprocess.run(["ar", "rcs", lib, obj], check=True)
        return lib

    def test_a_library_calling_x_fails_even_without_the_header(self):
        with tempfile.TemporaryDirectory() as tmp:
            clean = self.archive(tmp, "clean", "int twice(int x) { return 2 * x; }\n")
            # Declared by hand: the include rule cannot see it, the symbols can.
            xcb = self.archive(tmp, "sneaky", "void* xcb_connect(const char*, int*);\n"
                                              "void* open_display(void) { return xcb_connect(0, 0); }\n")
            xlib = self.archive(tmp, "xlib", "void* XOpenDisplay(const char*);\n"
                                             "void* open_it(void) { return XOpenDisplay(0); }\n")
            listing = os.path.join(tmp, "archives.txt")
            for libs, faults in [([clean], []), ([clean, xcb], ["calls xcb_connect"]), ([xlib], ["calls XOpenDisplay"])]:
                with self.subTest(libs=[os.path.basename(l) for l in libs]):
                    with open(listing, "w") as f:
                        f.write("\n".join(libs) + "\n")
                    result = subprocess.run([sys.executable, CHECKER, "--no-x11-symbols", listing],
                                            capture_output=True, text=True)
                    self.assertEqual(result.returncode, 1 if faults else 0, result.stdout + result.stderr)
                    for fault in faults:
                        self.assertIn(fault, result.stdout)

    def test_a_library_that_was_not_built_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            listing = os.path.join(tmp, "archives.txt")
            with open(listing, "w") as f:
                f.write(os.path.join(tmp, "libmissing.a") + "\n")
            result = subprocess.run([sys.executable, CHECKER, "--no-x11-symbols", listing], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("not built", result.stdout)


if __name__ == "__main__":
    unittest.main()
