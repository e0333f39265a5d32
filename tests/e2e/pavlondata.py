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


def read_clips(folder):
    """The clips stored in folder's clipdata.xml; none while it is missing."""
    path = os.path.join(folder, "clipdata.xml")
    return read_clipdata(path) if os.path.exists(path) else []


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


def write_store(folder, clips):
    """clips: list of dicts with name, text, shortcuts [c, x, v]. Writes the
    content files and clipdata.xml as Pavlon would have left them."""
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
                     '<Content>%s</Content></data>' % (path, sc[0], sc[1], sc[2], escape(c["text"])))
    parts.append("</clip>\r\n</velmorant>")
    with open(os.path.join(folder, "clipdata.xml"), "wb") as f:
        # Characters EUC-KR cannot hold go in as character references.
        f.write("".join(parts).encode("cp949", errors="xmlcharrefreplace"))
