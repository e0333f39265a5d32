"""Finds every Korean text of the program's sources and checks it against
the English translation file.

A Korean text reaches the user only through Qt's translation system:
    QCoreApplication::translate("context", "한국어 텍스트")
    QT_TRANSLATE_NOOP("context", "한국어 텍스트")     (for tables)
Its English form is the <translation> of that context and source in
translations/pavlon_en.ts.  A Korean string that is not a text (a font's
family name) carries the comment  // i18n: not a text  on its line.
"""
import os
import re
import xml.etree.ElementTree as ET

MARKER = "i18n: not a text"
TRANSLATION_CALLS = {"translate", "QT_TRANSLATE_NOOP"}
# Folders of the repository that hold no program code.
NOT_PROGRAM = {"tests", "bench", "cmake", "data", "scripts", "translations", "docs"}
SOURCE_SUFFIXES = (".cpp", ".h", ".c", ".hpp", ".cc")
TS_FILE = os.path.join("translations", "pavlon_en.ts")
LUPDATE_HINT = "cmake --build build --target pavlon_lupdate"

HANGUL = re.compile("[\u1100-\u11ff\u3130-\u318f\uac00-\ud7a3]")
PLACEHOLDER = re.compile(r"%(\d+)")
TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\((?P<rawbody>.*?)\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?P<body>(?:[^"\\\n]|\\.)*)")
  | (?P<char>'(?:[^'\\\n]|\\.)+')
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<punct>::|[(),])
  | (?P<other>\S)
""", re.S | re.X)
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0", "a": "\a"}


def unescape(body):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), body)


def tokens(text):
    """(kind, value, line) for every token; adjacent string literals are one."""
    out = []
    line = 1
    pos = 0
    for m in TOKEN.finditer(text):
        line += text.count("\n", pos, m.start())
        pos = m.start()
        kind = m.lastgroup if m.lastgroup not in ("delim", "rawbody", "body") else None
        for k in ("comment", "raw", "string", "char", "ident", "punct", "other"):
            if m.group(k) is not None:
                kind = k
                break
        if kind == "raw":
            kind, value = "string", m.group("rawbody")
        elif kind == "string":
            value = unescape(m.group("body"))
        else:
            value = m.group(kind)
        if kind == "string" and out and out[-1][0] == "string":
            out[-1] = ("string", out[-1][1] + value, out[-1][2])
        else:
            out.append((kind, value, line))
    return out


def korean_texts(path, text):
    """Yields (line, context or None, text) for every Korean string literal;
    context is None when the literal does not go through the translation
    system. Literals on a line marked as not a text are left out."""
    toks = tokens(text)
    marked = {line for kind, value, line in toks if kind == "comment" and MARKER in value}
    code = [t for t in toks if t[0] != "comment"]
    for i, (kind, value, line) in enumerate(code):
        if kind != "string" or not HANGUL.search(value) or line in marked:
            continue
        context = None
        if i >= 4:
            (k1, v1, _), (k2, v2, _), (k3, v3, _), (k4, v4, _) = code[i - 4:i]
            if k1 == "ident" and v1 in TRANSLATION_CALLS and v2 == "(" and k3 == "string" and v4 == ",":
                context = v3
        yield line, context, value


def program_sources(root):
    for entry in sorted(os.listdir(root)):
        folder = os.path.join(root, entry)
        if not os.path.isdir(folder) or entry.startswith((".", "build")) or entry in NOT_PROGRAM:
            continue
        for here, dirs, names in os.walk(folder):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(here, name)


def read_ts(path):
    """{(context, source): (translation text, type attribute)}"""
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            translation = message.find("translation")
            text = "" if translation is None else (translation.text or "")
            kind = None if translation is None else translation.get("type")
            found[(name, message.findtext("source", ""))] = (text, kind)
    return found


def problems(root, ts_path=None):
    """Every Korean text that lacks its English form, as one message per
    text naming the file and line; and the translation entries no source
    uses any more (not errors)."""
    ts_path = ts_path or os.path.join(root, TS_FILE)
    ts_name = os.path.relpath(ts_path, root)
    entries = read_ts(ts_path) if os.path.exists(ts_path) else {}
    errors = []
    used = set()
    for path in program_sources(root):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        where = os.path.relpath(path, root)
        for line, context, korean in korean_texts(path, text):
            at = '%s:%d: "%s"' % (where, line, korean)
            if context is None:
                errors.append(at + ' is shown untranslated: write it as QCoreApplication::translate("<context>", "...") '
                              '(or QT_TRANSLATE_NOOP in a table); a font name takes the comment // ' + MARKER)
                continue
            used.add((context, korean))
            if (context, korean) not in entries:
                errors.append('%s (context "%s") has no English form in %s: run %s, then write the English '
                              "text into its <translation>" % (at, context, ts_name, LUPDATE_HINT))
                continue
            english, kind = entries[(context, korean)]
            if kind in ("unfinished", "obsolete", "vanished") or not english.strip():
                errors.append('%s (context "%s") has an empty or unfinished English form in %s'
                              % (at, context, ts_name))
            elif HANGUL.search(english):
                errors.append('%s: its English form "%s" is still Korean' % (at, english))
            elif sorted(PLACEHOLDER.findall(english)) != sorted(PLACEHOLDER.findall(korean)):
                errors.append('%s: its English form "%s" has other placeholders (%%1, %%2, ...) than the Korean'
                              % (at, english))
    stale = sorted(key for key in entries if key not in used and HANGUL.search(key[1]))
    return errors, stale
