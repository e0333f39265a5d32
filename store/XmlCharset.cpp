#include "store/XmlCharset.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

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

// encoding="..." of an XML declaration at the start of bytes; empty without one.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return {};
  const size_t end = bytes.find("?>");
  const std::string_view decl = bytes.substr(0, end == std::string_view::npos ? std::min<size_t>(bytes.size(), 512) : end);
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  at += 8;
  while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n')) ++at;
  if (at >= decl.size() || decl[at] != '=') return {};
  ++at;
  while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n')) ++at;
  if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return {};
  const char quote = decl[at++];
  const size_t close = decl.find(quote, at);
  if (close == std::string_view::npos) return {};
  return std::string(decl.substr(at, close - at));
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
  return cp;
}

void AppendCharRef(std::string& out, long cp) {
  char buffer[16];
  const int len = std::snprintf(buffer, sizeof buffer, "&#x%lX;", cp);
  out.append(buffer, static_cast<size_t>(len));
}

}  // namespace

std::string DetectXmlEncoding(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "UTF-8";
  if (bytes.substr(0, 2) == "\xFF\xFE") return "UTF-16LE";
  if (bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16BE";
  const std::string declared = Lower(DeclaredEncoding(bytes));
  if (declared.empty() || IsUtf8Name(declared)) return "UTF-8";
  if (IsEucKrName(declared) || IsCp949Name(declared)) return "CP949";
  return DeclaredEncoding(bytes);
}

std::string DecodeXmlFile(std::string_view bytes) {
  const std::string encoding = DetectXmlEncoding(bytes);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") bytes.remove_prefix(2);
  TIconv cd("UTF-8", encoding);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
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

std::string EncodeXmlText(std::string_view utf8, const std::string& encoding) {
  const std::string lower = Lower(encoding);
  if (IsUtf8Name(lower)) return std::string(utf8);
  TIconv cd(encoding, "UTF-8");
  std::string out;
  if (IsWideUnicode(lower)) {
    if (cd.Convert(utf8.data(), utf8.size(), out) != utf8.size()) throw EXmlCharsetError("text that is not UTF-8");
    return out;
  }

  // Every markup delimiter is ASCII, so the context only changes at ASCII
  // bytes and a run of other bytes can be converted in one piece.
  enum TContext { Text, Tag, Attribute, CData, Comment, Instruction, Doctype };
  TContext context = Text;
  char quote = 0;
  int depth = 0;
  out.reserve(utf8.size() + 64);
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  auto at = [&](std::string_view s) { return static_cast<size_t>(end - p) >= s.size() && std::string_view(p, s.size()) == s; };
  auto take = [&](std::string_view s, TContext next) {
    out.append(s);
    p += s.size();
    context = next;
  };

  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      switch (context) {
        case Text:
          if (c == '<') {
            if (at("<![CDATA[")) { take("<![CDATA[", CData); continue; }
            if (at("<!--")) { take("<!--", Comment); continue; }
            if (at("<?")) { take("<?", Instruction); continue; }
            if (at("<!")) { take("<!", Doctype); depth = 0; quote = 0; continue; }
            context = Tag;
          }
          break;
        case Tag:
          if (c == '"' || c == '\'') { quote = static_cast<char>(c); context = Attribute; }
          else if (c == '>') context = Text;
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
          else if (c == '>' && depth <= 0) context = Text;
          break;
      }
      out.push_back(static_cast<char>(c));
      ++p;
      continue;
    }

    const char* q = p;
    while (q < end && static_cast<unsigned char>(*q) >= 0x80) ++q;
    while (p < q) {
      p += cd.Convert(p, static_cast<size_t>(q - p), out);
      if (p >= q) break;
      size_t n = 0;
      const long cp = DecodeUtf8(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(q), n);
      if (cp < 0) throw EXmlCharsetError("text that is not UTF-8");
      if (context == Text || context == Attribute) {
        AppendCharRef(out, cp);
      } else if (context == CData) {
        out.append("]]>");
        AppendCharRef(out, cp);
        out.append("<![CDATA[");
      } else {
        throw EXmlCharsetError("a character that " + encoding + " cannot hold inside markup");
      }
      p += n;
    }
  }
  return out;
}
