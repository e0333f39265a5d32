#include "store/XmlCharset.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

class TIconv {
public:
  TIconv(const std::string& to, const std::string& from) : FCd(iconv_open(to.c_str(), from.c_str())) {
    if (FCd == reinterpret_cast<iconv_t>(-1)) throw EXmlCharsetError("unknown encoding " + (to == "UTF-8" ? from : to));
  }
  ~TIconv() { iconv_close(FCd); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  // Converts as much of [in, in + size) as it can, appending to out. Returns
  // the number of bytes consumed; stops at the first unconvertible sequence.
  size_t Convert(const char* in, size_t size, std::string& out) {
    char* src = const_cast<char*>(in);
    size_t left = size;
    while (left > 0) {
      const size_t room = std::max<size_t>(left * 2, 64);
      const size_t start = out.size();
      out.resize(start + room);
      char* dst = out.data() + start;
      size_t free = room;
      const size_t rc = iconv(FCd, &src, &left, &dst, &free);
      out.resize(out.size() - free);
      if (rc == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        break;  // EILSEQ or EINVAL: the caller looks at the sequence
      }
    }
    return size - left;
  }

  // Back to the initial state after a failed conversion.
  void Reset() { iconv(FCd, nullptr, nullptr, nullptr, nullptr); }

private:
  iconv_t FCd;
};

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool IsEucKrName(const std::string& lower) {
  return lower == "euc-kr" || lower == "euckr" || lower == "ks_c_5601-1987" || lower == "ks_c_5601" ||
         lower == "ksc5601" || lower == "korean" || lower == "cseuckr" || lower == "ks_c_5601-1989" ||
         lower == "iso-ir-149" || lower == "csksc56011987";
}

bool IsCp949Name(const std::string& lower) {
  return lower == "cp949" || lower == "uhc" || lower == "windows-949" || lower == "x-windows-949" || lower == "ms949";
}

bool IsUtf8Name(const std::string& lower) { return lower == "utf-8" || lower == "utf8"; }

bool IsWideUnicode(const std::string& lower) {
  return lower.rfind("utf-16", 0) == 0 || lower.rfind("utf-32", 0) == 0 || lower.rfind("ucs-", 0) == 0 ||
         lower == "utf16" || lower == "utf32" || lower == "unicode";
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// EncName: a letter, then letters, digits, ".", "_" and "-".
bool IsEncodingName(std::string_view name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}

// One UTF-8 sequence at p (inside [p, end)); its length in n. -1 when invalid.
long DecodeUtf8(const unsigned char* p, const unsigned char* end, size_t& n) {
  const unsigned c = p[0];
  long cp;
  if (c < 0x80) { n = 1; return c; }
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
  else return -1;
  if (static_cast<size_t>(end - p) < n) return -1;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and numbers beyond U+10FFFF (pugixml turns a
  // reference such as "&#x110000;" into such bytes) are not characters.
  static constexpr long kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

// The bytes an invalid sequence at p covers: its first byte and the
// continuation bytes after it.
size_t InvalidLength(const unsigned char* p, const unsigned char* end) {
  size_t n = 1;
  while (n < 4 && p + n < end && (p[n] & 0xC0) == 0x80) ++n;
  return n;
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    size_t n = 0;
    if (DecodeUtf8(p, end, n) < 0) return false;
    p += n;
  }
  return true;
}

void AppendCharRef(std::string& out, long cp) {
  char buffer[16];
  char* p = buffer + sizeof buffer;
  *--p = ';';
  do {
    *--p = "0123456789ABCDEF"[cp & 0xF];
    cp >>= 4;
  } while (cp);
  *--p = 'x';
  *--p = '#';
  *--p = '&';
  out.append(p, static_cast<size_t>(buffer + sizeof buffer - p));
}

}  // namespace

TXmlDeclaration ParseXmlDeclaration(std::string_view text) {
  TXmlDeclaration declaration;
  // "<?xml" followed by a blank or the end of the declaration; "<?xml-stylesheet" is not one.
  if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !(IsBlank(text[5]) || text[5] == '?')) return declaration;
  declaration.Present = true;
  bool seen = false;
  size_t at = 5;
  for (;;) {
    const size_t before = at;
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (text.substr(at, 2) == "?>") break;
    if (at >= text.size()) throw EXmlCharsetError("the XML declaration does not end");
    if (at == before) throw EXmlCharsetError("the XML declaration lacks a blank between its parts");
    const size_t name = at;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' || text[at] == '-' || text[at] == '.' || text[at] == ':')) ++at;
    const std::string_view key = text.substr(name, at - name);
    if (key.empty()) throw EXmlCharsetError("the XML declaration holds something other than name=\"value\"");
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at >= text.size() || text[at] != '=') throw EXmlCharsetError("the XML declaration holds a name without a value");
    ++at;
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) throw EXmlCharsetError("the XML declaration holds an unquoted value");
    const char quote = text[at++];
    const size_t close = text.find(quote, at);
    if (close == std::string_view::npos) throw EXmlCharsetError("the XML declaration holds an unclosed value");
    const std::string_view value = text.substr(at, close - at);
    at = close + 1;
    if (key == "encoding") {
      if (seen) throw EXmlCharsetError("the XML declaration names its encoding twice");
      if (!IsEncodingName(value)) throw EXmlCharsetError("the XML declaration names an encoding that is not a valid name");
      declaration.Encoding = std::string(value);
      seen = true;
    }
  }
  return declaration;
}

bool IsWritableXmlEncoding(std::string_view encoding) {
  const std::string lower = Lower(encoding);
  return lower.empty() || IsUtf8Name(lower) || IsEucKrName(lower) || IsCp949Name(lower);
}

std::string DetectXmlEncoding(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "UTF-8";
  if (bytes.substr(0, 2) == "\xFF\xFE") return "UTF-16LE";
  if (bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16BE";
  const std::string declared = ParseXmlDeclaration(bytes).Encoding;
  const std::string lower = Lower(declared);
  if (lower.empty() || IsUtf8Name(lower)) return "UTF-8";
  if (IsEucKrName(lower) || IsCp949Name(lower)) return "CP949";
  return declared;
}

std::string DecodeXmlFile(std::string_view bytes) {
  const std::string encoding = DetectXmlEncoding(bytes);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") bytes.remove_prefix(2);
  TIconv cd("UTF-8", encoding);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  if (encoding == "CP949") {
    // Markup and much of the text are ASCII, which CP949 keeps as it is; a
    // byte from 0x80 up always starts a two-byte character (glibc's decoder
    // takes none alone), so the runs between ASCII characters are whole
    // characters and only they go through iconv.
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    while (p < end) {
      const char* ascii = p;
      while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
      out.append(ascii, static_cast<size_t>(p - ascii));
      if (p >= end) break;
      const char* run = p;
      while (p < end && static_cast<unsigned char>(*p) >= 0x80) p = end - p >= 2 ? p + 2 : end;
      const size_t size = static_cast<size_t>(p - run);
      const size_t used = cd.Convert(run, size, out);
      if (used != size)
        throw EXmlCharsetError("bytes that are not " + encoding + " at offset " + std::to_string(static_cast<size_t>(run - begin) + used));
    }
    return out;
  }
  const size_t used = cd.Convert(bytes.data(), bytes.size(), out);
  if (used != bytes.size()) throw EXmlCharsetError("bytes that are not " + encoding + " at offset " + std::to_string(used));
  return out;
}

std::string XmlWriteEncoding(std::string_view declared) {
  const std::string lower = Lower(declared);
  if (lower.empty() || IsUtf8Name(lower)) return "UTF-8";
  if (IsEucKrName(lower)) return "EUC-KR";
  if (IsCp949Name(lower)) return "CP949";
  return std::string(declared);
}

namespace {

// The encoding a reader decodes a file declared as encoding with.
std::string ReadEncodingFor(const std::string& encoding) {
  const std::string lower = Lower(encoding);
  if (IsEucKrName(lower) || IsCp949Name(lower)) return "CP949";
  return encoding;
}

// Byte codes of one legacy encoding, asked of iconv once per character and
// kept: a save then costs a table lookup per character, not an iconv call.
// A character gets bytes only when the reader turns exactly those bytes back
// into exactly that character, whatever stands next to them: one byte below
// 0x80, or a sequence that starts with a lead byte (0x80 and above) and that
// the reader's decoder takes whole. A lone high byte (glibc's EUC-KR writes
// C1 controls so) would merge with the byte after it; everything refused
// here is written as a character reference.
class TCodeCache {
public:
  explicit TCodeCache(const std::string& encoding) : FCd(encoding, "UTF-8"), FCheck("UTF-8", ReadEncodingFor(encoding)) {}

  // Appends the bytes of cp; false when the encoding has no code for it.
  bool Append(uint32_t cp, const char* utf8, size_t n, std::string& out) {
    if (cp <= 0xFFFF) {
      uint32_t& slot = FCodes[cp];
      if (slot == 0) slot = Ask(utf8, n);
      if (slot == kNone) return false;
      const int len = static_cast<int>(slot >> 24);
      char bytes[3];
      for (int i = 0; i < len; ++i) bytes[i] = static_cast<char>((slot >> (8 * (len - 1 - i))) & 0xFF);
      out.append(bytes, static_cast<size_t>(len));
      return true;
    }
    auto known = FWide.find(cp);
    if (known == FWide.end()) {
      std::string bytes = Encode(utf8, n);
      known = FWide.emplace(cp, bytes).first;
    }
    out += known->second;
    return !known->second.empty();
  }

private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // The bytes of one character, empty when they would not come back as it.
  std::string Encode(const char* utf8, size_t n) {
    std::string bytes;
    if (FCd.Convert(utf8, n, bytes) != n || bytes.empty()) {
      FCd.Reset();
      return {};
    }
    const bool lead = static_cast<unsigned char>(bytes[0]) >= 0x80;
    if (bytes.size() == 1 ? lead : !lead) return {};
    std::string back;
    const size_t used = FCheck.Convert(bytes.data(), bytes.size(), back);
    FCheck.Reset();
    if (used != bytes.size() || back != std::string_view(utf8, n)) return {};
    return bytes;
  }

  // Length in the top byte, up to three code bytes below it.
  uint32_t Ask(const char* utf8, size_t n) {
    const std::string bytes = Encode(utf8, n);
    if (bytes.empty() || bytes.size() > 3) return kNone;
    uint32_t code = static_cast<uint32_t>(bytes.size()) << 24;
    for (unsigned char b : bytes) code = (code & 0xFF000000u) | ((code << 8) & 0x00FFFFFFu) | b;
    return code;
  }

  TIconv FCd;
  TIconv FCheck;  // the reader's decoder
  uint32_t FCodes[0x10000] = {};
  std::unordered_map<uint32_t, std::string> FWide;  // beyond the BMP; empty: no code
};

TCodeCache& CodeCache(const std::string& encoding) {
  static std::vector<std::pair<std::string, std::unique_ptr<TCodeCache>>> caches;
  for (auto& [name, cache] : caches)
    if (name == encoding) return *cache;
  auto cache = std::make_unique<TCodeCache>(encoding);
  caches.emplace_back(encoding, std::move(cache));
  return *caches.back().second;
}

enum TContext { Text, Tag, Attribute, CData, Comment, Instruction, Doctype, ContextCount };

// For each context, the bytes at which the scanner has to stop and look.
struct TStops {
  bool Stop[ContextCount][256] = {};
  TStops() {
    for (auto& row : Stop)
      for (int c = 0x80; c < 256; ++c) row[c] = true;
    Stop[Text][static_cast<unsigned char>('<')] = true;
    for (TContext c : {Text, Attribute, CData}) Stop[c][static_cast<unsigned char>('\r')] = true;
    for (char c : {'"', '\'', '>'}) Stop[Tag][static_cast<unsigned char>(c)] = true;
    for (char c : {'"', '\''}) Stop[Attribute][static_cast<unsigned char>(c)] = true;
    Stop[CData][static_cast<unsigned char>(']')] = true;
    Stop[Comment][static_cast<unsigned char>('-')] = true;
    Stop[Instruction][static_cast<unsigned char>('?')] = true;
    for (char c : {'"', '\'', '[', ']', '>'}) Stop[Doctype][static_cast<unsigned char>(c)] = true;
  }
};

// Up to three ASCII delimiters at which a context stops (0 for none); false
// for a context with more, which the byte loop handles alone.
bool Delimiters(TContext context, char quote, char (&d)[3]) {
  d[0] = d[1] = d[2] = 0;
  switch (context) {
    case Text: d[0] = '<'; d[1] = '\r'; return true;
    case CData: d[0] = ']'; d[1] = '\r'; return true;
    case Comment: d[0] = '-'; return true;
    case Instruction: d[0] = '?'; return true;
    case Attribute: d[0] = quote; d[1] = '\r'; return true;
    case Tag: d[0] = '"'; d[1] = '\''; d[2] = '>'; return true;
    default: return false;
  }
}

// The first byte from p on that is 0x80 or above or one of the delimiters,
// sixteen bytes at a time; end when there is none. (A 0 delimiter matches
// only NUL, which pugixml's text never holds.)
const char* NextStop(const char* p, const char* end, const char (&d)[3]) {
#if defined(__SSE2__)
  const __m128i d0 = _mm_set1_epi8(d[0]), d1 = _mm_set1_epi8(d[1] ? d[1] : d[0]), d2 = _mm_set1_epi8(d[2] ? d[2] : d[0]);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d0), _mm_cmpeq_epi8(v, d1)), _mm_cmpeq_epi8(v, d2));
    const int mask = _mm_movemask_epi8(v) | _mm_movemask_epi8(hit);
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const char c = *p;
    if (static_cast<unsigned char>(c) >= 0x80 || c == d[0] || (d[1] && c == d[1]) || (d[2] && c == d[2])) return p;
  }
  return end;
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether UTF-8 output holds what the scanner must write as a reference
// although UTF-8 has the character: a CR (a reader turns it into LF) or a
// text of blanks alone between two tags (a reader drops it). Blanks after a
// '>' up to a '<' are the latter, or look like it inside a CDATA section;
// so are blanks at the start up to a '<', as the scanner takes the start of
// a text for the end of markup.
bool NeedsReferencesInUtf8(std::string_view text) {
  if (text.find('\r') != std::string_view::npos) return true;
  size_t lead = 0;
  while (lead < text.size() && IsXmlBlank(text[lead])) ++lead;
  if (lead > 0 && lead < text.size() && text[lead] == '<') return true;
  for (size_t at = text.find('>'); at != std::string_view::npos; at = text.find('>', at + 1)) {
    size_t next = at + 1;
    while (next < text.size() && IsXmlBlank(text[next])) ++next;
    if (next > at + 1 && next < text.size() && text[next] == '<') return true;
  }
  return false;
}

}  // namespace

std::string EncodeXmlText(std::string_view utf8, const std::string& encoding) {
  std::string out;
  EncodeXmlText(utf8, encoding, out);
  return out;
}

void EncodeXmlText(std::string_view utf8, const std::string& encoding, std::string& out, bool append, bool references) {
  if (!append) out.clear();
  const std::string lower = Lower(encoding);
  const bool unicode = IsUtf8Name(lower);
  if (unicode && IsValidUtf8(utf8) && !NeedsReferencesInUtf8(utf8)) {
    out.append(utf8);
    return;
  }
  if (IsWideUnicode(lower)) {
    TIconv cd(encoding, "UTF-8");
    if (cd.Convert(utf8.data(), utf8.size(), out) != utf8.size()) throw EXmlCharsetError("text that is not UTF-8");
    return;
  }
  // The code caches are shared: start-up encodes on a thread of its own.
  static std::mutex cachesInUse;
  std::unique_lock<std::mutex> lock(cachesInUse, std::defer_lock);
  if (!unicode) lock.lock();
  TCodeCache* codes = unicode ? nullptr : &CodeCache(encoding);
  static const TStops stops;

  // Every markup delimiter is ASCII, so the context only changes at ASCII
  // bytes; the bytes between stops are copied as they are.
  TContext context = Text;
  char quote = 0;
  int depth = 0;
  out.reserve(out.size() + utf8.size() + 64);
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  auto at = [&](std::string_view s) { return static_cast<size_t>(end - p) >= s.size() && std::string_view(p, s.size()) == s; };
  // Where the text since the last markup starts in out: a text of blanks
  // alone, which a reader would drop, gets its first blank as a reference.
  size_t textFrom = out.size();
  auto take = [&](std::string_view s, TContext next) {
    out.append(s);
    p += s.size();
    context = next;
    if (next == Text) textFrom = out.size();
  };
  auto keepBlankText = [&] {
    if (!references || textFrom >= out.size()) return;
    for (size_t i = textFrom; i < out.size(); ++i)
      if (!IsXmlBlank(out[i])) return;
    const char blank = out[textFrom];
    out.replace(textFrom, 1, blank == ' ' ? "&#32;" : blank == '\t' ? "&#9;" : "&#10;");
  };

  // A character the encoding cannot hold, as a reference; a CDATA section is
  // closed around it.
  auto refer = [&](long cp) {
    if (!references) {
      throw EXmlCharsetError("a character that " + encoding + " cannot hold outside the elements");
    } else if (context == Text || context == Attribute) {
      AppendCharRef(out, cp);
    } else if (context == CData) {
      out.append("]]>");
      AppendCharRef(out, cp);
      out.append("<![CDATA[");
    } else {
      throw EXmlCharsetError("a character that " + encoding + " cannot hold inside markup");
    }
  };

  while (p < end) {
    const char* q = p;
    char delimiters[3];
    if (Delimiters(context, quote, delimiters)) {
      q = NextStop(p, end, delimiters);
    } else {
      const bool* stop = stops.Stop[context];
      while (q < end && !stop[static_cast<unsigned char>(*q)]) ++q;
    }
    out.append(p, static_cast<size_t>(q - p));
    p = q;
    if (p >= end) break;

    const unsigned char c = static_cast<unsigned char>(*p);
    // A reader turns a CR into LF: in text, values and CDATA it is written as
    // a reference so that it comes back as it was.
    if (c == '\r' && references && (context == Text || context == Attribute || context == CData)) {
      out.append(context == CData ? "]]>&#13;<![CDATA[" : "&#13;");
      ++p;
      continue;
    }
    if (c == '\r') {
      out.push_back('\r');
      ++p;
      continue;
    }
    if (c >= 0x80) {
      const auto* up = reinterpret_cast<const unsigned char*>(p);
      const auto* uend = reinterpret_cast<const unsigned char*>(end);
      size_t n = 0;
      long cp = DecodeUtf8(up, uend, n);
      if (cp < 0) {
        // A text holding what is not a character (from a reference beyond
        // Unicode in a hand-edited file) is written with U+FFFD in its
        // place; anywhere else the document cannot be written.
        if ((context != Text && context != Attribute && context != CData) || !references)
          throw EXmlCharsetError("markup that is not UTF-8");
        n = InvalidLength(up, uend);
        cp = 0xFFFD;
        static const char kReplacement[] = "\xEF\xBF\xBD";
        if (unicode) out.append(kReplacement, 3);
        else if (!codes->Append(0xFFFD, kReplacement, 3, out)) refer(cp);
        p += n;
        continue;
      }
      if (unicode) {
        out.append(p, n);
      } else if (!codes->Append(static_cast<uint32_t>(cp), p, n, out)) {
        refer(cp);
      }
      p += n;
      continue;
    }

    if (context == Text) keepBlankText();  // c is '<'
    switch (context) {
      case Text:
        if (at("<![CDATA[")) { take("<![CDATA[", CData); continue; }
        if (at("<!--")) { take("<!--", Comment); continue; }
        if (at("<?")) { take("<?", Instruction); continue; }
        if (at("<!")) { take("<!", Doctype); depth = 0; quote = 0; continue; }
        context = Tag;
        break;
      case Tag:
        if (c == '"' || c == '\'') { quote = static_cast<char>(c); context = Attribute; }
        else if (c == '>') { context = Text; textFrom = out.size() + 1; }
        break;
      case Attribute:
        if (c == static_cast<unsigned char>(quote)) context = Tag;
        break;
      case CData:
        if (at("]]>")) { take("]]>", Text); continue; }
        break;
      case Comment:
        if (at("-->")) { take("-->", Text); continue; }
        break;
      case Instruction:
        if (at("?>")) { take("?>", Text); continue; }
        break;
      case Doctype:
        if (quote) { if (c == static_cast<unsigned char>(quote)) quote = 0; }
        else if (c == '"' || c == '\'') quote = static_cast<char>(c);
        else if (c == '[') ++depth;
        else if (c == ']') --depth;
        else if (c == '>' && depth <= 0) { context = Text; textFrom = out.size() + 1; }
        break;
      default: break;
    }
    out.push_back(static_cast<char>(c));
    ++p;
  }
}
