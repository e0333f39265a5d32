// The clip history without a window: captures from an in-memory clipboard,
// moves, deletions and loads, checked against the list, the files of the
// data folder and clipdata.xml on disk.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include "clipboard/Thumbnail.h"
#include "cliplist/ClipHistory.h"
#include "platform/posix/AtomicFile.h"
#include "store/ClipJournal.h"
#include "store/umgrXML.h"
#include "tests/support/ClipboardRead.h"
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
    return ReadClipboardNow();
  }
  TClipboardSnapshot Picture(const QByteArray& bytes) {
    Clipboard->Clear();
    Clipboard->Offer("image/png", bytes);
    return ReadClipboardNow();
  }
  // A capture to its end (the writer's answer), with what it ended with.
  int8_t CaptureEnded(TClipId into, TClipboardSnapshot snapshot, TClipId* captured = nullptr) {
    bool ended = false;
    int8_t result = 1;
    TClipId id = 0;
    const int8_t begun = History->Capture(into, std::move(snapshot), [&](int8_t r, TClipId c) {
      ended = true;
      result = r;
      id = c;
    });
    EXPECT_TRUE(WaitFor([&] { return ended; }));
    if (begun != 0) {
      EXPECT_EQ(result, begun);
    }
    if (captured) *captured = id;
    return result;
  }
  TClipId Capture(TClipId into, TClipboardSnapshot snapshot) {
    TClipId id = 0;
    EXPECT_EQ(CaptureEnded(into, std::move(snapshot), &id), 0);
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
         return ReadClipboardNow();
       }, nullptr},
      {"a reading that did not end", [&] { auto s = Text("new"); s.Complete = false; return s; }, nullptr},
      {"a secret", [&] {
         Text("new");
         Clipboard->Offer("x-kde-passwordManagerHint", "secret");
         return ReadClipboardNow();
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
  // Only a file that could not be written is a store failure to tell.
  int notStored = 0;
  QObject::connect(History.get(), &TClipHistory::CaptureNotStored, [&](const QString& error) {
    ++notStored;
    EXPECT_FALSE(error.isEmpty());
  });
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    notStored = 0;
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
    EXPECT_EQ(CaptureEnded(id, std::move(snapshot)), secret ? 0 : -12);
    // A new clip that fails never joins the list, leaving nothing behind.
    EXPECT_EQ(CaptureEnded(0, c.Snapshot()), secret ? 0 : -12);
    SetAtomicFileFault(nullptr);
    EXPECT_EQ(History->Count(), count);
    ASSERT_EQ(History->Find(id), clip);
    EXPECT_EQ(clip->ClipType, 0);
    EXPECT_EQ(clip->Content, QStringLiteral("old"));
    EXPECT_EQ(ReadAll(clip->FileName), oldFile);
    EXPECT_EQ(ReadAll(clip->FileName + QStringLiteral(".bmp")), QByteArray("the old thumbnail"));
    EXPECT_EQ(ReadAll(xml), oldXml);
    EXPECT_EQ(ClipFiles(), FilesOf({id}));
    EXPECT_EQ(notStored, c.Fault ? 2 : 0) << "once for each capture the disk refused";
    History->Delete(id);
  }
}

// A capture handed to the writer is stored whole even when the program ends
// before its answer came: the next start lists it with its content file.
TEST_F(ClipHistoryTest, ACaptureUnderWayWhenTheProgramEndsIsStored) {
  std::vector<int8_t> ends;
  ASSERT_EQ(History->Capture(0, Text("copied as the program ended"), [&ends](int8_t result, TClipId) { ends.push_back(result); }), 0);
  Restart();
  EXPECT_EQ(ends, std::vector<int8_t>{0});
  EXPECT_EQ(Texts(), std::vector<QString>{QStringLiteral("copied as the program ended")});
  EXPECT_EQ(StoredTexts(), std::vector<QString>{QStringLiteral("copied as the program ended")});
  ASSERT_EQ(History->Count(), 1);
  EXPECT_EQ(ClipFiles(), FilesOf({History->At(0)->Id}));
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

// Deleted clips come back with Undo: in their places, with their files byte
// for byte (moved aside meanwhile, so no leftover pass sees them), their
// store entries in list order and their shortcuts. Files nothing can bring
// back any more are removed.
TEST_F(ClipHistoryTest, UndoBringsDeletedClipsBackWithTheirFilesAndPlaces) {
  History->SetUndoable(true);
  QImage image(300, 120, QImage::Format_RGB32);
  image.fill(Qt::blue);
  std::vector<TClipId> ready;
  QObject::connect(History.get(), &TClipHistory::ThumbnailReady, [&ready](TClipId id) { ready.push_back(id); });
  const TClipId a = Capture(0, Text("a"));
  const TClipId picture = Capture(0, Picture(Png(image)));
  const TClipId c = Capture(0, Text("c"));
  const TClipId d = Capture(0, Text("d"));
  ASSERT_TRUE(WaitFor([&] { return !ready.empty(); }));
  History->SetShortCut(a, 2, 0x4031);
  History->SetShortCut(c, 0, 0x4032);
  std::map<QString, QByteArray> before;
  for (const QString& name : ClipFiles()) before[name] = ReadAll(DataFolder() + name);
  ASSERT_EQ(before.size(), 5u) << "four content files and a thumbnail";
  const QString aside = DataFolder() + QLatin1String(TClipHistory::kUndoFolder);
  std::vector<QList<TClipId>> restored;
  QObject::connect(History.get(), &TClipHistory::ClipsRestored, [&](const QList<TClipId>& ids) { restored.push_back(ids); });

  // Two deletes, undone last first.
  ASSERT_EQ(History->Delete(std::vector<TClipId>{a, picture, d}), 0);
  ASSERT_EQ(History->Delete(c), 0);
  EXPECT_EQ(History->Count(), 0);
  EXPECT_TRUE(ClipFiles().empty()) << "nothing of them is listed in the data folder";
  EXPECT_EQ(QDir(aside).entryList(QDir::Files).size(), 5u);
  EXPECT_TRUE(StoredTexts().empty());
  History->RemoveLeftovers();  // what a start's pass would do: the aside files stay
  EXPECT_EQ(QDir(aside).entryList(QDir::Files).size(), 5u);

  // A clip made since takes c's shortcut and the last hotkey index.
  const TClipId e = Capture(0, Text("e"));
  History->SetShortCut(e, 1, 0x4032);
  ASSERT_TRUE(History->CanUndoDelete());
  EXPECT_EQ(History->UndoCount(), 1);
  EXPECT_EQ(History->UndoDelete(), QList<TClipId>{c});
  EXPECT_EQ(Texts(), (std::vector<QString>{"c", "e"}));
  EXPECT_EQ(History->Find(c)->ShortCuts[0], 0) << "e holds that shortcut now";
  EXPECT_NE(History->Find(c)->ClipIndex, History->Find(e)->ClipIndex);
  EXPECT_EQ(History->UndoCount(), 3);
  EXPECT_EQ(History->UndoDelete(), (QList<TClipId>{a, picture, d}));
  EXPECT_FALSE(History->CanUndoDelete());
  EXPECT_EQ(Texts(), (std::vector<QString>{"a", "", "c", "d", "e"}));
  EXPECT_EQ(StoredTexts(), Texts()) << "clipdata.xml in the list's order";
  EXPECT_EQ(History->Find(a)->ShortCuts[2], 0x4031);
  EXPECT_EQ(History->Find(picture)->ClipType, 1);
  EXPECT_FALSE(History->Find(picture)->Bitmap->isNull());
  for (const auto& [name, bytes] : before) EXPECT_EQ(ReadAll(DataFolder() + name), bytes) << name.toStdString();
  EXPECT_FALSE(QFileInfo::exists(aside)) << "the undo folder goes with its last clip";
  EXPECT_EQ(restored, (std::vector<QList<TClipId>>{{c}, {a, picture, d}}));
  EXPECT_EQ(History->UndoDelete(), QList<TClipId>{}) << "nothing more to undo";

  // After a restart the clips read back as they were.
  Restart();
  EXPECT_EQ(Texts(), (std::vector<QString>{"a", "", "c", "d", "e"}));
  EXPECT_EQ(History->At(0)->ShortCuts[2], 0x4031);

  // What can no longer come back is removed: at the end of the history, and
  // at the next load after a run that ended without it.
  History->SetUndoable(true);
  ASSERT_EQ(History->Delete(History->At(0)->Id), 0);
  EXPECT_EQ(QDir(aside).entryList(QDir::Files).size(), 1u);
  History->DropUndo();
  EXPECT_FALSE(QFileInfo::exists(aside));
  EXPECT_EQ(ClipFiles().size(), 5u) << "the picture's two files, c, d and e";
  ASSERT_EQ(History->At(0)->ClipType, 1);
  ASSERT_EQ(History->Delete(History->At(0)->Id), 0);  // the picture
  EXPECT_EQ(QDir(aside).entryList(QDir::Files).size(), 2u);
  History.reset();
  EXPECT_FALSE(QFileInfo::exists(aside)) << "the end of the history removes them";
  // A run killed while clips waited aside.
  QDir().mkpath(aside);
  QFile stale(aside + QStringLiteral("/") + QString(32, QLatin1Char('F')) + QStringLiteral("1"));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  FreeXMLManager();
  History = std::make_unique<TClipHistory>();
  ASSERT_EQ(History->Load(), 0);
  EXPECT_FALSE(QFileInfo::exists(aside)) << "the load removes what an earlier run left aside";
  EXPECT_EQ(Texts(), (std::vector<QString>{"c", "d", "e"}));
}

// A store too large to be saved whole at each change: a delete of most of
// its clips is one journal record and its files go aside on the worker; the
// undo brings them back in one record, in order and byte for byte, and a
// restart (or a crash after the undo) finds them. A crash between the delete
// and its undo leaves them deleted, and the next start clears the undo folder.
TEST_F(ClipHistoryTest, UndoOfALargeDeleteGoesThroughTheJournal) {
  const QString xmlPath = DataFolder() + QStringLiteral("clipdata.xml");
  const QString journalPath = DataFolder() + QStringLiteral("clipdata.journal");
  const QString aside = DataFolder() + QLatin1String(TClipHistory::kUndoFolder);
  constexpr int kClips = 320;
  History.reset();
  FreeXMLManager();
  std::map<QString, QByteArray> files;  // leaf -> bytes
  std::vector<QString> order;           // texts, first to last
  {
    ASSERT_EQ(GetXMLManager()->LoadXML(), 0);
    TXmlSaveBatch batch(GetXMLManager());
    std::mt19937 random(7);
    for (int i = 0; i < kClips; ++i) {
      TPvClipListRec e;
      // The program's own names: a leftover pass only removes those.
      QString leaf;
      for (int k = 0; k < 4; ++k) leaf += QStringLiteral("%1").arg(random(), 8, 16, QLatin1Char('0')).toUpper();
      leaf += QString::number(1000000 + i);
      e.FileName = DataFolder() + leaf;
      e.Content = QStringLiteral("clip %1 ").arg(i) + QString(2000, QChar(u'a' + i % 26));
      ASSERT_EQ(GetXMLManager()->WriteClip(e), 0);
      QByteArray bytes(100 + i, '\0');
      for (char& b : bytes) b = static_cast<char>(random());
      QFile f(e.FileName);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
      files[leaf] = bytes;
      order.push_back(e.Content);
    }
  }
  FreeXMLManager();
  const QByteArray original = ReadAll(xmlPath);
  ASSERT_GT(original.size(), 600 << 10) << "past the bound of a whole save";
  auto filesAsBefore = [&](const std::vector<QString>& texts) {
    for (int p = 0; p < History->Count(); ++p) {
      const TPvClipListRec* clip = History->At(p);
      const QString leaf = clip->FileName.mid(clip->FileName.lastIndexOf(QLatin1Char('/')) + 1);
      EXPECT_EQ(ReadAll(clip->FileName), files[leaf]) << leaf.toStdString();
    }
    std::set<QString> listed;
    for (int p = 0; p < History->Count(); ++p) listed.insert(QFileInfo(History->At(p)->FileName).fileName());
    std::set<QString> present;
    for (const QString& name : ClipFiles())
      if (name != QStringLiteral("clipdata.journal")) present.insert(name);
    EXPECT_EQ(present, listed) << "the data folder holds the listed clips' files, and no others";
    EXPECT_EQ(Texts(), texts);
  };
  // Most clips, in runs and alone: every clip but each 16th.
  auto doomedIds = [&] {
    std::vector<TClipId> ids;
    for (int p = 0; p < History->Count(); ++p)
      if (p % 16 != 0) ids.push_back(History->At(p)->Id);
    return ids;
  };
  std::vector<QString> kept;
  for (int i = 0; i < kClips; i += 16) kept.push_back(order[size_t(i)]);

  History = std::make_unique<TClipHistory>();
  ASSERT_EQ(History->Load(), 0);
  History->SetUndoable(true);
  ASSERT_EQ(History->Count(), kClips);
  const std::vector<TClipId> doomed = doomedIds();
  ASSERT_GE(doomed.size(), 256u) << "the deletion's files go on the worker";
  ASSERT_EQ(History->Delete(doomed), 0);
  EXPECT_EQ(Texts(), kept);
  EXPECT_EQ(ReadAll(xmlPath), original) << "the deletion is a journal record, not a whole save";
  TLoadedStore onDisk = LoadStoreWithJournal(xmlPath);
  ASSERT_EQ(onDisk.Store.Clips.size(), kept.size());
  ASSERT_EQ(History->UndoCount(), int(doomed.size()));

  // The undo waits for the files to be aside, brings them back, and stores
  // the clips back in one record.
  const uint64_t journalBefore = QFileInfo(journalPath).size();
  const QList<TClipId> back = History->UndoDelete();
  EXPECT_EQ(back.size(), qsizetype(doomed.size()));
  EXPECT_FALSE(QFileInfo::exists(aside));
  filesAsBefore(order);
  EXPECT_EQ(ReadAll(xmlPath), original) << "the undo is a journal record too";
  TJournalRead read = ReadJournalBytes(ReadAll(journalPath).toStdString(), FingerprintOf(original.toStdString()));
  ASSERT_TRUE(read.Applies);
  ASSERT_EQ(read.Changes.size(), 2u) << "one record for the delete, one for the undo";
  EXPECT_EQ(read.Changes[1].Op, TJournalOp::Insert);
  EXPECT_GT(QFileInfo(journalPath).size(), int64_t(journalBefore));
  // A crash now: the journal replayed gives the list in order.
  onDisk = LoadStoreWithJournal(xmlPath);
  ASSERT_EQ(onDisk.Store.Clips.size(), size_t(kClips));
  for (int p = 0; p < kClips; ++p) EXPECT_EQ(onDisk.Store.Clips[size_t(p)].FileName, History->At(p)->FileName) << p;
  Restart();
  filesAsBefore(order);

  // A run killed between a delete and its undo: the clips stay deleted,
  // their files go, and the undo folder is cleared at the next start.
  History.reset();
  FreeXMLManager();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto history = std::make_unique<TClipHistory>();
    if (history->Load() != 0) _exit(3);
    history->SetUndoable(true);
    std::vector<TClipId> ids;
    for (int p = 0; p < history->Count(); ++p)
      if (p % 16 != 0) ids.push_back(history->At(p)->Id);
    _exit(history->Delete(ids) == 0 ? 0 : 4);  // killed: no destructor runs
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  History = std::make_unique<TClipHistory>();
  ASSERT_EQ(History->Load(), 0);
  EXPECT_FALSE(QFileInfo::exists(aside));
  filesAsBefore(kept);
}

// Without undo (tests, tools), a delete removes the files at once.
TEST_F(ClipHistoryTest, WithoutUndoADeleteRemovesTheFiles) {
  const TClipId a = Capture(0, Text("a"));
  ASSERT_EQ(History->Delete(a), 0);
  EXPECT_FALSE(History->CanUndoDelete());
  EXPECT_TRUE(ClipFiles().empty());
  EXPECT_FALSE(QFileInfo::exists(DataFolder() + QLatin1String(TClipHistory::kUndoFolder)));
}

// A picture whose thumbnail file was lost (the run ended before it was
// written) gets it made again from its content file at the next load, in
// whatever form the file keeps the picture.
TEST_F(ClipHistoryTest, ALoadMakesAMissingThumbnailFromTheContentFile) {
  enum TKind { PngAlone, PngAndBmps, BmpAlone };
  const struct {
    const char* What;
    TKind Kind;
    QColor Fill;  // each its own, so that no capture is taken for an earlier one
  } cases[] = {
      {"a PNG", PngAlone, Qt::darkGreen},
      {"a PNG with BMPs made from it", PngAndBmps, Qt::darkBlue},
      {"a BMP alone, compressed", BmpAlone, Qt::darkRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Restart();
    std::vector<TClipId> ready;
    auto listen = [&] {
      QObject::connect(History.get(), &TClipHistory::ThumbnailReady, [&ready](TClipId id) { ready.push_back(id); });
    };
    listen();
    Capture(0, Text("text"));
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(c.Fill);
    const QByteArray bmp = EncodeBmp32(image, image.width(), image.height());
    Clipboard->Clear();
    if (c.Kind != BmpAlone) Clipboard->Offer("image/png", Png(image));
    if (c.Kind != PngAlone) Clipboard->Offer("image/bmp", bmp);
    if (c.Kind == PngAndBmps) Clipboard->Offer("image/x-bmp", bmp);
    const TClipId picture = Capture(0, ReadClipboardNow());
    const QString fileName = History->Find(picture)->FileName;
    const QString thumbnail = fileName + QStringLiteral(".bmp");
    // Made on the worker, or at once when the picture is not kept as it is.
    ASSERT_TRUE(WaitFor([&] { return History->Find(picture)->ThumbnailTicket == 0 && QFileInfo(thumbnail).isFile(); }));
    const QByteArray made = ReadAll(thumbnail);
    ASSERT_FALSE(made.isEmpty());
    ASSERT_TRUE(QFile::remove(thumbnail));

    ready.clear();
    Restart();
    listen();
    ASSERT_TRUE(WaitFor([&] { return ready.size() == 1; }));
    const TPvClipListRec* clip = nullptr;
    for (int p = 0; p < History->Count(); ++p)
      if (History->At(p)->FileName == fileName) clip = History->At(p);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(ready[0], clip->Id);
    EXPECT_EQ(ReadAll(thumbnail), made) << "the same thumbnail as the capture made";
    EXPECT_EQ(clip->Bitmap->size(), QImage(QString(thumbnail), "BMP").size());
    // With the thumbnail in place nothing is made again: the next thumbnail
    // ready is a new capture's.
    ready.clear();
    Restart();
    listen();
    image.fill(c.Fill.lighter(170));
    const TClipId later = Capture(0, Picture(Png(image)));
    ASSERT_TRUE(WaitFor([&] { return !ready.empty(); }));
    EXPECT_EQ(ready, std::vector<TClipId>{later});
  }
}

}  // namespace
