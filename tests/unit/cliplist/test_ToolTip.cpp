// The Content cell's tooltip: the whole text from the content file, escaped
// as text, or the picture; other cells have none.
#include <QBuffer>
#include <QImage>
#include <QTextDocument>
#include <QThread>

#include "clipboard/umgrClipboard.h"
#include "cliplist/ClipToolTip.h"
#include "tests/support/ClipboardRead.h"
#include "tests/support/FakeClipboard.h"
#include "tests/unit/cliplist/ClipListFixture.h"

namespace {

// Puts a fake clipboard under the list fixture so that a test writes real content files: Save
// offers bytes there and captures them into the clip's file, and Tip then asks the model what the
// cell would show.
class ToolTipTest : public TClipListTest {
protected:
  void SetUp() override {
    // Handed over before the base SetUp, so that whatever it sets up already finds the fake.
    Extra.Clipboard = Clipboard;
    TClipListTest::SetUp();
  }
  // A clip whose content file holds the formats given.
  TPvClipListRec* Clip(const QString& shown, const std::vector<std::pair<QByteArray, QByteArray>>& formats, int type = 0) {
    TPvClipListRec* clip = TextClip(shown);
    clip->ClipType = static_cast<uint8_t>(type);
    // Overwrites the file TextClip left, which is no content file.
    Save(clip, formats);
    return clip;
  }
  void Save(TPvClipListRec* clip, const std::vector<std::pair<QByteArray, QByteArray>>& formats) {
    // Without this, the formats of the clip saved before would still be offered and land in this
    // file too.
    Clipboard->Clear();
    for (const auto& [format, data] : formats) Clipboard->Offer(format, data);
    // A failed ASSERT leaves only Save, so the test goes on and reports its own mismatch as well.
    ASSERT_EQ(GetClipboardManager()->SaveClipboard(clip->FileName, ReadClipboardNow()), 0);
  }
  QString Tip(int row, int column = TClipListModel::colContent) const {
    return Frame->Model()->data(Frame->Model()->index(row, column), Qt::ToolTipRole).toString();
  }
  // What the tooltip shows, as plain text.
  static QString Shown(const QString& html) {
    // Parsing the HTML turns &lt;b&gt; back into <b>, while a tag that was not escaped would
    // vanish from the plain text and fail the comparison.
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
  }
  std::shared_ptr<TFakeClipboard> Clipboard = std::make_shared<TFakeClipboard>();
};

TEST_F(ToolTipTest, ATextClipShowsItsWholeTextUpTo2000Characters) {
  const QString full = QString::fromUtf8("회의 안건\n1. <b>예산</b> & 일정\n") + QString(3000, 'z');
  // The row gets 200 characters and dots, so only a tip built from the file can match 2000. The
  // 3000 z carry the text past that limit whatever the length of its head.
  Clip(full.left(200) + QStringLiteral("..."), {{"UTF8_STRING", full.toUtf8()}});
  const QString tip = Tip(0);
  EXPECT_EQ(Shown(tip), full.left(2000)) << "markup in the text stays text, line breaks stay";
  EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;")));
  for (int column : {0, 2, 3, 4}) EXPECT_TRUE(Tip(0, column).isEmpty()) << column;
}

TEST_F(ToolTipTest, WithoutAReadableContentFileTheShownTextIsTheTip) {
  TextClip(QStringLiteral("only the display text"));  // the fixture's file is no content file
  EXPECT_EQ(Shown(Tip(0)), QStringLiteral("only the display text"));
}

TEST_F(ToolTipTest, ABitmapClipShowsItsPictureAtUpTo400Pixels) {
  // 1200 by 600 shrinks by 3 to the width of 400, which gives the height of 200 expected below.
  QImage image(1200, 600, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  Clip(QString(), {{"image/png", png}}, 1);
  const QString tip = Tip(0);
  ASSERT_TRUE(tip.startsWith(QStringLiteral("<img src=\"data:image/png;base64,")));
  EXPECT_TRUE(tip.contains(QStringLiteral("width=\"400\" height=\"200\"")));
  // The base64 runs from the first comma to the closing quote of src. Decoding it shows that the
  // embedded picture itself was shrunk, not just its width and height attributes.
  const qsizetype start = tip.indexOf(u',') + 1;
  const QImage shown = QImage::fromData(QByteArray::fromBase64(tip.mid(start, tip.indexOf(u'"', start) - start).toLatin1()));
  EXPECT_EQ(shown.size(), QSize(400, 200));
  EXPECT_EQ(shown.pixelColor(200, 100), QColor(Qt::red));
}

TEST_F(ToolTipTest, APictureCopiedWithTextShowsTheTextUnderThePicture) {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  // The row says "stale" and the file says otherwise, so the text under the picture must come from
  // the file.
  Clip(QStringLiteral("stale"), {{"image/png", png}, {"UTF8_STRING", "Q1 <total>\t42"}}, 1);
  const QString tip = Tip(0);
  ASSERT_TRUE(tip.startsWith(QStringLiteral("<img src=\"data:image/png;base64,")));
  // HTML folds a tab into a space unless white space is kept, so finding the tab shows that it is.
  EXPECT_TRUE(Shown(tip).contains(QStringLiteral("Q1 <total>\t42"))) << tip.right(200).toStdString();
  EXPECT_FALSE(Shown(tip).contains(QStringLiteral("stale")));
  // A picture alone shows the picture alone.
  Clip(QString(), {{"image/png", png}}, 1);
  // The second Clip added a row, hence row 1.
  EXPECT_FALSE(Tip(1).contains(QStringLiteral("<p")));
}

TEST_F(ToolTipTest, ACaptureIntoTheClipChangesItsTip) {
  TPvClipListRec* clip = Clip(QStringLiteral("old"), {{"UTF8_STRING", "old text"}});
  // Asked before the second save, so that a tip kept from the old file has a chance to be wrongly
  // reused.
  EXPECT_EQ(Shown(Tip(0)), QStringLiteral("old text"));
  QThread::msleep(5);  // a file time of its own
  Save(clip, {{"UTF8_STRING", "the new, longer text"}});
  EXPECT_EQ(Shown(Tip(0)), QStringLiteral("the new, longer text"));
}

}  // namespace

namespace {

// A clip that came from another machine names it under its text, also once
// the tip is cached, and a name with markup stays text.
TEST_F(ToolTipTest, AnArrivedClipNamesItsMachine) {
  TPvClipListRec* clip = Clip(QStringLiteral("from afar"), {{"UTF8_STRING", "from afar"}});
  EXPECT_EQ(Shown(Tip(0)), QStringLiteral("from afar"));
  // Set after a first tip was made and with the file untouched, so the tip has to follow Origin as
  // well as the file.
  clip->Origin = QStringLiteral("<laptop>");
  EXPECT_EQ(Shown(Tip(0)), QStringLiteral("from afar\n<laptop> 에서 온 클립"));
  EXPECT_EQ(Shown(Tip(0)), QStringLiteral("from afar\n<laptop> 에서 온 클립"));
}

}  // namespace
