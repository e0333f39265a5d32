// Every character a clip can hold comes back from clipdata.xml exactly, and
// the file always loads again: written as bytes only where the reader turns
// them back into that very character, as a character reference otherwise.
#include <gtest/gtest.h>
#include <iconv.h>

#include <pugixml.hpp>
#include <string>

#include "store/PvClipListRec.h"
#include "store/XmlCharset.h"
#include "store/umgrXML.h"
#include "tests/support/RecordingPlatform.h"
#include "tests/unit/store/StoreTestUtil.h"

namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// What a clip holding c reads back as: XML keeps no control characters but
// tab and line breaks, no U+FFFE/U+FFFF; a CR, written as a reference, stays.
QString Expected(char32_t c) {
  if (IsSurrogate(c) || c == 0xFFFE || c == 0xFFFF || (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D)) return QString(QChar(0xFFFD));
  return QString::fromUcs4(&c, 1);
}

QString Char(char32_t c) {
  if (IsSurrogate(c)) return QString(QChar(static_cast<char16_t>(c)));  // a lone surrogate, as a QString may hold one
  return QString::fromUcs4(&c, 1);
}

// c alone and between the neighbours that could merge with it: ASCII, a
// Hangul syllable (two high bytes), C1 controls, itself, and markup.
const char16_t* const kNeighbours[][2] = {
    {u"A", u"z"}, {u"\uAC00", u"\uD7A3"}, {u"\u0085", u"A"}, {u"A", u"\u0080"}, {u"]]", u">"}, {u"<", u"&"}, {u"\u20A9", u"\u00A0"},
};

void AppendInContexts(char32_t c, QString& text, QString& expected) {
  text += Char(c);
  expected += Expected(c);
  for (const auto& pair : kNeighbours) {
    const QString before = QString::fromUtf16(pair[0]), after = QString::fromUtf16(pair[1]);
    text += before + Char(c) + after;
    expected += before + Expected(c) + after;
  }
  // Ends with a full stop, so that a lone high surrogate never meets the low one of the next group.
  text += Char(c) + Char(c) + QLatin1Char('.');
  expected += Expected(c) + Expected(c) + QLatin1Char('.');
}

class Charset : public TPlatformTest {
protected:
  // Writes one clip per text through the store, then reads them back with a
  // fresh manager from the file.
  std::vector<QString> SaveAndLoad(const std::vector<QString>& texts) {
    EXPECT_EQ(GetXMLManager()->LoadXML(), 0);
    std::vector<TPvClipListRec> entries(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      entries[i].FileName = DataFolder() + QStringLiteral("clip%1").arg(i);
      entries[i].Content = texts[i];
    }
    for (auto& e : entries) EXPECT_EQ(GetXMLManager()->WriteClip(e), 0);
    FreeXMLManager();
    std::vector<QString> read;
    if (GetXMLManager()->LoadXML() != 0) return read;
    for (size_t i = 0; i < texts.size(); ++i) {
      TPvClipListRec e;
      EXPECT_EQ(GetXMLManager()->ReadClip(e, static_cast<int>(i)), 0);
      read.push_back(e.Content);
    }
    return read;
  }
};

TEST_F(Charset, EveryBmpCharacterComesBackExactlyAloneAndBetweenOthers) {
  std::vector<QString> texts, expected;
  constexpr char32_t kBlock = 0x1000;
  for (char32_t first = 0; first < 0x10000; first += kBlock) {
    QString text, want;
    for (char32_t c = first; c < first + kBlock; ++c) AppendInContexts(c, text, want);
    texts.push_back(text);
    expected.push_back(want);
  }
  const std::vector<QString> read = SaveAndLoad(texts);
  ASSERT_EQ(read.size(), texts.size());
  for (size_t b = 0; b < read.size(); ++b) {
    if (read[b] == expected[b]) continue;
    // Name the first character that differs.
    qsizetype at = 0;
    while (at < read[b].size() && at < expected[b].size() && read[b][at] == expected[b][at]) ++at;
    ADD_FAILURE() << "block U+" << std::hex << b * kBlock << " differs at " << std::dec << at << ": read U+" << std::hex
                  << (at < read[b].size() ? read[b][at].unicode() : 0) << ", expected U+"
                  << (at < expected[b].size() ? expected[b][at].unicode() : 0);
  }
}

TEST_F(Charset, EverySupplementaryCharacterComesBackExactly) {
  std::vector<QString> texts, expected;
  QString text, want;
  for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
    const QString s = Char(c);
    text += s;
    text += QLatin1Char('a');
    want += s;
    want += QLatin1Char('a');
    if ((c & 0xFFFF) == 0xFFFF) {
      texts.push_back(text);
      expected.push_back(want);
      text.clear();
      want.clear();
    }
  }
  QString mixed, mixedWant;
  for (char32_t c : {U'\U0001F600', U'\U00020000', U'\U0010FFFF', U'\U00010000'}) AppendInContexts(c, mixed, mixedWant);
  texts.push_back(mixed);
  expected.push_back(mixedWant);
  const std::vector<QString> read = SaveAndLoad(texts);
  ASSERT_EQ(read.size(), texts.size());
  for (size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(read[i] == expected[i]) << "text " << i;
}

// The encoder alone, for every code point in every place a character may
// stand: text, attribute value, CDATA section.
TEST(XmlCharsetEncoding, EveryCharacterAloneDecodesBackInTextAttributesAndCData) {
  const std::string encoding = XmlWriteEncoding("euc-kr");
  int failures = 0;
  for (char32_t c = 0x80; c <= 0x10FFFF && failures < 10; ++c) {
    if (IsSurrogate(c)) continue;
    const QByteArray utf8 = Char(c).toUtf8();
    const std::string u(utf8.constData(), static_cast<size_t>(utf8.size()));
    const std::string doc = "<?xml version=\"1.0\" encoding=\"euc-kr\"?><a b=\"" + u + "\">" + u + "<![CDATA[" + u + "]]></a>";
    std::string bytes;
    EncodeXmlText(doc, encoding, bytes);
    const std::string back = DecodeXmlFile(bytes);
    pugi::xml_document parsed;
    const bool ok = parsed.load_buffer(back.data(), back.size(), pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node a = parsed.child("a");
    std::string text;  // a CDATA section is closed around a reference: join the pieces
    for (pugi::xml_node piece = a.first_child(); piece; piece = piece.next_sibling()) text += piece.value();
    if (!ok || text != u + u || a.attribute("b").value() != u) {
      ++failures;
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c);
    }
  }
}

}  // namespace

namespace {

// Hand-edited files: each either loads and then saves and loads again with
// the same texts, or does not load at all and stays as it is.
TEST_F(Charset, HandEditedDeclarationsAndMarkupEitherLoadAndSaveOrStayUntouched) {
  const QByteArray body = "<velmorant><clip><data FileName=\"\" Type=\"0\"><Content>";
  const QByteArray end = "</Content></data></clip></velmorant>";
  auto utf16 = [](const QString& text) {
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) bytes += QByteArray(1, char(c.unicode() & 0xFF)) + QByteArray(1, char(c.unicode() >> 8));
    return bytes;
  };
  const struct {
    const char* What;
    QByteArray File;
    bool Loads;
    QString Text;  // of the stored clip after a save and a load
  } cases[] = {
      {"reference beyond Unicode", "<?xml version=\"1.0\" encoding=\"euc-kr\"?>" + body + "a&#x110000;b" + end, true,
       QStringLiteral("a\uFFFDb")},
      {"reference beyond Unicode in an attribute",
       "<?xml version=\"1.0\" encoding=\"euc-kr\"?><velmorant><clip><data FileName=\"&#xFFFFFFFF;\" Type=\"0\"><Content>x" + end,
       true, QStringLiteral("x")},
      {"encoding inside another name", "<?xml version=\"1.0\" xencoding=\"euc-kr\" encoding=\"utf-8\"?>" + body + "\xEC\x95\x88\xEB\x85\x95" + end,
       true, QStringLiteral("안녕")},
      {"document type whose comment holds a quote",
       "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<!DOCTYPE velmorant [ <!-- it's --> ]>\r\n" + body + "\xBE\xC8" + end, true,
       QStringLiteral("안")},
      {"encoding the writer cannot keep", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body + "caf\xE9" + end, true,
       QStringLiteral("café")},
      {"comments holding a character EUC-KR lacks",
       "<?xml version=\"1.0\" encoding=\"euc-kr\"?><!-- \xC1\x64 -->" + QByteArray("<velmorant><!-- \xC1\x64 --><clip>") +
           "<data FileName=\"\" Type=\"0\"><Content>\xC1\x64" + end,
       true, QStringLiteral("햏")},
      // A document type pugixml reads although it is malformed: a character
      // EUC-KR lacks can only go with it, never be split out of what looks
      // like a CDATA section inside it.
      {"malformed document type with CDATA and a character EUC-KR lacks",
       "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<!DOCTYPE velmorant [ <!ENTITY e \"<![CDATA[\xC1\x64\"> ]] >\r\n" + body +
           "\xBE\xC8" + end,
       true, QStringLiteral("안")},
      {"document type closed early, then a character EUC-KR lacks",
       "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<!DOCTYPE velmorant ] > <![CDATA[\xC1\x64]]> >\r\n" + body + "\xBE\xC8" + end,
       true, QStringLiteral("안")},
      {"instruction holding a character EUC-KR lacks", "<?xml version=\"1.0\" encoding=\"euc-kr\"?><?pi <![CDATA[\xC1\x64?>" + body + "x" + end,
       true, QStringLiteral("x")},
      {"CDATA outside the clips holding a character EUC-KR lacks",
       "<?xml version=\"1.0\" encoding=\"euc-kr\"?><velmorant><![CDATA[\xC1\x64]]><clip><data FileName=\"\" Type=\"0\"><Content>x" + end,
       true, QStringLiteral("x")},
      // A save keeps what a reader drops or changes as references.
      {"text of blanks alone, from references", "<?xml version=\"1.0\" encoding=\"euc-kr\"?>" + body + "&#32;&#9;" + end, true,
       QStringLiteral(" \t")},
      {"CR from a reference", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body + "a&#13;b&#13;" + end, true,
       QStringLiteral("a\rb\r")},
      {"declaration after text, with a byte-order mark in it",
       "x<?xml \xEF\xBB\xBFversnon=\"0\" encoding=\"euc-kr\"?>\r\n" + body + "x" + end, true, QStringLiteral("x")},
      {"text of U+0000 alone beside the clips and in one",
       "<?xml version=\"1.0\" encoding=\"euc-kr\"?><velmorant><clip>&#00;<data FileName=\"\" Type=\"0\"><Content>&#0;" + end, true,
       QString()},
      {"UTF-16 with a byte-order mark",
       utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?><velmorant><clip><data FileName=\"\" Type=\"0\">"
                            "<Content>똠</Content></data></clip></velmorant>")),
       true, QStringLiteral("똠")},
      {"control character in the encoding name", "<?xml version=\"1.0\" encoding=\"euc-kr\x01\"?>" + body + "x" + end, false, {}},
      {"encoding named twice", "<?xml version=\"1.0\" encoding=\"utf-8\" encoding=\"euc-kr\"?>" + body + "x" + end, false, {}},
      {"declaration that does not end", "<?xml version=\"1.0\" encoding=\"euc-kr\"" + body + "x" + end, false, {}},
      {"element name EUC-KR lacks", "<?xml version=\"1.0\" encoding=\"euc-kr\"?><velmorant><clip><\xC1\x64/>" + QByteArray("</clip></velmorant>"),
       false, {}},
  };
  const QString xml = DataFolder() + QStringLiteral("clipdata.xml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteBytes(xml, c.File);
    FreeXMLManager();
    TVMXMLManager& store = *GetXMLManager();
    if (!c.Loads) {
      EXPECT_EQ(store.LoadXML(), -18);
      EXPECT_FALSE(store.CanStore());
      EXPECT_EQ(store.SaveXML(), -19);
      EXPECT_EQ(ReadBytes(xml), c.File);
      continue;
    }
    ASSERT_EQ(store.LoadXML(), 0);
    TPvClipListRec added;
    added.FileName = DataFolder() + QStringLiteral("added");
    added.Content = QStringLiteral("햏 새 클립 😀");
    ASSERT_EQ(store.WriteClip(added), 0);
    ASSERT_EQ(store.SaveXML(), 0);

    FreeXMLManager();
    ASSERT_EQ(GetXMLManager()->LoadXML(), 0);
    TPvClipListRec first, second;
    ASSERT_EQ(GetXMLManager()->ReadClip(first, 0), 0);
    ASSERT_EQ(GetXMLManager()->ReadClip(second, 1), 0);
    EXPECT_EQ(first.Content, c.Text);
    EXPECT_EQ(second.Content, added.Content);
    // And it saves again: no save ever fails after a load did not.
    EXPECT_EQ(GetXMLManager()->SaveXML(), 0);
  }
}

}  // namespace

namespace {
// A file read as CP949 decodes as iconv decodes the whole file at once, bytes
// that are not CP949 fail at the same offset: the reader hands only the runs
// between ASCII characters to iconv.
TEST(XmlCharsetDecoding, Cp949DecodesAsOneIconvCallWouldAlsoForBadBytes) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"euc-kr\"?>";
  iconv_t whole = iconv_open("UTF-8", "CP949");
  ASSERT_NE(whole, reinterpret_cast<iconv_t>(-1));
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  int failed = 0, decoded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = declaration;
    const int length = static_cast<int>(next() % 40);
    for (int i = 0; i < length; ++i) {
      switch (next() % 4) {
        case 0: bytes += static_cast<char>(0x20 + next() % 0x5F); break;               // ASCII
        case 1: bytes += "\xB0\xA1"; break;                                           // 가
        case 2: bytes += static_cast<char>(0x81 + next() % 0x7E); bytes += static_cast<char>(next() % 0x100); break;
        default: bytes += static_cast<char>(0x80 + next() % 0x80); break;              // a lone high byte
      }
    }
    std::string expected(bytes.size() * 3 + 16, '\0');
    char* in = bytes.data();
    size_t inLeft = bytes.size();
    char* out = expected.data();
    size_t outLeft = expected.size();
    iconv(whole, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(whole, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
    expected.resize(expected.size() - outLeft);
    if (ok) {
      ++decoded;
      EXPECT_EQ(DecodeXmlFile(bytes), expected) << round;
    } else {
      ++failed;
      const std::string offset = "at offset " + std::to_string(bytes.size() - inLeft);
      try {
        DecodeXmlFile(bytes);
        ADD_FAILURE() << round << ": decoded what iconv refuses";
      } catch (const EXmlCharsetError& e) {
        EXPECT_NE(std::string(e.what()).find(offset), std::string::npos) << round << ": " << e.what() << " vs " << offset;
      }
    }
  }
  iconv_close(whole);
  EXPECT_GT(decoded, 100);
  EXPECT_GT(failed, 100);
}
}  // namespace
