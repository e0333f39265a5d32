// A content file read for a tooltip: which text and which picture it gives,
// and that damaged or foreign files give nothing.
#include <QBuffer>
#include <QImage>

#include "clipboard/ContentPreview.h"
#include "tests/unit/clipboard/ClipboardFixture.h"

namespace {

// Save makes real content files by sending formats through the test clipboard and the manager's
// own capture, so the readers are tested against what the program writes. Png supplies pictures of
// a chosen size.
class PreviewTest : public TClipboardTest {
protected:
  // A content file holding exactly these formats, as a capture writes it.
  QString Save(const QString& name, const std::vector<std::pair<QByteArray, QByteArray>>& formats) {
    // One test saves many clips through the same Clip, so the formats of the case before must go
    // first. Otherwise a UTF8_STRING left over could hide the STRING a later case is about.
    Clip->Clear();
    for (const auto& [format, data] : formats) Clip->Offer(format, data);
    const QString path = Path(name);
    // An EXPECT is used because the ASSERT macros return without a value and so do not compile in
    // a method that returns a QString.
    EXPECT_EQ(GetClipboardManager()->SaveClipboard(path, ReadClipboardNow()), 0);
    return path;
  }
  static QByteArray Png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is encoded.
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return png;
  }
};

TEST_F(PreviewTest, TextComesFromTheFormTheCaptureReads) {
  const QString emoji = QString::fromUtf8("😀");
  const QByteArray lines = QString::fromUtf8("첫 줄\n두 번째 줄\r\n\tthird <b>").toUtf8();
  struct Case {
    const char* Name;
    std::vector<std::pair<QByteArray, QByteArray>> Formats;
    // The limit counts UTF-16 units. In the emoji case 1999 letters and a surrogate pair make 2001
    // units; a cut at 2000 would keep half the pair, so 1999 are expected.
    int Max;
    QString Expected;
  } cases[] = {
      {"UTF-8 text, line breaks kept", {{"UTF8_STRING", lines}}, 2000, QString::fromUtf8(lines)},
      {"UTF8_STRING before the others", {{"STRING", "latin"}, {"text/plain", "plain"}, {"UTF8_STRING", "utf8"}}, 2000, "utf8"},
      {"STRING is Latin-1", {{"STRING", "caf\xE9"}}, 2000, QString::fromUtf8("café")},
      {"up to the first zero byte", {{"UTF8_STRING", QByteArray("before\0after", 12)}}, 2000, "before"},
      {"cut at the limit", {{"UTF8_STRING", QByteArray(5000, 'x')}}, 2000, QString(2000, 'x')},
      {"never half a pair", {{"UTF8_STRING", (QString(1999, 'a') + emoji).toUtf8()}}, 2000, QString(1999, 'a')},
      {"copied files as their names", {{"UTF8_STRING", "/home/u/a.txt"},
                                       {"x-special/gnome-copied-files", "copy\nfile:///home/u/a.txt\nfile:///home/u/b%20c.odt"}},
       2000, "a.txt\nb c.odt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto text = ReadContentText(Save(QStringLiteral("clip"), c.Formats), c.Max);
    // The test must stop here when there is no text, since the next line dereferences the
    // optional.
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.Expected);
  }
  EXPECT_FALSE(ReadContentText(Save(QStringLiteral("picture"), {{"image/png", Png(4, 4)}}), 2000).has_value());
}

TEST_F(PreviewTest, PicturesFitIn400PixelsKeepingTheirShape) {
  struct Case {
    int W, H;
    // The longer side is brought down to 400: 1000x500 is scaled by 0.4 to 400x200, and 300x900
    // gives a width of 300 * 400 / 900 = 133.3, so 133. A picture that already fits, such as
    // 50x30, is not enlarged.
    QSize Expected;
  } cases[] = {{1000, 500, {400, 200}}, {300, 900, {133, 400}}, {50, 30, {50, 30}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.W);
    // The HTML is offered ahead of the picture, so the reader has to get past a format it does not
    // want.
    const QImage image = ReadContentImage(Save(QStringLiteral("pic"), {{"text/html", "<img>"}, {"image/png", Png(c.W, c.H)}}), 400);
    EXPECT_EQ(image.size(), c.Expected);
  }
  EXPECT_TRUE(ReadContentImage(Save(QStringLiteral("text"), {{"UTF8_STRING", "no picture"}}), 400).isNull());
  // The format name alone is not enough: bytes that do not decode give a null image.
  EXPECT_TRUE(ReadContentImage(Save(QStringLiteral("junk"), {{"image/png", "not a png"}}), 400).isNull());
}

TEST_F(PreviewTest, DamagedMissingAndForeignFilesGiveNothing) {
  // The file holds both a text and a picture, so neither reader can come back empty just because
  // its format was not there.
  const QString good = Save(QStringLiteral("good"), {{"UTF8_STRING", "hello"}, {"image/png", Png(8, 8)}});
  const QByteArray bytes = ReadAll(good);
  const std::pair<const char*, QByteArray> damaged[] = {
      {"empty", QByteArray()},
      {"cut short", bytes.left(bytes.size() / 2)},
      {"no list start", "\x07" + bytes.mid(1)},
      {"a size past the end", QByteArray("\x01\x02\x05\x06\x0BUTF8_STRING\x04\xFF\xFF\xFF\x7Fhello\x00", 24)},
      {"a negative size", QByteArray("\x01\x02\x05\x06\x0BUTF8_STRING\x04\xFF\xFF\xFF\xFFhello\x00", 24)},
  };
  for (const auto& [name, data] : damaged) {
    SCOPED_TRACE(name);
    // The bad file is put where Path puts the good one, so a refusal comes from its content and
    // not from its place.
    WriteAll(Path(QStringLiteral("bad")), data);
    EXPECT_FALSE(ReadContentText(Path(QStringLiteral("bad")), 2000).has_value());
    EXPECT_TRUE(ReadContentImage(Path(QStringLiteral("bad")), 400).isNull());
  }
  EXPECT_FALSE(ReadContentText(Path(QStringLiteral("missing")), 2000).has_value());

  // A copy of a good file outside the data folder is never opened.
  QTemporaryDir outside;
  // The bytes are those of the good file, so only the folder can make the readers refuse it.
  const QString foreign = outside.filePath(QStringLiteral("clip"));
  WriteAll(foreign, bytes);
  EXPECT_FALSE(ReadContentText(foreign, 2000).has_value());
  EXPECT_TRUE(ReadContentImage(foreign, 400).isNull());
  // The good file still reads after all this, which shows that the bytes copied outside were
  // readable ones.
  EXPECT_EQ(ReadContentText(good, 2000), QStringLiteral("hello"));
}

}  // namespace
