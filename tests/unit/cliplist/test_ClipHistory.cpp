// The clip history without a window: captures from an in-memory clipboard,
// moves, deletions and loads, checked against the list, the files of the
// data folder and clipdata.xml on disk.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <functional>
#include <set>

#include "cliplist/ClipHistory.h"
#include "platform/posix/AtomicFile.h"
#include "store/umgrXML.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/RecordingPlatform.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Png(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

class ClipHistoryTest : public TPlatformTest {
protected:
  void SetUp() override {
    Extra.Clipboard = Clipboard;
    TPlatformTest::SetUp();
    QDir().mkpath(DataFolder());
    History = std::make_unique<TClipHistory>();
    ASSERT_EQ(History->Load(), 0);
  }
  void TearDown() override {
    SetAtomicFileFault(nullptr);
    History.reset();
    TPlatformTest::TearDown();
  }
  TClipboardSnapshot Text(const QByteArray& text) {
    Clipboard->Clear();
    Clipboard->Offer("UTF8_STRING", text);
    return TakeSnapshot(*Clipboard);
  }
  TClipboardSnapshot Picture(const QByteArray& bytes) {
    Clipboard->Clear();
    Clipboard->Offer("image/png", bytes);
    return TakeSnapshot(*Clipboard);
  }
  TClipId Capture(TClipId into, TClipboardSnapshot snapshot) {
    TClipId id = 0;
    EXPECT_EQ(History->Capture(into, std::move(snapshot), &id), 0);
    return id;
  }
  // The clips' texts, first to last.
  std::vector<QString> Texts() const {
    std::vector<QString> out;
    for (int p = 0; p < History->Count(); ++p) out.push_back(History->At(p)->Content);
    return out;
  }
  // The texts clipdata.xml on disk holds, in order (ASCII here, the same in EUC-KR).
  std::vector<QString> StoredTexts() const {
    std::vector<QString> out;
    pugi::xml_document doc;
    const QByteArray bytes = ReadAll(DataFolder() + QStringLiteral("clipdata.xml"));
    if (!doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default, pugi::encoding_utf8)) return {};
    for (pugi::xml_node e : doc.child("velmorant").child("clip").children("data"))
      out.push_back(QString::fromUtf8(e.child("Content").text().get()));
    return out;
  }
  // The content and thumbnail files of the data folder.
  std::set<QString> ClipFiles() const {
    std::set<QString> out;
    for (const QString& name : QDir(DataFolder()).entryList(QDir::Files))
      if (name != QStringLiteral("clipdata.xml") && !name.startsWith(QLatin1Char('.'))) out.insert(name);
    return out;
  }
  std::set<QString> FilesOf(std::initializer_list<TClipId> ids) const {
    std::set<QString> out;
    for (TClipId id : ids) {
      const TPvClipListRec* clip = History->Find(id);
      if (!clip) continue;
      const QString leaf = clip->FileName.mid(clip->FileName.lastIndexOf(QLatin1Char('/')) + 1);
      out.insert(leaf);
      if (QFile::exists(clip->FileName + QStringLiteral(".bmp"))) out.insert(leaf + QStringLiteral(".bmp"));
    }
    return out;
  }
  // A fresh history over the same data folder, as the next start has.
  void Restart() {
    History.reset();
    FreeXMLManager();
    History = std::make_unique<TClipHistory>();
    ASSERT_EQ(History->Load(), 0);
  }
  bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  std::shared_ptr<TFakeClipboard> Clipboard = std::make_shared<TFakeClipboard>();
  std::unique_ptr<TClipHistory> History;
};

// One clip's life as a table of operations: after each, the list, the
// stored entries and the data folder's files agree, and ids stay with their
// clips whatever else changes.
TEST_F(ClipHistoryTest, EveryChangeKeepsTheListTheStoreAndTheFilesInStep) {
  std::map<QString, TClipId> ids;  // by the text first captured into it
  const struct TStep {
    const char* Name;
    std::function<void()> Do;
    std::vector<QString> Texts;
  } steps[] = {
      {"capture a", [&] { ids["a"] = Capture(0, Text("a")); }, {"a"}},
      {"capture b", [&] { ids["b"] = Capture(0, Text("b")); }, {"a", "b"}},
      {"capture c", [&] { ids["c"] = Capture(0, Text("c")); }, {"a", "b", "c"}},
      {"capture into a", [&] { EXPECT_EQ(Capture(ids["a"], Text("a2")), ids["a"]); }, {"a2", "b", "c"}},
      {"move c first", [&] { History->Move(ids["c"], 0); }, {"c", "a2", "b"}},
      {"move c last", [&] { History->Move(ids["c"], 99); }, {"a2", "b", "c"}},
      {"delete b", [&] { EXPECT_EQ(History->Delete(ids["b"]), 0); }, {"a2", "c"}},
      {"capture d", [&] { ids["d"] = Capture(0, Text("d")); }, {"a2", "c", "d"}},
      {"delete a and d at once", [&] { EXPECT_EQ(History->Delete(std::vector<TClipId>{ids["a"], ids["d"]}), 0); }, {"c"}},
      {"delete one that is gone", [&] { EXPECT_EQ(History->Delete(ids["a"]), 0); }, {"c"}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Do();
    EXPECT_EQ(Texts(), step.Texts);
    EXPECT_EQ(StoredTexts(), step.Texts);
    std::set<QString> expected;
    for (int p = 0; p < History->Count(); ++p) {
      const QString& name = History->At(p)->FileName;
      expected.insert(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
    }
    EXPECT_EQ(ClipFiles(), expected);
    for (const auto& [text, id] : ids) {
      if (const TPvClipListRec* clip = History->Find(id)) {
        EXPECT_EQ(clip->Id, id) << text.toStdString();
      }
    }
  }
  // Ids are never given twice, also not by a load.
  std::set<TClipId> seen;
  for (const auto& [text, id] : ids) seen.insert(id);
  Restart();
  EXPECT_EQ(Texts(), (std::vector<QString>{"c"}));
  const TClipId reloaded = History->At(0)->Id;
  const TClipId next = History->Add();
  EXPECT_NE(reloaded, next);
  EXPECT_NE(reloaded, 0u);
}

// The views hear of every change by id, in the order they happen.
TEST_F(ClipHistoryTest, ObserversHearOfEachChangeByItsId) {
  std::vector<std::string> heard;
  auto note = [&heard](const char* what, TClipId id) { heard.push_back(what + std::to_string(id)); };
  QObject::connect(History.get(), &TClipHistory::ClipAdded, [&](TClipId id) { note("added ", id); });
  QObject::connect(History.get(), &TClipHistory::ClipCaptured, [&](TClipId id, bool) { note("captured ", id); });
  QObject::connect(History.get(), &TClipHistory::ClipMoved, [&](TClipId id, int, int) { note("moved ", id); });
  QObject::connect(History.get(), &TClipHistory::ClipsRemoved, [&](const QList<TClipId>& gone) {
    for (TClipId id : gone) note("removed ", id);
  });
  const TClipId a = Capture(0, Text("a"));
  const TClipId b = Capture(0, Text("b"));
  History->Move(b, 0);
  History->Delete(std::vector<TClipId>{a, b});
  const std::string sa = std::to_string(a), sb = std::to_string(b);
  EXPECT_EQ(heard, (std::vector<std::string>{"added " + sa, "captured " + sa, "added " + sb, "captured " + sb,
                                             "moved " + sb, "removed " + sa, "removed " + sb}));
}

// A capture that fails at any step leaves the clip exactly as it was: its
// content file, its thumbnail file, its type and text, and clipdata.xml.
TEST_F(ClipHistoryTest, ACaptureThatFailsAtAnyStepLeavesTheClipAsItWas) {
  const QByteArray picture = Png(QImage(40, 30, QImage::Format_RGB32));
  const QString xml = DataFolder() + QStringLiteral("clipdata.xml");
  const struct TCase {
    const char* Name;
    std::function<TClipboardSnapshot()> Snapshot;
    std::function<bool(TAtomicStep, const QString&)> Fault;  // null: none
  } cases[] = {
      {"a picture that does not decode at all", [&] { return Picture("\x89PNG not really"); }, nullptr},
      {"a clipboard with nothing readable", [&] {
         Clipboard->Clear();
         Clipboard->Offer(Clipboard->Id("application/x-thing"), std::nullopt);
         return TakeSnapshot(*Clipboard);
       }, nullptr},
      {"a reading that did not end", [&] { auto s = Text("new"); s.Complete = false; return s; }, nullptr},
      {"a secret", [&] {
         Text("new");
         Clipboard->Offer("x-kde-passwordManagerHint", "secret");
         return TakeSnapshot(*Clipboard);
       }, nullptr},
      {"the text's content file not written", [&] { return Text("new"); },
       [](TAtomicStep step, const QString& target) { return !(step == TAtomicStep::Write && !target.endsWith("clipdata.xml")); }},
      {"the text's content file not renamed", [&] { return Text("new"); },
       [](TAtomicStep step, const QString& target) { return !(step == TAtomicStep::Rename && !target.endsWith("clipdata.xml")); }},
      {"the picture's content file not flushed", [&] { return Picture(picture); },
       [](TAtomicStep step, const QString& target) { return !(step == TAtomicStep::Flush && !target.endsWith("clipdata.xml")); }},
      {"the picture's content file not renamed", [&] { return Picture(picture); },
       [](TAtomicStep step, const QString& target) { return !(step == TAtomicStep::Rename && !target.endsWith("clipdata.xml")); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TClipId id = Capture(0, Text("old"));
    ASSERT_NE(id, 0u);
    TPvClipListRec* clip = History->Find(id);
    ASSERT_TRUE(WriteFileAtomic(clip->FileName + QStringLiteral(".bmp"), "the old thumbnail"));
    const QByteArray oldFile = ReadAll(clip->FileName);
    const QByteArray oldXml = ReadAll(xml);
    const int count = History->Count();
    TClipboardSnapshot snapshot = c.Snapshot();
    if (c.Fault) SetAtomicFileFault(c.Fault);
    const bool secret = QByteArray(c.Name) == "a secret";
    EXPECT_EQ(History->Capture(id, std::move(snapshot)), secret ? 0 : -12);
    // A new clip that fails goes again, leaving nothing behind.
    EXPECT_EQ(History->Capture(0, c.Snapshot()), secret ? 0 : -12);
    SetAtomicFileFault(nullptr);
    EXPECT_EQ(History->Count(), count);
    ASSERT_EQ(History->Find(id), clip);
    EXPECT_EQ(clip->ClipType, 0);
    EXPECT_EQ(clip->Content, QStringLiteral("old"));
    EXPECT_EQ(ReadAll(clip->FileName), oldFile);
    EXPECT_EQ(ReadAll(clip->FileName + QStringLiteral(".bmp")), QByteArray("the old thumbnail"));
    EXPECT_EQ(ReadAll(xml), oldXml);
    EXPECT_EQ(ClipFiles(), FilesOf({id}));
    History->Delete(id);
  }
}

// A picture is stored at once and its thumbnail follows; a thumbnail made
// for a clip that was captured again meanwhile never reaches it.
TEST_F(ClipHistoryTest, AThumbnailReachesOnlyTheCaptureItWasMadeFor) {
  QImage image(300, 120, QImage::Format_RGB32);
  image.fill(Qt::red);
  std::vector<TClipId> ready;
  QObject::connect(History.get(), &TClipHistory::ThumbnailReady, [&ready](TClipId id) { ready.push_back(id); });
  const TClipId id = Capture(0, Picture(Png(image)));
  ASSERT_NE(id, 0u);
  EXPECT_EQ(History->Find(id)->ClipType, 1);
  EXPECT_EQ(StoredTexts().size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return ready.size() == 1; }));
  EXPECT_EQ(ready[0], id);
  EXPECT_FALSE(History->Find(id)->Bitmap->isNull());
  EXPECT_TRUE(QFile::exists(History->Find(id)->FileName + QStringLiteral(".bmp")));

  // Captured again as text before the picture's thumbnail came: the text wins.
  const TClipId twice = Capture(0, Picture(Png(image)));
  Capture(twice, Text("text now"));
  const TClipId marker = Capture(0, Picture(Png(image)));  // a later thumbnail, to wait for
  ASSERT_TRUE(WaitFor([&] { return ready.size() >= 2; }));
  for (TClipId made : ready) EXPECT_NE(made, twice);
  EXPECT_EQ(ready.back(), marker);
  EXPECT_EQ(History->Find(twice)->ClipType, 0);
  EXPECT_EQ(History->Find(twice)->Content, QStringLiteral("text now"));
}

}  // namespace
