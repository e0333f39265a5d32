// Every reader of a content file (restore, text-only paste, tooltip text and
// picture, the picture a lost thumbnail is made from) over the files the
// capture writes: the first layout, copies, compressed items, pictures kept
// as their PNG, and damage.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include "clipboard/ContentPicture.h"
#include "clipboard/ContentPreview.h"
#include "clipboard/PayloadPlan.h"
#include "clipboard/PictureEncodings.h"
#include "clipboard/PlainText.h"
#include "clipboard/Thumbnail.h"
#include "tests/support/ClipboardRead.h"
#include "tests/unit/clipboard/ClipboardFixture.h"

namespace {

// Red grows to the right, green downwards, and blue mixes both, so shifted rows or swapped
// channels change the pixels. At width 120, x = 60 gives red 60 * 255 / 120 = 127.
QImage Pixels(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 0xFF));
  return image;
}

QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return bytes;
}

// Whole lines are added until the text reaches 200 KiB (204800 bytes). The lines differ only in
// their number, so the text compresses well without being one repeated block.
QByteArray LongText() {
  QByteArray text;
  for (int i = 0; text.size() < 200 * 1024; ++i) text += "line " + QByteArray::number(i) + " of a long copied text\n";
  return text;
}

class ContentReaders : public TClipboardTest {
protected:
  struct TFormat {
    QByteArray Name, Data;
  };
  // Goes through the real SaveClipboard, so the readers get what a capture writes. The item order
  // in the file follows the order of formats, which the tests below index by. The check is an
  // EXPECT because an ASSERT cannot be used in a function that returns a value.
  QString Save(const QString& name, const std::vector<TFormat>& formats) {
    Clip->Clear();
    for (const TFormat& f : formats) Clip->OfferTyped(f.Name, f.Data, f.Name, 8);
    const QString path = Path(name);
    EXPECT_EQ(GetClipboardManager()->SaveClipboard(path, ReadClipboardNow()), 0);
    return path;
  }
  // The picture FindContentPicture points at, read from where it says.
  std::optional<std::pair<TContentPicture, QByteArray>> Found(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto picture = FindContentPicture(file);
    if (!picture) return std::nullopt;
    // A picture comes in one of two forms: with its bytes already in Data, or as an offset and
    // size into the file, to be cut out here.
    const QByteArray bytes = picture->Data ? *picture->Data : ReadAll(path).mid(picture->Offset, picture->Size);
    return std::make_pair(*picture, bytes);
  }
  // What a text-only paste puts on the clipboard as UTF8_STRING; nothing
  // when it refuses (and the clipboard then keeps what it had).
  std::optional<QByteArray> PastedText(const QString& path) {
    // The text offered first is a marker: if a refused paste had cleared or changed the clipboard,
    // it would be gone.
    Clip->Clear();
    Clip->Offer("UTF8_STRING", "what was there");
    if (!OfferPlainText(path, *Clip)) {
      EXPECT_EQ(Clip->Data("UTF8_STRING"), QByteArray("what was there"));
      return std::nullopt;
    }
    return Clip->Data("UTF8_STRING");
  }
};

TEST_F(ContentReaders, EveryReaderReadsEveryKindOfFile) {
  const QImage image = Pixels(120, 80);
  const QByteArray png = Png(image);
  const QByteArray bmp = EncodeBmp32(image, image.width(), image.height());
  // A BMP alone: stored compressed, found only by reading it.
  const QImage flat = [] {
    QImage i(400, 300, QImage::Format_RGB32);
    i.fill(qRgb(10, 120, 200));
    return i;
  }();
  const QByteArray flatBmp = EncodeBmp32(flat, flat.width(), flat.height());
  const QByteArray text = LongText();
  // One row is one file with the answer expected of each reader. PictureShows points at the local
  // images above, which outlive the table.
  struct Case {
    const char* What;
    std::vector<TFormat> Formats;
    uint8_t Start;
    std::optional<QString> Tooltip;  // the first 100 characters
    QSize TooltipPicture;            // invalid: none
    std::optional<QByteArray> Pasted;
    const char* Picture;  // the format found for a thumbnail, or nullptr
    bool PictureInPlace;  // found with its place in the file, no data read
    const QImage* PictureShows;
  } cases[] = {
      {"first layout: text and picture, each as it is",
       {{"UTF8_STRING", "plain words"}, {"image/png", png}}, kContentListStart,
       QString("plain words"), image.size(), QByteArray("plain words"), "image/png", true, &image},
      {"a text offered three ways, kept once",
       {{"TEXT", "same words"}, {"UTF8_STRING", "same words"}, {"text/plain", "same words"}}, kContentListStartKinds,
       QString("same words"), QSize(0, 0), QByteArray("same words"), nullptr, false, nullptr},
      {"a long text, compressed",
       {{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}}, kContentListStartKinds,
       QString::fromUtf8(text.left(100)), QSize(0, 0), text, nullptr, false, nullptr},
      {"a GTK picture: PNG, and BMPs made from it",
       {{"image/png", png}, {"image/bmp", bmp}, {"image/x-bmp", bmp}}, kContentListStartKinds,
       std::nullopt, image.size(), std::nullopt, "image/png", true, &image},
      {"the PNG as a copy of another target",
       {{"PNG", png}, {"image/png", png}}, kContentListStartKinds,
       std::nullopt, image.size(), std::nullopt, "image/png", true, &image},
      {"a BMP alone, compressed",
       {{"image/bmp", flatBmp}}, kContentListStartKinds,
       std::nullopt, QSize(400, 300), std::nullopt, "image/bmp", false, &flat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Each row saves over the same file, so a reader that held on to an earlier row's content
    // would give the wrong answer here.
    const QString path = Save(QStringLiteral("clip"), c.Formats);
    // The first byte tells the layout. Without this check a row meant for compressed or shared
    // items could pass on a file that stores each item as it is.
    ASSERT_EQ(ReadAll(path)[0], char(c.Start));
    EXPECT_EQ(ReadContentText(path, 100), c.Tooltip);
    // A null QImage measures 0 by 0, so a row without a picture expects QSize(0, 0).
    EXPECT_EQ(ReadContentImage(path, 400).size(), c.TooltipPicture);
    EXPECT_EQ(PastedText(path), c.Pasted);
    const auto found = Found(path);
    // Checked both ways: a row with no picture format must find none. Stopping here also keeps the
    // lines below from reading an empty result.
    ASSERT_EQ(found.has_value(), c.Picture != nullptr);
    if (!found) continue;
    EXPECT_EQ(found->first.Name, QByteArray(c.Picture));
    EXPECT_EQ(!found->first.Data.has_value(), c.PictureInPlace);
    // Compares decoded pixels, not bytes, so the check holds for PNG and BMP alike.
    EXPECT_TRUE(SamePixels(QImage::fromData(found->second), *c.PictureShows));
  }
}

// The derived BMP is made when a picture reader needs it (the PNG cannot be
// read here), and is never made for a reader of text.
TEST_F(ContentReaders, APictureMadeFromThePngIsMadeOnlyForPictureReaders) {
  const QImage image = Pixels(64, 48);
  // Item 0 is the PNG, item 1 the BMP made from it and item 2 the text; the indexes below rely on
  // this order.
  const QString path = Save(QStringLiteral("gtk"), {{"image/png", Png(image)},
                                                  {"image/bmp", EncodeBmp32(image, 64, 48)},
                                                  {"UTF8_STRING", "caption"}});
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::vector<TContentEntry> entries = ReadContentList(file, false);
  ASSERT_EQ(entries.size(), 4u);  // and the table of reply types
  EXPECT_EQ(entries[1].Stored.Kind, TPayloadKind::PictureAs);
  // No place in the file: the BMP's bytes are not stored, only how to make them from the PNG.
  EXPECT_EQ(entries[1].Offset, -1);
  // The last argument allows making the picture. With false the entry gives no data; with true,
  // below, the same entry gives a whole BMP.
  EXPECT_EQ(ReadEntryData(file, entries, 1, INT32_MAX, false), std::nullopt);
  const auto made = ReadEntryData(file, entries, 1, INT32_MAX, true);
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(SamePixels(DecodePixels(*made, "bmp"), image));
  // The limit of 3 cuts the 7 bytes of "caption" down to "cap".
  EXPECT_EQ(ReadEntryData(file, entries, 2, 3, false), QByteArray("cap"));

  // The same open file serves every read, so it is wound back to the start before the whole list
  // is read again.
  file.seek(0);
  const auto skipped = ReadContentItems(file, TDerivedPictures::Skipped);
  // A skipped picture still takes up its place in the list; dropping it would move the text from
  // index 2 to 1.
  ASSERT_EQ(skipped.size(), 4u);
  EXPECT_FALSE(skipped[1].Data.has_value());
  EXPECT_FALSE(skipped[1].Picture);
  file.seek(0);
  const auto deferred = ReadContentItems(file, TDerivedPictures::Deferred);
  // Deferred gives a Picture to be made later, where Skipped gives neither Picture nor Data, and
  // Made fills Data at once with the bytes ReadEntryData gave.
  ASSERT_TRUE(deferred[1].Picture);
  file.seek(0);
  const auto now = ReadContentItems(file, TDerivedPictures::Made);
  EXPECT_EQ(now[1].Data, made);
  EXPECT_EQ(now[2].Data, QByteArray("caption"));
}

TEST_F(ContentReaders, DamagedFilesGiveNothingToAnyReader) {
  const QByteArray text = LongText();
  const QString packed = Save(QStringLiteral("packed"), {{"UTF8_STRING", text}, {"text/plain", text}});
  const QByteArray good = ReadAll(packed);
  // Makes sure the damage below is done to the layout with compressed items, not to plain bytes.
  ASSERT_EQ(good[0], char(kContentListStartKinds));
  const QImage image = Pixels(40, 30);
  const QString gtk = Save(QStringLiteral("gtk"), {{"image/png", Png(image)}, {"image/bmp", EncodeBmp32(image, 40, 30)}});
  const QByteArray picture = ReadAll(gtk);
  ASSERT_EQ(picture[0], char(kContentListStartKinds));
  const qsizetype middle = good.size() / 2;
  // The picture item's reference to the PNG (item 0) made to point at itself.
  QByteArray selfPicture = picture;
  // The bytes looked for are the tag 0x22, the integer 0 (02 00) naming the PNG's item, and the
  // short string "bmp" (06 03, then its letters). The literal is split before "bmp" because the b
  // would otherwise be read as part of the hex escape.
  const qsizetype tag = selfPicture.indexOf(QByteArray("\x22\x02\x00\x06\x03" "bmp", 8));
  // A failed search returns -1, and the next line would then change byte 1 of the file instead.
  ASSERT_GT(tag, 0);
  // Turns 02 00 into 02 01: item 1, the BMP, now names item 1 as its source.
  selfPicture[tag + 2] = 1;
  // Each row breaks a different rule of the list. The cut frame gets a zero byte put back at its
  // end, and the flipped byte changes a single bit. In the last row, written by hand, item 0 holds
  // the tag 0x20 and the integer 1 (02 01), so it points forward to an item not yet read.
  const struct {
    const char* What;
    QByteArray Bytes;
  } cases[] = {
      {"a flipped byte in a frame", QByteArray(good).replace(middle, 1, QByteArray(1, char(good[middle] ^ 0x40)))},
      {"a frame cut short", good.left(good.size() - 20) + QByteArray(1, '\0')},
      {"bytes after the end of the list", QByteArray(good) + "x"},
      {"an unknown start", QByteArray(1, '\x03') + good.mid(1)},
      {"a picture made from itself", selfPicture},
      {"a copy of a later item", QByteArray("\x02\x02\x05\x06\x04TEXT\x20\x02\x01\x02\x05\x06\x04TEXT\x02\x01x\x00", 24)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const QString path = Path(QStringLiteral("bad"));
    WriteAll(path, c.Bytes);
    EXPECT_EQ(ReadContentText(path, 100), std::nullopt);
    EXPECT_TRUE(ReadContentImage(path, 400).isNull());
    // PastedText also checks that its own marker text is still on the clipboard after the refusal.
    EXPECT_EQ(PastedText(path), std::nullopt);
    EXPECT_FALSE(Found(path).has_value());
    Clip->Clear();
    Clip->Offer("UTF8_STRING", "before");
    // A restore has to find the damage before it touches the clipboard: it returns 1 and the text
    // offered just above stays.
    EXPECT_EQ(GetClipboardManager()->RestoreClipboard(path), 1);
    EXPECT_EQ(Clip->Data("UTF8_STRING"), QByteArray("before"));
  }
}

}  // namespace
