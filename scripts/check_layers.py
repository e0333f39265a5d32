#!/usr/bin/env python3
"""Checks the layer rules of the source tree and of the built libraries.

Tree rules (--root, --manifest; the manifest is written by CMake from the
layer order in cmake/PavlonLayers.cmake and the libraries' source lists):
  * X11 and xcb headers are included only under platform/x11/.
  * No source of a CORE library reaches a QtWidgets header, directly or
    through the project headers it includes.
  * A file includes project headers only from its own layer entry or from
    entries of lower layers.
  * No units (a header and its source) include each other in a circle.
  * Every C or C++ source in a layer entry is in a library's source list or
    a program's (a forgotten one would silently not be built).
Symbol rule (--no-x11-symbols LIST, a file naming one static library per
line): none of those libraries calls into libxcb or Xlib.

Prints one line per fault and exits with 1 when there is any.
"""
import argparse
import json
import os
import re
import subprocess
import sys

SOURCE_EXTENSIONS = (".h", ".hpp", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
X11_HEADER = re.compile(r"^(xcb/|X11/)")
X11_SYMBOL = re.compile(r"^(xcb_\w+|X[A-Z]\w*)$")


def includes(path):
    """(line number, kind '<' or '"', header) of each include of a file."""
    out = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m:
                    out.append((number, m.group(1), m.group(2).strip()))
    except OSError:
        pass
    return out


def source_files(root):
    """Paths (relative to root, with '/') of the C and C++ files of the tree,
    leaving out build folders and version-control data."""
    found = []
    for folder, dirs, files in os.walk(root):
        keep = []
        for d in dirs:
            full = os.path.join(folder, d)
            if d.startswith(".") or d.startswith("build") or os.path.exists(os.path.join(full, "CMakeCache.txt")):
                continue
            keep.append(d)
        dirs[:] = sorted(keep)
        for name in sorted(files):
            if name.endswith(SOURCE_EXTENSIONS):
                found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


class Layers:
    def __init__(self, layers):
        self.rank = {}
        for index, layer in enumerate(layers):
            for entry in layer:
                self.rank[entry.strip("/")] = index
        self.layers = layers

    def entry(self, path):
        """The layer entry a file belongs to (the longest folder prefix), or None."""
        best = None
        for entry in self.rank:
            if path.startswith(entry + "/") and (best is None or len(entry) > len(best)):
                best = entry
        return best

    def below(self, entry):
        return [e for e, r in sorted(self.rank.items(), key=lambda kv: kv[1]) if r < self.rank[entry]]


def is_widgets_header(header, widgets):
    return header == "QtWidgets" or header.startswith("QtWidgets/") or header in widgets


def check_tree(root, manifest):
    faults = []
    layers = Layers(manifest["layers"])
    widgets_dir = manifest.get("widgets_include_dir") or ""
    widgets = set(os.listdir(widgets_dir)) if os.path.isdir(widgets_dir) else set()
    if not widgets:
        faults.append(f"the QtWidgets header folder '{widgets_dir}' is missing; the widget rule cannot be checked")
    files = source_files(root)
    parsed = {path: includes(os.path.join(root, path)) for path in files}

    def project_header(header):
        return header if header in parsed else None

    for path in files:
        here = layers.entry(path)
        for number, kind, header in parsed[path]:
            if X11_HEADER.match(header) and not path.startswith("platform/x11/"):
                faults.append(f"{path}:{number}: includes <{header}>; X11 and xcb headers belong in platform/x11 only")
            # A project header is the project's however it is included:
            # <store/Store.h> is as much an include of the store as "store/Store.h".
            if here is None:
                continue
            target = project_header(header)
            if target is None:
                continue
            there = layers.entry(target)
            if there == here:
                continue
            if there is None:
                faults.append(f"{path}:{number}: includes {header}, which belongs to no layer")
            elif layers.rank[there] >= layers.rank[here]:
                allowed = ", ".join(layers.below(here)) or "nothing outside itself"
                faults.append(f"{path}:{number}: includes {header}: {here} may include only from {allowed}")

    faults += unit_cycles(files, parsed, layers)

    built = set(manifest.get("programs", []))
    for target in manifest["targets"].values():
        built.update(target["sources"])
    for path in files:
        if layers.entry(path) and path.endswith((".c", ".cc", ".cpp", ".cxx")) and path not in built:
            faults.append(f"{path}: in no library's source list; add it to its folder's CMakeLists.txt")

    # A core library's sources and every project header they reach.
    for name, target in sorted(manifest["targets"].items()):
        if target["kind"] != "CORE":
            continue
        for source in target["sources"]:
            chain = {source: None}
            todo = [source]
            while todo:
                current = todo.pop()
                for number, kind, header in parsed.get(current) or includes(os.path.join(root, current)):
                    if kind == "<" and is_widgets_header(header, widgets):
                        trail = [current]
                        while chain[trail[-1]] is not None:
                            trail.append(chain[trail[-1]])
                        via = " <- ".join(trail)
                        faults.append(f"{current}:{number}: includes <{header}>, a QtWidgets header, in core library {name} (via {via})")
                    elif project_header(header) and header not in chain:
                        chain[header] = current
                        todo.append(header)
    return faults


def unit_cycles(files, parsed, layers):
    """Units (a file name without its extension) that depend on each other in
    a circle, one fault per circle."""
    unit = lambda path: os.path.splitext(path)[0]
    graph = {}
    for path in files:
        if layers.entry(path) is None:
            continue
        for _, kind, header in parsed[path]:
            if header in parsed and unit(header) != unit(path):
                graph.setdefault(unit(path), set()).add(unit(header))
    # Tarjan's strongly connected components, without recursion.
    index, low, on_stack, stack, circles = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph.get(nxt, ())))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                circle = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    circle.append(member)
                    if member == node:
                        break
                if len(circle) > 1:
                    circles.append(sorted(circle))
    return [f"{' <-> '.join(c)}: these units include each other in a circle" for c in sorted(circles)]


def check_symbols(listing):
    faults = []
    with open(listing, encoding="utf-8") as f:
        archives = [line.strip() for line in f if line.strip()]
    for archive in archives:
        if not os.path.exists(archive):
            faults.append(f"{archive}: not built")
            continue
        result = subprocess.run(["nm", "-u", "--no-demangle", archive], capture_output=True, text=True)
        if result.returncode != 0:
            faults.append(f"{archive}: nm failed: {result.stderr.strip()}")
            continue
        member = archive
        for line in result.stdout.splitlines():
            line = line.strip()
            if line.endswith(":"):
                member = line[:-1]
                continue
            symbol = line.split()[-1] if line else ""
            if X11_SYMBOL.match(symbol):
                faults.append(f"{os.path.basename(archive)}({member}): calls {symbol}; only platform/x11 may call into X")
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", help="the source tree")
    parser.add_argument("--manifest", help="layers.json written by CMake")
    parser.add_argument("--no-x11-symbols", metavar="LIST", help="file naming the static libraries that must not call X")
    args = parser.parse_args(argv)
    if not (args.root and args.manifest) and not args.no_x11_symbols:
        parser.error("give --root and --manifest, or --no-x11-symbols")
    faults = []
    if args.root and args.manifest:
        with open(args.manifest, encoding="utf-8") as f:
            faults += check_tree(args.root, json.load(f))
    if args.no_x11_symbols:
        faults += check_symbols(args.no_x11_symbols)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layer fault(s); the layer order is in cmake/PavlonLayers.cmake", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
