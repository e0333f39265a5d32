// How a content file keeps its items: identical data once, large data
// compressed, lossless copies of the PNG made again from it; and damaged
// forms refused.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "clipboard/ContentFile.h"
#include "clipboard/PayloadCodec.h"
#include "clipboard/PayloadPlan.h"
#include "clipboard/PictureEncodings.h"
#include "clipboard/Thumbnail.h"

namespace {
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// A picture with flat areas, a gradient and noise, as screenshots have.
QImage Picture(int w, int h, bool alpha = false, uint32_t seed = 1) {
  // Both formats store 32 bits a pixel, which is what lets the rows be written as QRgb. In RGB32
  // the alpha is not used, so that picture is opaque.
  QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  uint32_t state = seed;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      state = state * 1103515245u + 12345u;
      // The top six bits give noise from 0 to 63, so blue reaches at most 191 and never wraps. It
      // covers just the lower right quarter: another seed changes pixels there and nowhere else.
      const int noise = x > w / 2 && y > h / 2 ? int(state >> 26) : 0;
      row[x] = qRgba(x * 255 / w, y * 255 / h, 128 + noise, alpha ? (x + y) % 256 : 255);
    }
  }
  return image;
}

QByteArray Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // If Qt has no writer for the format, the check fails and names it, and the test goes on with
  // whatever bytes there are.
  EXPECT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
  return bytes;
}

QByteArray Noise(qsizetype size, uint32_t seed = 7) {
  QByteArray bytes(size, Qt::Uninitialized);
  // The top byte is taken because the low bits of such a generator repeat after a few steps and
  // would compress. The fixed seed gives the same bytes on every run.
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  return bytes;
}

QByteArray Text(qsizetype size) {
  QByteArray text;
  for (int i = 0; text.size() < size; ++i) text += "line " + QByteArray::number(i) + " of a long copied text\n";
  // The loop stops after a whole line and may overshoot, so the text is cut to the exact size and
  // can end in the middle of a line.
  return text.left(size);
}

QByteArray Written(const TStoredPayload& payload) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TContentWriter(buffer).WritePayload(payload);
  return buffer.data();
}

TStoredPayload ReadBack(const QByteArray& bytes, bool kinds) {
  // QBuffer wants a pointer to a byte array it could change, hence the copy of the const argument.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TContentReader reader(buffer);
  TStoredPayload p = reader.ReadPayload(kinds);
  // Bytes left over would mean the reader took a shorter form than the writer wrote, and in a real
  // list the next item would then be read from the wrong place.
  EXPECT_EQ(reader.Left(), 0);
  return p;
}
}  // namespace

TEST(Payloads, EveryFormIsWrittenByteForByteAndReadsBack) {
  auto payload = [](TPayloadKind kind, QByteArray bytes, int32_t size, int32_t item, QByteArray encoding) {
    TStoredPayload p;
    p.Kind = kind;
    p.Bytes = bytes;
    p.Size = size;
    p.Item = item;
    p.Encoding = encoding;
    return p;
  };
  // Integers carry a tag for their width and have the low byte first: 2 is 02 02, 300 (0x012c) is
  // 03 2c 01, and 70000 (0x11170) is 04 70 11 01 00. The forms start with 20, 21 or 22, while
  // plain bytes start directly with their size. These bytes are the file format, so a change here
  // means stored files no longer read.
  const struct {
    TStoredPayload Payload;
    QByteArray Bytes;
  } cases[] = {
      {payload(TPayloadKind::Bytes, "ABC", 0, -1, {}), Hex("0203") + "ABC"},
      {payload(TPayloadKind::SameAs, {}, 0, 2, {}), Hex("200202")},
      {payload(TPayloadKind::SameAs, {}, 0, 300, {}), Hex("20032c01")},
      {payload(TPayloadKind::Zstd, "frame", 70000, -1, {}), Hex("210470110100") + Hex("0205") + "frame"},
      {payload(TPayloadKind::PictureAs, {}, 0, 0, "bmp"), Hex("2202000603") + "bmp"},
      {payload(TPayloadKind::PictureAs, {}, 0, 1, "tiff"), Hex("2202010604") + "tiff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written(c.Payload).toHex(), c.Bytes.toHex());
    EXPECT_EQ(ReadBack(c.Bytes, true), c.Payload) << c.Bytes.toHex().constData();
  }
  // A plain list knows sizes only: any other tag there is damage.
  for (const char* other : {"200202", "2202000603626d70", "210470110100020566"}) {
    QByteArray bytes = Hex(other);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The first of these, 200202, is the same copy of item 2 that reads well above; what refuses
    // it is the false passed for kinds.
    EXPECT_THROW(TContentReader(buffer).ReadPayload(false), TContentError) << other;
  }
  // 0x23 follows the last tag in use, 0x22, and has to be refused even where all the forms are
  // allowed.
  QByteArray unknown = Hex("2300");
  QBuffer buffer(&unknown);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_THROW(TContentReader(buffer).ReadPayload(true), TContentError);
}

TEST(Payloads, CompressionIsKeptOnlyWhereItPaysAndComesBackWhole) {
  const QByteArray text = Text(300 * 1024);
  const QByteArray png = Encode(Picture(800, 600), "png");
  // Being compressible is not enough: 60 KiB of text stays as it is because it is short. In the
  // last row the whole is 464 KiB and an eighth of it 58 KiB, so the 64 KiB head would have to
  // shrink to 6 KiB before the frame paid.
  const struct {
    const char* What;
    QByteArray Data;
    bool Compressed;
  } cases[] = {
      {"a large text", text, true},
      {"an uncompressed BMP", Encode(Picture(400, 300), "bmp"), true},
      {"a short text", Text(60 * 1024), false},
      {"noise", Noise(300 * 1024), false},
      {"a PNG", png, false},
      {"noise with a compressible head", Text(64 * 1024) + Noise(400 * 1024), false},
  };
  for (const auto& c : cases) {
    const auto frame = CompressPayload(c.Data);
    EXPECT_EQ(frame.has_value(), c.Compressed) << c.What;
    // No frame means that the data is stored as it is, which leaves nothing to unpack.
    if (!frame) continue;
    // A frame has to save at least an eighth: for 300 KiB, 307200 bytes, it may take 268800 at
    // most.
    EXPECT_LE(frame->size(), c.Data.size() - c.Data.size() / 8) << c.What;
    EXPECT_EQ(DecompressPayload(*frame, c.Data.size()), c.Data) << c.What;
  }
}

TEST(Payloads, DamagedFramesAreRefused) {
  const QByteArray text = Text(200 * 1024);
  const QByteArray frame = *CompressPayload(text);
  QByteArray flipped = frame;
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
  QByteArray lastByte = frame;
  lastByte[lastByte.size() - 1] = char(lastByte[lastByte.size() - 1] ^ 0x01);  // the checksum
  // The expected size is part of the check: an intact frame is refused when the size given is one
  // byte less than what it unpacks to. Bytes after the frame count as damage too.
  const struct {
    const char* What;
    QByteArray Frame;
    qint64 Size;
  } cases[] = {
      {"a flipped byte", flipped, text.size()},
      {"a wrong checksum", lastByte, text.size()},
      {"cut short", frame.left(frame.size() - 10), text.size()},
      {"followed by more", frame + "x", text.size()},
      {"another size", frame, text.size() - 1},
      {"a size of 0", frame, 0},
      {"no frame at all", Text(1000), 1000},
      {"empty", QByteArray(), 10},
  };
  // DecompressPayload reports damage by an empty result and does not throw; ResolvePayloads is
  // what turns it into a TContentError.
  for (const auto& c : cases) EXPECT_FALSE(DecompressPayload(c.Frame, c.Size).has_value()) << c.What;
}

// GTK offers one picture as PNG, JPEG, several BMP names and TIFF, each made
// by its own encoder; BMP names of the same bytes are kept once, the lossless
// copies are the PNG again, anything else keeps its bytes.
TEST(Payloads, PlanKeepsOneCopyAndDerivesOnlyLosslessCopiesOfThePng) {
  const QImage opaque = Picture(320, 200);
  const QImage translucent = Picture(320, 200, true);
  const QByteArray png = Encode(opaque, "png");
  const QByteArray bmp = EncodeBmp32(opaque, opaque.width(), opaque.height());  // not Qt's own BMP writer
  const QByteArray qtBmp = Encode(opaque, "bmp");
  // Seed 99 changes the noise in one quarter of the picture, so the size and most pixels agree
  // with the PNG and the plan has to compare them all.
  const QByteArray otherBmp = Encode(Picture(320, 200, false, 99), "bmp");
  const QByteArray jpeg = Encode(opaque, "jpeg");
  const QByteArray tiff = Encode(opaque, "tiff");
  using K = TPayloadKind;
  // In the first row items 3 and 4 have the bytes of item 2, so they refer to 2, although 2 itself
  // is made from the PNG at 0. Two BMPs with different bytes but equal pixels each refer to the
  // PNG instead. A picture may refer to a later item, as in the row with the BMP first. BMPs that
  // keep their bytes are large enough to end up as Zstd.
  const struct {
    const char* What;
    std::vector<TPlanItem> Items;
    std::vector<K> Kinds;
    std::vector<int32_t> Refs;  // -1: none
  } cases[] = {
      {"GTK's offer",
       {{"image/png", png}, {"image/jpeg", jpeg}, {"image/bmp", bmp}, {"image/x-bmp", bmp}, {"image/x-MS-bmp", bmp},
        {"image/tiff", tiff}},
       {K::Bytes, K::Bytes, K::PictureAs, K::SameAs, K::SameAs, K::PictureAs},
       {-1, -1, 0, 2, 2, 0}},
      {"two encoders' BMPs of the same pixels", {{"image/png", png}, {"image/bmp", bmp}, {"image/x-bmp", qtBmp}},
       {K::Bytes, K::PictureAs, K::PictureAs}, {-1, 0, 0}},
      {"a BMP of other pixels keeps its bytes", {{"image/png", png}, {"image/bmp", otherBmp}}, {K::Bytes, K::Zstd}, {-1, -1}},
      {"a damaged BMP keeps its bytes", {{"image/png", png}, {"image/bmp", bmp.left(bmp.size() / 2)}},
       {K::Bytes, K::Zstd}, {-1, -1}},
      {"a cut-short TIFF keeps its bytes", {{"image/png", png}, {"image/tiff", tiff.left(tiff.size() * 2 / 3)}},
       {K::Bytes, K::Zstd}, {-1, -1}},
      {"an ICO keeps its bytes", {{"image/png", png}, {"image/x-icon", Encode(opaque.scaled(64, 40), "ico")}},
       {K::Bytes, K::Bytes}, {-1, -1}},
      {"a BMP without a PNG keeps its bytes", {{"image/bmp", bmp}}, {K::Zstd}, {-1}},
      {"a BMP before its PNG", {{"image/bmp", bmp}, {"image/png", png}}, {K::PictureAs, K::Bytes}, {1, -1}},
      {"BMP bytes under a name that is no picture", {{"image/png", png}, {"application/octet-stream", bmp}},
       {K::Bytes, K::Zstd}, {-1, -1}},
      {"a BMP that drops the PNG's alpha", {{"image/png", Encode(translucent, "png")}, {"image/bmp", qtBmp}},
       {K::Bytes, K::Zstd}, {-1, -1}},
      {"a translucent picture is never made again",
       {{"image/png", Encode(translucent, "png")}, {"image/tiff", Encode(translucent, "tiff")}}, {K::Bytes, K::Bytes}, {-1, -1}},
      {"a PNG that does not decode", {{"image/png", png.left(100)}, {"image/bmp", bmp}}, {K::Bytes, K::Zstd}, {-1, -1}},
      {"identical texts", {{"UTF8_STRING", "same"}, {"text/plain", "same"}, {"STRING", "other"}},
       {K::Bytes, K::SameAs, K::Bytes}, {-1, 0, -1}},
  };
  for (const auto& c : cases) {
    const std::vector<TStoredPayload> plan = PlanPayloads(c.Items);
    ASSERT_EQ(plan.size(), c.Items.size()) << c.What;
    // Every plan is resolved again, so a plan that ResolvePayloads would refuse fails here even if
    // its kinds look right.
    const auto data = ResolvePayloads(plan);
    for (size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(plan[i].Kind, c.Kinds[i]) << c.What << ", item " << i;
      // Item has a meaning in these two forms only, so the -1 in the table is not compared for the
      // others.
      if (plan[i].Kind == K::SameAs || plan[i].Kind == K::PictureAs) {
        EXPECT_EQ(plan[i].Item, c.Refs[i]) << c.What << ", item " << i;
      }
      ASSERT_TRUE(data[i].has_value()) << c.What << ", item " << i;
      // What comes back: the bytes, or for a picture made again, the pixels.
      const TStoredPayload& stored = plan[i].Kind == K::SameAs ? plan[size_t(plan[i].Item)] : plan[i];
      // The encoder used on restore need not be the one that made the original, so equal pixels
      // are all that can be asked for.
      if (stored.Kind == K::PictureAs)
        EXPECT_TRUE(SamePixels(DecodePixels(*data[i], stored.Encoding.constData()),
                               DecodePixels(c.Items[i].Data, stored.Encoding.constData())))
            << c.What << ", item " << i;
      else
        EXPECT_TRUE(*data[i] == c.Items[i].Data) << c.What << ", item " << i;
    }
  }
}

TEST(Payloads, DamagedReferencesAreRefused) {
  const QByteArray png = Encode(Picture(64, 48), "png");
  // Kind is left at its default, which is plain bytes.
  auto bytes = [](const QByteArray& data) {
    TStoredPayload p;
    p.Bytes = data;
    return p;
  };
  auto ref = [](TPayloadKind kind, int32_t item, QByteArray encoding = {}) {
    TStoredPayload p;
    p.Kind = kind;
    p.Item = item;
    p.Encoding = encoding;
    return p;
  };
  TStoredPayload badFrame;
  badFrame.Kind = TPayloadKind::Zstd;
  badFrame.Size = 100;
  badFrame.Bytes = "not a frame";
  using K = TPayloadKind;
  // A copy must refer to an earlier item, which rules out loops. A picture must refer to an item
  // that holds a PNG itself, not to a copy of one, and its encoding must be one that can be made
  // again: "jpeg" and "ico" are refused. One bad item refuses the whole list, even when the others
  // are intact.
  const struct {
    const char* What;
    std::vector<TStoredPayload> Payloads;
  } cases[] = {
      {"a copy of a later item", {ref(K::SameAs, 1), bytes("x")}},
      {"a copy of itself", {bytes("x"), ref(K::SameAs, 1)}},
      {"a copy of no item", {bytes("x"), ref(K::SameAs, -1)}},
      {"a picture of no item", {bytes(png), ref(K::PictureAs, 5, "bmp")}},
      {"a picture of itself", {ref(K::PictureAs, 0, "bmp")}},
      {"a picture of a copy", {bytes(png), ref(K::SameAs, 0), ref(K::PictureAs, 1, "bmp")}},
      {"a picture in an unknown encoding", {bytes(png), ref(K::PictureAs, 0, "jpeg")}},
      {"a picture as ICO", {bytes(png), ref(K::PictureAs, 0, "ico")}},
      {"a picture of what is no PNG", {bytes("not a png"), ref(K::PictureAs, 0, "bmp")}},
      {"a damaged frame", {bytes("x"), badFrame}},
  };
  for (const auto& c : cases) EXPECT_THROW(ResolvePayloads(c.Payloads), TContentError) << c.What;
}

// On restore a picture is made only when a program asks for it, once for
// every name it goes by.
TEST(Payloads, PicturesAreMadeWhenFirstAskedForAndOnceForEveryName) {
  const QImage opaque = Picture(200, 120);
  const std::vector<TPlanItem> items = {{"image/png", Encode(opaque, "png")},
                                        {"image/bmp", EncodeBmp32(opaque, opaque.width(), opaque.height())},
                                        {"image/x-bmp", EncodeBmp32(opaque, opaque.width(), opaque.height())},
                                        {"image/tiff", Encode(opaque, "tiff")}};
  // The plan turns these into a PNG, a BMP made from it, a copy of that BMP, and a TIFF made from
  // the PNG.
  const std::vector<TResolvedItem> resolved = ResolveItems(PlanPayloads(items));
  ASSERT_EQ(resolved.size(), 4u);
  EXPECT_TRUE(resolved[0].Data == items[0].Data);
  EXPECT_FALSE(resolved[0].Picture);
  for (size_t i : {1u, 2u, 3u}) {
    // No data yet means that nothing has been encoded at this point; the item has a Picture to
    // make it from on demand.
    EXPECT_FALSE(resolved[i].Data.has_value()) << i;
    ASSERT_TRUE(resolved[i].Picture) << i;
  }
  // Both BMP names share one Picture object, which is how the second request finds the result of
  // the first. The TIFF has its own, since one object makes one encoding.
  EXPECT_EQ(resolved[1].Picture, resolved[2].Picture);
  EXPECT_NE(resolved[1].Picture, resolved[3].Picture);
  const QByteArray bmp = resolved[1].Picture->Make();
  EXPECT_TRUE(SamePixels(DecodePixels(bmp, "bmp"), opaque));
  // Comparing addresses and not contents proves that the result was kept; a second encoding would
  // give equal bytes in another block.
  EXPECT_EQ(resolved[2].Picture->Make().constData(), bmp.constData());  // the same block, not made twice
  EXPECT_TRUE(SamePixels(DecodePixels(resolved[3].Picture->Make(), "tiff"), opaque));

  // A PNG that names its size but does not decode makes nothing: its
  // targets are refused when asked for.
  QByteArray broken = items[0].Data;
  // The first half still has the PNG's header, which is enough for ResolveItems to accept it.
  // Bytes that are no PNG at all are refused earlier, with a TContentError.
  broken.truncate(broken.size() / 2);
  TStoredPayload png, copy;
  png.Bytes = broken;
  copy.Kind = TPayloadKind::PictureAs;
  copy.Item = 0;
  copy.Encoding = "bmp";
  const auto cut = ResolveItems({png, copy});
  ASSERT_TRUE(cut[1].Picture);
  // Failure shows as empty bytes and not as an exception, because by now the list has been
  // accepted and just this target can be refused.
  EXPECT_TRUE(cut[1].Picture->Make().isEmpty());
}
