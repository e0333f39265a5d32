"""A GTK program that holds a picture on CLIPBOARD the way GTK programs copy
one (Gtk.Clipboard.set_image): GTK then offers PNG, JPEG, TIFF, ICO and six
BMP names, encoding the pixels anew for every request. Run with the system
python (python3-gi):

    gtkpicture.py WIDTH HEIGHT [SEED]          one picture, as GTK copies it
    gtkpicture.py --two PNG_PATH BMP_PATH      image/png and image/bmp from two files
    gtkpicture.py --pixels FILE...             per file "WIDTH HEIGHT SHA256" of its RGBA pixels
    gtkpicture.py --save W H SEED FORMAT PATH  the picture as gdk-pixbuf writes it (png, bmp, ...)

It prints "owned" once it owns the clipboard. The pixels are gdk-pixbuf's
reading of a file, a decoder of its own, not Pavlon's.
Also a module: screenshot(w, h, seed) gives RGB bytes of a screenshot-like
picture (desktop gradient, windows with title bars and text, a photo)."""
import random
import sys


def screenshot(w, h, seed=1):
    rnd = random.Random(seed)
    stride = w * 3
    img = bytearray(b"".join(bytes((20 + y * 60 // h, 40 + y * 80 // h, 90 + y * 100 // h)) * w for y in range(h)))

    def rect(x0, y0, x1, y1, col):
        x0, x1, y0, y1 = max(0, x0), min(w, x1), max(0, y0), min(h, y1)
        if x1 <= x0:
            return
        line = bytes(col) * (x1 - x0)
        for y in range(y0, y1):
            img[y * stride + x0 * 3:y * stride + x1 * 3] = line

    for _ in range(6):
        x0, y0 = rnd.randrange(0, w - 400), rnd.randrange(0, h - 300)
        ww, wh = rnd.randrange(400, min(1200, w - x0) + 1), rnd.randrange(300, min(800, h - y0) + 1)
        rect(x0 - 1, y0 - 1, x0 + ww + 1, y0 + wh + 1, (60, 60, 60))
        rect(x0, y0, x0 + ww, y0 + wh, (246, 245, 244))
        rect(x0, y0, x0 + ww, y0 + 30, (222, 221, 218))
        for ty in range(y0 + 45, y0 + wh - 20, 18):
            tx = x0 + 12
            while tx < x0 + ww - 60:
                wl = rnd.randrange(3, 10) * 7
                for gx in range(tx, min(tx + wl, x0 + ww - 20), 7):
                    for _ in range(rnd.randrange(2, 6)):
                        rect(gx + rnd.randrange(0, 5), ty + rnd.randrange(0, 10), gx + rnd.randrange(1, 7), ty + 11,
                             (40 + rnd.randrange(30), 40, 45))
                tx += wl + 7
    # A photo in the middle: noisy, as photos are to PNG.
    pw, ph = w // 4, h * 3 // 10
    px, py = w // 2 - pw // 2, h // 2 - ph // 2
    noise = rnd.randbytes(pw * ph * 3)
    for y in range(ph):
        row = bytes((b & 0x3F) + 90 + (y * 100 // ph) for b in noise[y * pw * 3:(y + 1) * pw * 3])
        img[(py + y) * stride + px * 3:(py + y) * stride + (px + pw) * 3] = row
    return bytes(img)


def main():
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import Gdk, GdkPixbuf, GLib, Gtk

    if sys.argv[1] == "--pixels":
        import hashlib
        for path in sys.argv[2:]:
            try:
                pb = GdkPixbuf.Pixbuf.new_from_file(path).add_alpha(False, 0, 0, 0)
            except GLib.Error:
                print("- - -")
                continue
            raw, rs, w = pb.get_pixels(), pb.get_rowstride(), pb.get_width()
            rows = b"".join(raw[y * rs:y * rs + w * 4] for y in range(pb.get_height()))
            print(w, pb.get_height(), hashlib.sha256(rows).hexdigest())
        return
    def pixbuf(w, h, seed):
        return GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(screenshot(w, h, seed)), GdkPixbuf.Colorspace.RGB,
                                               False, 8, w, h, w * 3)
    if sys.argv[1] == "--save":
        w, h, seed, fmt, path = sys.argv[2:7]
        pixbuf(int(w), int(h), int(seed)).savev(path, fmt, [], [])
        return
    clipboard = Gdk.Atom.intern("CLIPBOARD", False)
    if sys.argv[1] == "--two":
        payloads = []
        owner = Gtk.Invisible()
        for i, (target, path) in enumerate([("image/png", sys.argv[2]), ("image/bmp", sys.argv[3])]):
            with open(path, "rb") as f:
                payloads.append((target, f.read()))
            Gtk.selection_add_target(owner, clipboard, Gdk.Atom.intern(target, False), i)
        owner.connect("selection-get", lambda w, data, info, t: data.set(data.get_target(), 8, payloads[info][1]))
        owner.connect("selection-clear-event", lambda *a: Gtk.main_quit())
        if not Gtk.selection_owner_set(owner, clipboard, Gdk.CURRENT_TIME):
            sys.exit(3)
    else:
        w, h = int(sys.argv[1]), int(sys.argv[2])
        seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
        board = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
        board.set_image(pixbuf(w, h, seed))
    print("owned", flush=True)
    Gtk.main()


if __name__ == "__main__":
    main()
