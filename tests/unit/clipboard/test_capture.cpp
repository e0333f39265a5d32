// Describing a captured clip: bitmap with thumbnail, text, copied files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QImage>
#include <optional>

#include "clipboard/Thumbnail.h"
#include "platform/IClipboardService.h"
#include "platform/posix/AtomicFile.h"
#include "diag/OperationLog.h"
#include "sys/uVMSystem.h"
#include "store/PvClipListRec.h"
#include "tests/unit/clipboard/ClipboardFixture.h"

namespace {
QByteArray Png(int width, int height, QColor color = Qt::red) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Reads a little-endian number as BMP headers store it: the bytes 36 00 00 00 give 54. Each byte
// goes through uint8_t first, because a signed char of 0x80 or more would fill the upper bits with
// ones.
uint32_t LE32(const QByteArray& b, int at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
}  // namespace

class Capture : public TClipboardTest {
protected:
  // Content "previous" and type 9 are marks that no capture here produces, so a test can tell a
  // field left alone from one that was written.
  TPvClipListRec NewClip(const char* name = "clip") {
    TPvClipListRec clip;
    clip.FileName = Path(name);
    clip.Content = "previous";
    clip.ClipType = 9;
    return clip;
  }
};

TEST(Thumbnail, SizeKeepsHeightsFrom22To100) {
  const struct {
    // W and H are the source, TW and TH the thumbnail. A height outside 22 to 100 is brought to
    // the nearer limit and the width follows, rounded down: 1000 x 101 gives 1000 * 100 / 101 =
    // 990, 50 x 10 gives 50 * 22 / 10 = 110, and 1 x 1000 gives 0. Heights within the limits keep
    // their width, up to the cap.
    int W, H, TW, TH;
  } cases[] = {{300, 1000, 30, 100}, {50, 10, 110, 22}, {1, 1000, 0, 100}, {40, 60, 40, 60}, {7, 22, 7, 22},
               {1000, 101, 990, 100}, {3, 1, 66, 22},
               // Very wide images: the width stops at the cap.
               {100000, 1, kMaxThumbnailWidth, 22}, {1000000, 1, kMaxThumbnailWidth, 22}, {2147483647, 100, kMaxThumbnailWidth, 100}};
  for (const auto& c : cases) {
    int w = -1, h = -1;
    ASSERT_TRUE(ThumbnailSize(c.W, c.H, w, h));
    EXPECT_EQ(std::pair(w, h), std::pair(c.TW, c.TH)) << c.W << "x" << c.H;
  }
  int w = 0, h = 0;
  // The height is the divisor of the scale, so 0 has no answer and is refused.
  EXPECT_FALSE(ThumbnailSize(10, 0, w, h));
}

TEST(Thumbnail, BilinearMapsTheWholeSourceOntoTheWholeTarget) {
  QImage ramp(2, 1, QImage::Format_RGB32);
  ramp.setPixel(0, 0, qRgb(0, 0, 0));
  ramp.setPixel(1, 0, qRgb(255, 255, 255));
  // Works in place: on success, shown by 0, the image passed in is the thumbnail.
  ASSERT_EQ(MakeThumbnail(ramp, 4, 1), 0);
  ASSERT_EQ(ramp.size(), QSize(4, 1));
  EXPECT_EQ(ramp.depth(), 32);
  // Target column x has its centre at (x + 0.5) * 2 / 4 - 0.5 in the source. Positions outside the
  // two pixel centres take the edge pixel, giving 0 and 255; 0.25 * 255 = 63.75 rounds to 64 and
  // 0.75 * 255 = 191.25 to 191.
  const int expected[] = {0, 64, 191, 255};  // centres at -0.25, 0.25, 0.75, 1.25 of the source
  for (int x = 0; x < 4; ++x) EXPECT_EQ(qRed(ramp.pixel(x, 0)), expected[x]) << x;

  QImage flat(300, 1000, QImage::Format_RGB32);
  flat.fill(qRgb(10, 200, 30));
  // A single colour has to come through the weighting exactly, up to the last corner; weights that
  // do not add up to one would show here.
  ASSERT_EQ(MakeThumbnail(flat, 30, 100), 0);
  EXPECT_EQ(flat.size(), QSize(30, 100));
  EXPECT_EQ(flat.pixel(0, 0), qRgb(10, 200, 30));
  EXPECT_EQ(flat.pixel(29, 99), qRgb(10, 200, 30));

  QImage none;
  // A null image and a negative size both give 1, and the failing call leaves its image as it was.
  EXPECT_EQ(MakeThumbnail(none, 10, 10), 1);
  QImage kept(5, 5, QImage::Format_RGB32);
  EXPECT_EQ(MakeThumbnail(kept, -1, 10), 1);
  EXPECT_EQ(kept.size(), QSize(5, 5));
}

// An opaque picture is resampled as it is, whatever its decoder left in the
// fourth byte of each pixel, and comes out as its converted copy would.
TEST(Thumbnail, AnOpaquePictureGivesTheSamePixelsAsItsConvertedCopy) {
  QImage opaque(37, 53, QImage::Format_RGB32);
  for (int y = 0; y < opaque.height(); ++y) {
    auto* line = reinterpret_cast<uint32_t*>(opaque.scanLine(y));
    // The top byte changes from pixel to pixel; in Format_RGB32 it carries no meaning. If the
    // resampling took it for alpha, the colours would differ from those of the copy.
    for (int x = 0; x < opaque.width(); ++x) line[x] = (uint32_t(x * 7 + y) << 24) | uint32_t(qRgb(x * 5, y * 3, (x ^ y) & 0xFF) & 0xFFFFFF);
  }
  // Copied before the first MakeThumbnail call, which replaces the picture in place. The
  // conversion sets the fourth byte to 255.
  QImage converted = opaque.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(MakeThumbnail(opaque, 23, 31), 0);
  ASSERT_EQ(MakeThumbnail(converted, 23, 31), 0);
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 23; ++x) ASSERT_EQ(opaque.pixel(x, y), converted.pixel(x, y)) << x << "," << y;
}

TEST_F(Capture, BitmapBecomesAThumbnailInA32BitBmpFile) {
  Clip->Offer(Clip->Id("TARGETS"), std::nullopt);
  Clip->Offer("image/png", Png(300, 1000));
  Clip->Offer("UTF8_STRING", "alt text");  // a bitmap wins over text
  TPvClipListRec clip = NewClip();
  ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0);
  EXPECT_EQ(clip.ClipType, 1);
  EXPECT_EQ(clip.Content, "previous");
  ASSERT_TRUE(clip.Bitmap);
  EXPECT_EQ(clip.Bitmap->size(), QSize(30, 100));
  EXPECT_EQ(clip.Bitmap->depth(), 32);

  const QByteArray bmp = ReadAll(clip.FileName + ".bmp");
  ASSERT_EQ(bmp.size(), 54 + 30 * 100 * 4);
  EXPECT_EQ(bmp.left(2), "BM");
  EXPECT_EQ(LE32(bmp, 2), uint32_t(bmp.size()));
  EXPECT_EQ(LE32(bmp, 10), 54u);
  EXPECT_EQ(LE32(bmp, 14), 40u);
  EXPECT_EQ(LE32(bmp, 18), 30u);
  EXPECT_EQ(LE32(bmp, 22), 100u);             // positive: bottom-up
  EXPECT_EQ(LE32(bmp, 28) & 0xFFFF, 32u);     // bits per pixel
  EXPECT_EQ(LE32(bmp, 30), 0u);               // BI_RGB
  EXPECT_EQ(LE32(bmp, 54), 0xFFFF0000u);      // B G R A of red
  EXPECT_EQ(Mode(clip.FileName + ".bmp"), 0600);
  EXPECT_EQ(QImage::fromData(bmp, "BMP").pixel(0, 0), qRgb(255, 0, 0));

  // The content file holds the clipboard as it was.
  EXPECT_EQ(ReadAll(clip.FileName).left(1).toHex(), "01");
  EXPECT_TRUE(ReadAll(clip.FileName).contains(Png(300, 1000)));
}

TEST_F(Capture, ThinBitmapsGetAnEmptyThumbnail) {
  Clip->Offer("image/png", Png(1, 1000));
  TPvClipListRec clip = NewClip();
  ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0);
  EXPECT_EQ(clip.ClipType, 1);
  EXPECT_TRUE(clip.Bitmap->isNull());
  const QByteArray bmp = ReadAll(clip.FileName + ".bmp");
  ASSERT_EQ(bmp.size(), 54);
  EXPECT_EQ(LE32(bmp, 18), 0u);
  EXPECT_EQ(LE32(bmp, 22), 100u);
}

// A few hundred bytes of PNG that name a huge picture: the thumbnail stays
// small, and an image whose pixels would take far more memory than the data
// is not decoded at all (the list shows the placeholder; the content file
// keeps the data whole).
TEST_F(Capture, HugeImagesFromSmallDataMakeSmallThumbnails) {
  const QByteArray wide = Png(100000, 1);
  ASSERT_LT(wide.size(), 2000);
  Clip->Offer("image/png", wide);
  TPvClipListRec clip = NewClip();
  ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0);
  EXPECT_EQ(clip.Bitmap->size(), QSize(kMaxThumbnailWidth, 22));
  EXPECT_EQ(ReadAll(clip.FileName + ".bmp").size(), 54 + kMaxThumbnailWidth * 22 * 4);

  QImage mono(9000, 9000, QImage::Format_Mono);  // 324 MB once decoded to 32 bits
  mono.fill(0);
  QByteArray huge;
  QBuffer buffer(&huge);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(mono.save(&buffer, "PNG"));
  Clip->Clear();
  Clip->Offer("image/png", huge);
  TPvClipListRec big = NewClip("big");
  ASSERT_EQ(GetClipboardManager()->CaptureClip(big, ReadClipboardNow()), 0);
  EXPECT_EQ(big.ClipType, 1);
  EXPECT_EQ(big.Bitmap->size(), QSize(200, 22));
  EXPECT_EQ(QImage::fromData(ReadAll(big.FileName + ".bmp"), "BMP").size(), QSize(200, 22));
  EXPECT_TRUE(ReadAll(big.FileName).contains(huge));
}

// A picture that cannot be decoded (not even its header) is found out before
// anything is written: the clip keeps its type, its text, its content file
// and its thumbnail byte for byte.
TEST_F(Capture, UnreadableBitmapFailsAndLeavesTheClipAsItWas) {
  TPvClipListRec clip = NewClip();
  const QByteArray oldContent("the old content file");
  const QByteArray oldThumbnail("the old thumbnail");
  ASSERT_TRUE(WriteFileAtomic(clip.FileName, oldContent));
  ASSERT_TRUE(WriteFileAtomic(clip.FileName + ".bmp", oldThumbnail));
  for (const char* target : {"image/png", "image/bmp"}) {
    Clip->Clear();
    Clip->Offer("UTF8_STRING", "alt text");
    Clip->Offer(target, QByteArray("\x89PNG not really"));
    for (bool deferred : {false, true}) {
      TPendingThumbnail later;
      std::unique_ptr<TAtomicFile> committing;
      EXPECT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow(), deferred ? &later : nullptr, &committing), 1) << target;
      EXPECT_FALSE(later) << target;
      EXPECT_FALSE(committing) << target;
      EXPECT_EQ(clip.ClipType, 9) << target;
      EXPECT_EQ(clip.Content, "previous") << target;
      EXPECT_EQ(ReadAll(clip.FileName), oldContent) << target;
      EXPECT_EQ(ReadAll(clip.FileName + ".bmp"), oldThumbnail) << target;
    }
  }
}

TEST_F(Capture, TextIsCutTo200CharactersForDisplay) {
  const QString ascii300(300, QLatin1Char('a'));
  const struct {
    const char* Target;
    QByteArray Data;
    QString Content;
  } cases[] = {
      {"UTF8_STRING", "hello", "hello"},
      {"UTF8_STRING", QByteArray("up to\0the zero", 14), "up to"},
      {"UTF8_STRING", QByteArray(200, 'b'), QString(200, QLatin1Char('b'))},
      {"UTF8_STRING", QByteArray(201, 'c'), QString(201, QLatin1Char('c')) + "..."},
      {"UTF8_STRING", ascii300.toUtf8(), ascii300.left(202) + "..."},
      {"UTF8_STRING", "\xed\x95\x9c\xea\xb8\x80", QString::fromUtf8("\xed\x95\x9c\xea\xb8\x80")},
      {"STRING", "caf\xe9", QString::fromUtf8("caf\xc3\xa9")},
      {"text/plain;charset=utf-8", "caf\xc3\xa9", QString::fromUtf8("caf\xc3\xa9")},
      {"text/plain", "plain", "plain"},
  };
  for (const auto& c : cases) {
    Clip->Clear();
    Clip->Offer(c.Target, c.Data);
    TPvClipListRec clip = NewClip();
    ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0) << c.Target;
    EXPECT_EQ(clip.ClipType, 0);
    EXPECT_EQ(clip.Content, c.Content) << c.Target << " " << c.Data.left(20).constData();
    EXPECT_FALSE(clip.Bitmap);
  }
}

TEST_F(Capture, CopiedFilesShowTheirNames) {
  const struct {
    const char* Target;
    QByteArray Data;
    QString Content;
  } cases[] = {
      {"x-special/gnome-copied-files", "copy\nfile:///a/x.txt\nfile:///b/y.txt\nfile:///z.doc", "x.txt, y.txt, z.doc"},
      {"x-special/gnome-copied-files", "cut\nfile:///home/u/My%20Dir/", "My Dir"},
      {"text/uri-list", "# comment\r\nfile:///a/caf%C3%A9.txt\r\nfile:///b/c.png\r\n", QString::fromUtf8("caf\xc3\xa9.txt, c.png")},
  };
  for (const auto& c : cases) {
    Clip->Clear();
    Clip->Offer(c.Target, c.Data);
    Clip->Offer("UTF8_STRING", "/a/x.txt\n/b/y.txt");  // file managers offer the paths as text too
    TPvClipListRec clip = NewClip();
    ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0);
    EXPECT_EQ(clip.ClipType, 0);
    EXPECT_EQ(clip.Content, c.Content) << c.Data.constData();
  }
  // A URI list that is not all local files is no file list: the text counts.
  Clip->Clear();
  Clip->Offer("text/uri-list", "https://example.org/page\r\n");
  Clip->Offer("UTF8_STRING", "https://example.org/page");
  TPvClipListRec clip = NewClip();
  ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0);
  EXPECT_EQ(clip.Content, "https://example.org/page");

  QStringList many;
  for (int i = 0; i < 40; ++i) many << QStringLiteral("file%1.txt").arg(i);
  QByteArray list = "copy";
  for (const QString& name : many) list += "\nfile:///d/" + name.toUtf8();
  Clip->Clear();
  Clip->Offer("x-special/gnome-copied-files", list);
  ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0);
  EXPECT_EQ(clip.Content, many.join(", ").left(202) + "...");
}

// A clipboard that yields no format at all is not stored: a new clip gets no
// file (and so goes), an older clip keeps its content file.
TEST_F(Capture, AClipboardWithNothingReadableIsNotStored) {
  Clip->Offer(Clip->Id("TARGETS"), std::nullopt);
  Clip->Offer(20, std::nullopt);  // a handle form only
  Clip->Offer("application/x-empty", QByteArray());
  TPvClipListRec fresh = NewClip("fresh");
  EXPECT_EQ(GetClipboardManager()->CaptureClip(fresh, ReadClipboardNow()), 1);
  EXPECT_FALSE(QFile::exists(fresh.FileName));
  EXPECT_EQ(fresh.ClipType, 9);
  bool logged = false;
  for (int i = 0; i < GetOperationLog().RowCount(); ++i) logged |= GetOperationLog().Row(i).Kind == 6;
  EXPECT_TRUE(logged);

  TPvClipListRec older = NewClip("older");
  WriteAll(older.FileName, QByteArray::fromHex("01020106000203414243") + QByteArray(1, 0));
  const QByteArray before = ReadAll(older.FileName);
  EXPECT_EQ(GetClipboardManager()->CaptureClip(older, ReadClipboardNow()), 1);
  EXPECT_EQ(ReadAll(older.FileName), before);
  EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden), QStringList{"older"});

  // Saving the clipboard itself still writes the list, with the empty block.
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("plain"), ReadClipboardNow()), 0);
  const uint32_t empty = Clip->Id("application/x-empty");
  EXPECT_EQ(ReadAll(Path("plain")).toHex(),
            (QByteArray::fromHex("0103") + QByteArray(1, char(empty & 0xFF)) + QByteArray(1, char(empty >> 8)) +
             QByteArray::fromHex("0613") + "application/x-empty" + QByteArray::fromHex("020000"))
                .toHex());
}

// A text may begin with U+FEFF (a zero-width no-break space): Qt's UTF-8
// conversion drops it as a byte-order mark; the clip keeps it, through the
// display cut too.
TEST_F(Capture, ALeadingFeffStaysInTheText) {
  const struct {
    const char* Target;
    QString Text;
  } cases[] = {
      {"UTF8_STRING", QStringLiteral("\uFEFFstarts with it")},
      {"text/plain", QStringLiteral("\uFEFF") + QString(300, QLatin1Char('x'))},
  };
  for (const auto& c : cases) {
    Clip->Clear();
    Clip->Offer(c.Target, c.Text.toUtf8());
    TPvClipListRec clip = NewClip();
    ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0) << c.Target;
    EXPECT_EQ(clip.Content, TruncateText(c.Text, 200, -2)) << c.Target;
    EXPECT_EQ(clip.Content.at(0), QChar(0xFEFF)) << c.Target;
  }
}

TEST_F(Capture, NothingKnownLeavesTheClipAlone) {
  Clip->Offer("application/x-custom", "bytes");
  TPvClipListRec clip = NewClip();
  ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0);
  EXPECT_EQ(clip.ClipType, 9);
  EXPECT_EQ(clip.Content, "previous");
  EXPECT_TRUE(ReadAll(clip.FileName).contains("application/x-custom"));
}

TEST_F(Capture, TextAfterABitmapKeepsTheOldThumbnail) {
  Clip->Offer("image/png", Png(50, 10));
  TPvClipListRec clip = NewClip();
  ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0);
  EXPECT_EQ(clip.Bitmap->size(), QSize(110, 22));
  const QByteArray thumb = ReadAll(clip.FileName + ".bmp");
  Clip->Clear();
  Clip->Offer("UTF8_STRING", "now text");
  ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0);
  EXPECT_EQ(clip.ClipType, 0);
  EXPECT_EQ(clip.Content, "now text");
  EXPECT_EQ(ReadAll(clip.FileName + ".bmp"), thumb);
}

TEST_F(Capture, FailsWhenTheClipboardCannotBeSaved) {
  Clip->Offer("UTF8_STRING", "text");
  Clip->StallAfterTargets = true;
  TPvClipListRec clip = NewClip();
  EXPECT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 1);
  EXPECT_EQ(clip.Content, "previous");
  clip.FileName = "/tmp/outside-the-data-folder";
  Clip->StallAfterTargets = false;
  EXPECT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 1);
}

TEST_F(Capture, PasswordHintMarksTheClipboardSecret) {
  const struct {
    QByteArray Hint;
    bool Secret;
  } cases[] = {{"secret", true}, {"secret\n", true}, {"public", false}, {"", false}};
  for (const auto& c : cases) {
    Clip->Clear();
    Clip->Offer("UTF8_STRING", "hunter2");
    Clip->Offer("x-kde-passwordManagerHint", c.Hint);
    EXPECT_EQ(TPvClipboardManager::IsSecret(ReadClipboardNow()), c.Secret) << c.Hint.constData();
  }
  Clip->Clear();
  Clip->Offer("UTF8_STRING", "hunter2");
  EXPECT_FALSE(TPvClipboardManager::IsSecret(ReadClipboardNow()));
}

namespace {
// Waits (at most 10 s) for a reading handed on through the event loop.
template <class F>
bool Until(F done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return done();
}

QByteArray Lines(qsizetype size) {
  QByteArray text;
  for (int i = 0; text.size() < size; ++i) text += "copied line " + QByteArray::number(i) + "\n";
  return text;
}
}  // namespace

// A clipboard of a megabyte or more is planned off the GUI thread before the
// reading is handed on; what is stored is what a capture planned at once
// would store. A newer reading or a cancel drops the plan with the reading.
TEST_F(Capture, ALargeClipboardIsPlannedBeforeItIsHandedOnAndStoredTheSame) {
  const QByteArray text = Lines(2 << 20);
  Clip->Offer("UTF8_STRING", text);
  Clip->Offer("text/plain;charset=utf-8", text);
  TPvClipListRec direct = NewClip("direct");
  ASSERT_EQ(GetClipboardManager()->CaptureClip(direct, ReadClipboardNow()), 0);

  std::optional<TClipboardSnapshot> read;
  GetClipboardManager()->ReadClipboard([&](TClipboardSnapshot s) { read = std::move(s); });
  EXPECT_FALSE(read.has_value());  // handed on later, from the event loop
  ASSERT_TRUE(Until([&] { return read.has_value(); }));
  TPvClipListRec planned = NewClip("planned");
  ASSERT_EQ(GetClipboardManager()->CaptureClip(planned, *read), 0);
  EXPECT_EQ(planned.Content, direct.Content);
  const QByteArray file = ReadAll(Path("planned"));
  EXPECT_EQ(file, ReadAll(Path("direct")));
  EXPECT_LT(file.size(), text.size() / 4);

  int handed = 0;
  GetClipboardManager()->ReadClipboard([&](TClipboardSnapshot) { ++handed; });
  GetClipboardManager()->CancelRead();
  GetClipboardManager()->ReadClipboard([&](TClipboardSnapshot) { handed += 10; });
  ASSERT_TRUE(Until([&] { return handed != 0; }));
  // The later reading is the one handed on; a last reading, to be sure
  // nothing of the first comes after it.
  bool last = false;
  GetClipboardManager()->ReadClipboard([&](TClipboardSnapshot) { last = true; });
  ASSERT_TRUE(Until([&] { return last; }));
  EXPECT_EQ(handed, 10);
}

TEST_F(Capture, AClipboardOverMaxClipMBIsRefusedAndTheClipKeepsItsContent) {
  TPvClipListRec clip = NewClip();
  Clip->Offer("UTF8_STRING", "small");
  ASSERT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), 0);
  const QByteArray before = ReadAll(clip.FileName);
  QFile ini(Path("config.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Pavlon]\nMaxClipMB=1\n");
  ini.close();
  FreeINIManager();

  const struct {
    qsizetype Size;
    int Result;
  } cases[] = {{(1 << 20) + 1, 1}, {1 << 20, 0}};
  for (const auto& c : cases) {
    Clip->Clear();
    Clip->Offer("UTF8_STRING", QByteArray(c.Size, 'x'));
    EXPECT_EQ(GetClipboardManager()->CaptureClip(clip, ReadClipboardNow()), c.Result) << c.Size;
    if (c.Result == 1) {
      EXPECT_EQ(clip.Content, "small");
      EXPECT_EQ(ReadAll(clip.FileName), before);
      EXPECT_TRUE(TPvClipboardManager::TooLargeText().contains("1 MB")) << qPrintable(TPvClipboardManager::TooLargeText());
    }
  }
  const QByteArray kept = ReadAll(clip.FileName);
  // A reader that stopped at its cap says so.
  TClipboardSnapshot cut;
  cut.Complete = false;
  cut.TooLarge = true;
  EXPECT_TRUE(TPvClipboardManager::TooLarge(cut));
  EXPECT_EQ(GetClipboardManager()->CaptureClip(clip, cut), 1);
  EXPECT_EQ(ReadAll(clip.FileName), kept);
}
