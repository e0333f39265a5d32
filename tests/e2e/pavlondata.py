"""Reading and writing Pavlon's data files from the end-to-end tests."""
import os
import re
import struct
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape


def _data_elements(path):
    """(attributes, Content text or None) of each data element of clipdata.xml (EUC-KR)."""
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("cp949")
    text = re.sub(r'encoding="[^"]*"', 'encoding="utf-8"', text, count=1)
    root = ET.fromstring(text.encode("utf-8"))
    assert root.tag == "velmorant", root.tag
    for data in root.find("clip").findall("data"):
        content = data.find("Content")
        yield dict(data.attrib), ("".join(content.itertext()) if content is not None else None)


def read_elements(path):
    """The data elements as stored: their attributes as strings, plus
    "Content" (empty when absent). A missing file holds none."""
    if not os.path.exists(path):
        return []
    return [dict(attrs, Content=content or "") for attrs, content in _data_elements(path)]


def read_clipdata(path):
    """Parses clipdata.xml and returns its data elements as dicts of values."""
    return [{
        "FileName": attrs.get("FileName"),
        "Type": int(attrs.get("Type", "0")),
        "ShortCuts": [int(attrs.get(k, "0")) for k in ("ShortCutCopy", "ShortCutCut", "ShortCutPaste")],
        "Content": content,
        "attrs": list(attrs.keys()),
    } for attrs, content in _data_elements(path)]


_M64 = 0xc6a4a7935bd1e995
_MASK = (1 << 64) - 1


def store_hash(data, seed=0):
    """The journal's 64-bit hash of bytes (MurmurHash64A's mixing)."""
    n = len(data)
    h = (seed ^ (n * _M64)) & _MASK
    full = n & ~7
    for (k,) in struct.iter_unpack("<Q", data[:full]):
        k = (k * _M64) & _MASK
        k ^= k >> 47
        k = (k * _M64) & _MASK
        h ^= k
        h = (h * _M64) & _MASK
    if n & 7:
        h ^= int.from_bytes(data[full:], "little")
        h = (h * _M64) & _MASK
    h ^= h >> 47
    h = (h * _M64) & _MASK
    return h ^ (h >> 47)


def _varint(b, at):
    v = shift = 0
    while True:
        c = b[at]
        at += 1
        v |= (c & 0x7F) << shift
        shift += 7
        if not c & 0x80:
            return v, at


def _signed(b, at):
    u, at = _varint(b, at)
    return (u >> 1) ^ -(u & 1), at


def _text(b, at):
    n, at = _varint(b, at)
    return b[at:at + n].decode("utf-8", "replace"), at + n


def _clip(b, at):
    kind = b[at]
    at += 1
    shortcuts = []
    for _ in range(3):
        v, at = _signed(b, at)
        shortcuts.append(v)
    content, at = _text(b, at)
    name, at = _text(b, at)
    return {"FileName": name, "Type": kind, "ShortCuts": shortcuts, "Content": content, "attrs": []}, at


def journal_changes(folder, xml_bytes):
    """The changes of folder's clipdata.journal that apply to clipdata.xml of
    xml_bytes (None: no file), as the program replays them: (op, fields)."""
    path = os.path.join(folder, "clipdata.journal")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        b = f.read()
    if len(b) < 40 or b[:8] != b"PVLNJRNL":
        return []
    flags, size, base_hash = struct.unpack_from("<IQQ", b, 12)
    stored = (True, 0, 0) if xml_bytes is None else (False, len(xml_bytes), store_hash(xml_bytes))
    base = (bool(flags & 1), size, base_hash)
    at, changes, covered = 40, [], None
    while at + 9 <= len(b):
        length, check = struct.unpack_from("<II", b, at)
        if at + 9 + length > len(b) or store_hash(b[at + 8:at + 9 + length], length) & 0xFFFFFFFF != check:
            break
        op, p = b[at + 8], b[at + 9:at + 9 + length]
        at += 9 + length
        if op == 6:
            missing = p[0] == 1
            s, hsh = struct.unpack_from("<QQ", p, 1)
            n, _ = _varint(p, 17)
            if (missing, s, hsh) == stored and n <= len(changes):
                covered = n
            continue
        changes.append((op, p))
    if base == stored:
        return changes
    return changes[covered:] if covered is not None else []


def apply_journal(clips, changes):
    """clips (as read_clipdata gives them) after the journal's changes."""
    clips = list(clips)
    for op, p in changes:
        if op == 1:
            clips.append(_clip(p, 0)[0])
        elif op == 2:
            index, at = _varint(p, 0)
            clips[index] = _clip(p, at)[0]
        elif op == 3:
            frm, at = _varint(p, 0)
            to, _ = _varint(p, at)
            clips.insert(to, clips.pop(frm))
        elif op == 4:
            n, at = _varint(p, 0)
            doomed, pos = set(), 0
            for _ in range(n):
                gap, at = _varint(p, at)
                count, at = _varint(p, at)
                doomed.update(range(pos + gap, pos + gap + count))
                pos += gap + count
            clips = [c for i, c in enumerate(clips) if i not in doomed]
        elif op == 5:
            index, at = _varint(p, 0)
            shortcuts = []
            for _ in range(3):
                v, at = _signed(p, at)
                shortcuts.append(v)
            clips[index] = dict(clips[index], ShortCuts=shortcuts)
        elif op == 7:
            n, at = _varint(p, 0)
            nxt = 0
            for _ in range(n):
                gap, at = _varint(p, at)
                clip, at = _clip(p, at)
                clips.insert(nxt + gap, clip)
                nxt += gap + 1
    return clips


def read_clips(folder):
    """The clips stored in folder's clipdata.xml and its journal; none while
    neither is there."""
    path = os.path.join(folder, "clipdata.xml")
    xml_bytes = None
    clips = []
    if os.path.exists(path):
        with open(path, "rb") as f:
            xml_bytes = f.read()
        clips = read_clipdata(path)
    return apply_journal(clips, journal_changes(folder, xml_bytes))


def _int(v):
    if -128 <= v <= 127:
        return b"\x02" + struct.pack("<b", v)
    if -32768 <= v <= 32767:
        return b"\x03" + struct.pack("<h", v)
    return b"\x04" + struct.pack("<i", v)


def _str(s):
    b = s.encode("utf-8")
    if all(c < 0x80 for c in b):
        return b"\x06" + bytes([len(b)]) + b
    return b"\x14" + struct.pack("<I", len(b)) + b


def content_file(formats):
    """formats: list of (name, bytes); builds a content file with named formats."""
    out = b"\x01"
    for i, (name, data) in enumerate(formats):
        out += _int(0xC000 + i) + _str(name) + _int(len(data)) + data
    return out + b"\x00"


def _cdata(text):
    """text as a CDATA section the way Pavlon writes one: the end of a
    section and characters EUC-KR lacks close it around them."""
    out = ["<![CDATA["]
    for ch in text.replace("]]>", "]]]]><![CDATA[>"):
        try:
            ch.encode("cp949")
            out.append(ch)
        except UnicodeEncodeError:
            out.append("]]>&#x%X;<![CDATA[" % ord(ch))
    out.append("]]>")
    return "".join(out)


def write_store(folder, clips, cdata=False):
    """clips: list of dicts with name, text, shortcuts [c, x, v]. Writes the
    content files and clipdata.xml as Pavlon would have left them (cdata:
    each text in a CDATA section, as Pavlon's own saves write it; else as
    plain text, as another program may)."""
    os.makedirs(folder, mode=0o700, exist_ok=True)
    parts = ['<?xml version="1.0" encoding="euc-kr"?>\r\n<velmorant>\r\n<clip>']
    for c in clips:
        path = os.path.join(folder, c["name"])
        text = c["text"].encode("utf-8")
        with open(path, "wb") as f:
            f.write(content_file([("UTF8_STRING", text), ("text/plain;charset=utf-8", text)]))
        os.chmod(path, 0o600)
        sc = c.get("shortcuts", [0, 0, 0])
        parts.append('<data FileName="%s" Type="0" ShortCutCopy="%d" ShortCutCut="%d" ShortCutPaste="%d">'
                     '<Content>%s</Content></data>' % (path, sc[0], sc[1], sc[2],
                                                       _cdata(c["text"]) if cdata else escape(c["text"])))
    parts.append("</clip>\r\n</velmorant>")
    with open(os.path.join(folder, "clipdata.xml"), "wb") as f:
        # Characters EUC-KR cannot hold go in as character references.
        f.write("".join(parts).encode("cp949", errors="xmlcharrefreplace"))
