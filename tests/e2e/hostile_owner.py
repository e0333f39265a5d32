"""Clipboard owners that misbehave, for the end-to-end tests (python-xlib).

    hostile_owner.py MODE LOG [SIZE]

MODE is one of
  silent   owns CLIPBOARD and never answers a request;
  trickle  answers TARGETS, then sends its text by INCR one byte every 2.5 s;
  slow     offers 40 targets and answers each after 2 s (in time, one by one);
  big      offers a SIZE-byte PNG, a text and a private target, served properly
           (INCR for the PNG);
  many     offers SIZE private targets, then its text last, each served at once.
Every request is appended to LOG as "request TARGET"; "owned" once the
selection is ours. Ends when it loses the selection or on SIGTERM.
"""
import os
import select
import struct
import sys
import time
import zlib

from Xlib import X, Xatom, display
from Xlib.protocol import event

CHUNK = 64 * 1024  # well inside the core protocol's request size


def png(size):
    """A valid, uncompressed PNG of about size bytes (random pixels)."""
    width = 1024
    height = max(1, size // (width * 3 + 1))
    raw = b"".join(b"\0" + os.urandom(width * 3) for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b"")


def main():
    mode, log_path = sys.argv[1], sys.argv[2]
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 50 * 1024 * 1024
    d = display.Display()
    atom = d.intern_atom
    CLIPBOARD, TARGETS, INCR = atom("CLIPBOARD"), atom("TARGETS"), atom("INCR")
    UTF8 = atom("UTF8_STRING")

    if mode == "slow":
        offer = {atom("application/x-slow-%d" % i): (Xatom.STRING, b"slow %d" % i) for i in range(40)}
        offer[UTF8] = (UTF8, b"slow text")
    elif mode == "big":
        offer = {atom("image/png"): (atom("image/png"), png(size)),
                 UTF8: (UTF8, b"big image"),
                 atom("application/x-pavlon-private"): (atom("application/x-pavlon-private"), b"\x00\x01private")}
    elif mode == "many":
        names = ["application/x-pavlon-many-%05d" % i for i in range(size)]
        atoms = [d.intern_atom(n, only_if_exists=False) for n in names]
        offer = {a: (Xatom.STRING, b"%d" % i) for i, a in enumerate(atoms)}
        offer[UTF8] = (UTF8, b"many targets")
    else:
        offer = {UTF8: (UTF8, b"hostile text")}

    def log(line):
        with open(log_path, "a") as f:
            f.write(line + "\n")

    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    window.set_selection_owner(CLIPBOARD, X.CurrentTime)
    d.flush()
    if d.get_selection_owner(CLIPBOARD) != window:
        sys.exit(3)
    log("owned")

    sends = {}  # (requestor id, property) -> [window, type, data, offset, trickle]

    def notify(e, prop):
        e.requestor.send_event(event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                                     target=e.target, property=prop), event_mask=0)
        d.flush()

    def answer(e):
        name = d.get_atom_name(e.target)
        log("request " + name)
        if mode == "silent":
            return
        prop = e.property or e.target
        if e.target == TARGETS:
            e.requestor.change_property(prop, Xatom.ATOM, 32, [TARGETS] + list(offer))
            notify(e, prop)
            return
        if e.target not in offer:
            notify(e, X.NONE)
            return
        if mode == "slow":
            time.sleep(2.0)
        kind, data = offer[e.target]
        if mode == "trickle" or len(data) > CHUNK:
            e.requestor.change_attributes(event_mask=X.PropertyChangeMask)
            e.requestor.change_property(prop, INCR, 32, [len(data)])
            sends[(e.requestor.id, prop)] = [e.requestor, kind, data, 0, mode == "trickle"]
        else:
            e.requestor.change_property(prop, kind, 8, data)
        notify(e, prop)

    def next_chunk(key):
        requestor, kind, data, offset, trickle = sends[key]
        if trickle:
            time.sleep(2.5)
        n = 1 if trickle else CHUNK
        piece = data[offset:offset + n]
        requestor.change_property(key[1], kind, 8, piece)
        d.flush()
        if not piece:
            del sends[key]
        else:
            sends[key][3] = offset + len(piece)

    while True:
        while d.pending_events():
            e = d.next_event()
            if e.type == X.SelectionRequest:
                answer(e)
            elif e.type == X.SelectionClear:
                log("lost")
                return
            elif e.type == X.PropertyNotify and e.state == X.PropertyDelete:
                key = (e.window.id, e.atom)
                if key in sends:
                    next_chunk(key)
        select.select([d.fileno()], [], [], 1.0)


if __name__ == "__main__":
    main()
