// A clip reduced to its text, in each text target's own charset.
#include <gtest/gtest.h>

#include <map>

#include "clipboard/PlainText.h"

namespace {

// Format numbers as a clipboard service would give them (STRING is 31).
const std::map<QByteArray, uint32_t> kFormats = {
    {"UTF8_STRING", 300}, {"text/plain;charset=utf-8", 301}, {"text/plain", 302}, {"TEXT", 303},
    {"text/html", 304},   {"image/png", 305},                {"TEXT/PLAIN;CHARSET=UTF8", 306}};

// The lookup compares the exact bytes of the name, so the two spellings of the UTF-8 text type
// have numbers of their own, 301 and 306. A name that is not in the map gives 0, which the tests
// use as "no number".
uint32_t FormatOf(const QByteArray& name) {
  const auto it = kFormats.find(name);
  return it == kFormats.end() ? 0 : it->second;
}

TClipboardItem Item(const QByteArray& name, const QByteArray& data) {
  TClipboardItem item;
  // STRING is not in kFormats, so FormatOf would give 0 for it. As its name is left empty too, the
  // number 31 is all that tells this item from others.
  item.Format = name == "STRING" ? 31 : FormatOf(name);
  item.Name = name == "STRING" ? QByteArray() : name;  // predefined formats have no name
  item.Data = data;
  return item;
}

TClipboardSnapshot Snapshot(std::initializer_list<TClipboardItem> items) {
  TClipboardSnapshot s;
  // The items keep the order they are given in. Cases that list STRING ahead of a better target
  // rely on this to show that the choice does not follow the order.
  s.Items = items;
  return s;
}

TEST(PlainText, TheBestTextTargetGivesTheText) {
  const QByteArray korean = QStringLiteral("한글 text").toUtf8();
  const struct {
    const char* Name;
    TClipboardSnapshot Clip;
    // No value means the clip holds no text at all, which is a different result from an empty
    // string.
    std::optional<QString> Text;
  } cases[] = {
      {"UTF8_STRING", Snapshot({Item("UTF8_STRING", korean)}), QStringLiteral("한글 text")},
      {"UTF-8 before STRING whatever the order",
       Snapshot({Item("STRING", "caf\xe9"), Item("UTF8_STRING", "caf\xc3\xa9 ok")}), QStringLiteral("café ok")},
      {"STRING is Latin-1", Snapshot({Item("STRING", "caf\xe9")}), QStringLiteral("café")},
      {"text/plain;charset=utf-8 in another spelling", Snapshot({Item("TEXT/PLAIN;CHARSET=UTF8", korean)}),
       QStringLiteral("한글 text")},
      {"text/plain that is not UTF-8 is Latin-1", Snapshot({Item("text/plain", "na\xefve")}), QStringLiteral("naïve")},
      {"text/plain before STRING", Snapshot({Item("STRING", "old"), Item("text/plain", "new")}), QStringLiteral("new")},
      {"TEXT last", Snapshot({Item("TEXT", "t"), Item("STRING", "s")}), QStringLiteral("s")},
      {"a final zero of a C string goes", Snapshot({Item("UTF8_STRING", QByteArray("zero\0", 5))}), QStringLiteral("zero")},
      {"line ends stay", Snapshot({Item("UTF8_STRING", "a\r\nb\n")}), QStringLiteral("a\r\nb\n")},
      {"HTML alone is no text", Snapshot({Item("text/html", "<b>x</b>")}), std::nullopt},
      {"a picture is no text", Snapshot({Item("image/png", "\x89PNG")}), std::nullopt},
      {"nothing", Snapshot({}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SnapshotText(c.Clip), c.Text) << c.Name;
  // A target that could not be read is not a text.
  TClipboardSnapshot unread = Snapshot({Item("UTF8_STRING", "x"), Item("STRING", "y")});
  // The item stays in the list with its format and name, and only its data goes. UTF8_STRING would
  // otherwise win with "x", so getting "y" shows that the choice moves on to the next target.
  unread.Items[0].Data.reset();
  EXPECT_EQ(SnapshotText(unread), QStringLiteral("y"));
}

TEST(PlainText, TheSnapshotOffersOnlyTextTargetsEachInItsCharset) {
  // The text mixes é, which Latin-1 has, with 한, which it lacks. One source thus shows both
  // results in the STRING item: é becomes the single byte E9 and 한 becomes a question mark.
  const TClipboardSnapshot rich = Snapshot({Item("text/html", "<b>caf\xc3\xa9 한</b>"), Item("image/png", "\x89PNG"),
                                            Item("UTF8_STRING", QStringLiteral("café 한").toUtf8())});
  // FormatOf stands in for the service that numbers the names. It gives 0 for STRING, so the 31
  // expected below cannot come from this lookup.
  const TClipboardSnapshot plain = PlainTextSnapshot(rich, FormatOf);
  const QByteArray utf8 = QStringLiteral("café 한").toUtf8();
  const struct {
    uint32_t Format;
    QByteArray Name;
    QByteArray Data;
    // The 300 expected for TEXT is the number kFormats gives UTF8_STRING, so the type tells a
    // reader of TEXT that its bytes are UTF-8.
    uint32_t Type;
  } expected[] = {
      {300, "UTF8_STRING", utf8, 0},
      {301, "text/plain;charset=utf-8", utf8, 0},
      {302, "text/plain", utf8, 0},
      {31, "", "caf\xe9 ?", 0},  // Latin-1: the Korean letter has no place there
      {303, "TEXT", utf8, 300},  // the owner's choice of encoding, said by the type
  };
  // This must stop the test on a mismatch, because the loop below indexes expected by the
  // positions of plain.Items and a longer list would read past its end.
  ASSERT_EQ(plain.Items.size(), std::size(expected));
  for (size_t i = 0; i < plain.Items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(plain.Items[i].Format, expected[i].Format);
    EXPECT_EQ(plain.Items[i].Name, expected[i].Name);
    EXPECT_EQ(plain.Items[i].Data, expected[i].Data);
    EXPECT_EQ(plain.Items[i].Type, expected[i].Type);
  }
  EXPECT_TRUE(plain.Complete);
  for (const TClipboardItem& item : plain.Items) {
    EXPECT_NE(item.Name, "text/html");
    EXPECT_NE(item.Name, "image/png");
  }

  // A name the service has no number for is left out; no text, nothing offered.
  const auto noText = [](const QByteArray& name) { return name == "TEXT" ? 0u : FormatOf(name); };
  // The lookup now gives 0 for TEXT alone, so the five items above become four.
  EXPECT_EQ(PlainTextSnapshot(rich, noText).Items.size(), 4u);
  EXPECT_TRUE(PlainTextSnapshot(Snapshot({Item("image/png", "\x89PNG")}), FormatOf).Items.empty());
}

}  // namespace
