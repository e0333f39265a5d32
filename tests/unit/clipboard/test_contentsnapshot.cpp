// A content file from another machine read back as the clipboard it saved:
// named formats get this system's numbers, nothing damaged gets through.
#include <gtest/gtest.h>

#include <QBuffer>
#include <map>

#include "clipboard/ContentFile.h"
#include "clipboard/ContentSnapshot.h"
#include "clipboard/PayloadCodec.h"

namespace {

struct TItem {
  int32_t Format;
  QByteArray Name, Data;
};

QByteArray ContentFile(const std::vector<TItem>& items, const std::vector<TReplyType>& types = {}) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  TContentWriter w(buffer);
  w.WriteByte(kContentListStart);
  auto item = [&](int32_t format, const QByteArray& name, const QByteArray& data) {
    w.WriteInteger(format);
    w.WriteString(name);
    w.WriteInteger(static_cast<int32_t>(data.size()));
    w.WriteBytes(data.constData(), data.size());
  };
  for (const TItem& i : items) item(i.Format, i.Name, i.Data);
  if (!types.empty()) item(0, {}, EncodeReplyTypes(types));
  w.WriteByte(kContentListEnd);
  return out;
}

// This system numbers names from 500 on, in the order it first sees them.
struct TRegistry {
  std::map<QByteArray, uint32_t> Numbers;
  uint32_t operator()(const QByteArray& name) {
    auto [it, fresh] = Numbers.try_emplace(name, 500 + static_cast<uint32_t>(Numbers.size()));
    return it->second;
  }
};

TEST(ContentSnapshot, NamedFormatsAreNumberedHereAndBytesKept) {
  const QByteArray png("\x89PNG\r\n\x1a\n\x00\x01", 10);
  const QByteArray file = ContentFile({{31, {}, "plain"}, {0xC123, "UTF8_STRING", "ünï"}, {0xC200, "image/png", png},
                                       {300, {}, "a number of the other system"}},
                                      {{31, {}, 8}, {0, "UTF8_STRING", 8}, {0, "image/png", 8}, {0, "INCR", 32}});
  TRegistry registry;
  const std::optional<TClipboardSnapshot> s = ReadContentSnapshot(file, std::ref(registry));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Items.size(), 3u);
  EXPECT_EQ(s->Items[0].Format, 31u);
  EXPECT_EQ(s->Items[0].Data, QByteArray("plain"));
  EXPECT_EQ(s->Items[0].Type, 31u);
  EXPECT_EQ(s->Items[1].Format, registry.Numbers.at("UTF8_STRING"));
  EXPECT_EQ(s->Items[1].Name, QByteArray("UTF8_STRING"));
  EXPECT_EQ(s->Items[1].Data, QByteArray("ünï"));
  EXPECT_EQ(s->Items[1].Type, registry.Numbers.at("UTF8_STRING"));
  EXPECT_EQ(s->Items[2].Format, registry.Numbers.at("image/png"));
  EXPECT_EQ(s->Items[2].Data, png);
  // A table of reply types that does not fit the items is not used.
  const std::optional<TClipboardSnapshot> t = ReadContentSnapshot(ContentFile({{31, {}, "x"}}, {{31, {}, 8}, {31, {}, 8}}), std::ref(registry));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Items[0].Type, 0u);
  EXPECT_TRUE(ReadContentSnapshot(QByteArray("\x01\x00", 2), std::ref(registry)));
}

TEST(ContentSnapshot, DamagedFilesGiveNothing) {
  const QByteArray good = ContentFile({{31, {}, "plain"}, {0xC123, "UTF8_STRING", "text"}});
  std::vector<TItem> many;
  for (int i = 0; i < kMaxSnapshotItems + 1; ++i) many.push_back({0xC000 + i, "n" + QByteArray::number(i), "x"});
  QByteArray sizeTooBig = good;
  sizeTooBig[5] = 0x7f;  // the first item's size (tag 0x02, one byte)
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"empty", {}},
      {"not a content file", QByteArray("\x03\x00", 2)},
      {"cut short", good.left(good.size() - 3)},
      {"no end", good.left(good.size() - 1)},
      {"bytes after the end", good + "x"},
      {"a size past the end", sizeTooBig},
      {"an unknown tag", QByteArray("\x01\x09\x01\x00", 4)},
      {"a negative size", QByteArray("\x01\x02\x1f\x06\x00\x02\xff\x00", 8)},
      {"too many formats", ContentFile(many)},
  };
  int calls = 0;
  for (const auto& [name, bytes] : cases) {
    QString problem;
    EXPECT_FALSE(ReadContentSnapshot(bytes, [&](const QByteArray&) { return ++calls, 600u; }, &problem)) << name;
    EXPECT_FALSE(problem.isEmpty()) << name;
  }
  EXPECT_EQ(calls, 0) << "no format is registered for a file that does not read";
}

}  // namespace

namespace {

// The newer layout: a large text kept compressed, a second target the same
// bytes as the first. Both come back whole; a compressed item that claims
// more than the limit is refused before anything is unpacked.
TEST(ContentSnapshot, CompressedAndSharedItemsComeBackWhole) {
  QByteArray text;
  for (int i = 0; i < 20000; ++i) text += "line " + QByteArray::number(i) + "\n";
  const std::optional<QByteArray> frame = CompressPayload(text);
  ASSERT_TRUE(frame);
  auto file = [](const TStoredPayload& first) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    TContentWriter w(buffer);
    w.WriteByte(kContentListStartKinds);
    w.WriteInteger(0xC000);
    w.WriteString("UTF8_STRING");
    w.WritePayload(first);
    TStoredPayload same;
    same.Kind = TPayloadKind::SameAs;
    same.Item = 0;
    w.WriteInteger(0xC001);
    w.WriteString("text/plain;charset=utf-8");
    w.WritePayload(same);
    w.WriteByte(kContentListEnd);
    return out;
  };
  TStoredPayload zstd;
  zstd.Kind = TPayloadKind::Zstd;
  zstd.Bytes = *frame;
  zstd.Size = static_cast<int32_t>(text.size());
  TRegistry registry;
  const std::optional<TClipboardSnapshot> s = ReadContentSnapshot(file(zstd), std::ref(registry));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Items.size(), 2u);
  EXPECT_EQ(s->Items[0].Data, text);
  EXPECT_EQ(s->Items[1].Data, text);
  EXPECT_EQ(s->Items[1].Format, registry.Numbers.at("text/plain;charset=utf-8"));

  zstd.Size = INT32_MAX;  // a few kilobytes that say they hold 2 GB
  QString problem;
  EXPECT_FALSE(ReadContentSnapshot(file(zstd), std::ref(registry), &problem));
  EXPECT_FALSE(problem.isEmpty());
}

}  // namespace
