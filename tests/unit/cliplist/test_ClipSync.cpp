// Sync with the real clip history: another machine is a second device
// writing into the same folder in the folder's own format (what the engine
// would bring), and this machine's side is read back from the folder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <set>

#include "clipboard/ContentFile.h"
#include "cliplist/ClipHistory.h"
#include "cliplist/ClipSync.h"
#include "diag/OperationLog.h"
#include "store/SyncReplica.h"
#include "store/umgrXML.h"
#include "tests/support/ClipboardRead.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/RecordingPlatform.h"

namespace {

constexpr int32_t kCtrlAlt1 = 0x4000 | 0x8000 | '1';
constexpr int32_t kCtrlAlt2 = 0x4000 | 0x8000 | '2';

QByteArray ContentFile(const QByteArray& text) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  TContentWriter w(buffer);
  w.WriteByte(kContentListStart);
  for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
    w.WriteInteger(0xC000);
    w.WriteString(name);
    w.WriteInteger(static_cast<int32_t>(text.size()));
    w.WriteBytes(text.constData(), text.size());
  }
  w.WriteByte(kContentListEnd);
  return out;
}

class ClipSyncTest : public TPlatformTest {
protected:
  void SetUp() override {
    Extra.Clipboard = Clipboard;
    TPlatformTest::SetUp();
    QDir().mkpath(DataFolder());
    History = std::make_unique<TClipHistory>();
    ASSERT_EQ(History->Load(), 0);
  }
  void TearDown() override {
    Sync.reset();
    History.reset();
    TPlatformTest::TearDown();
  }
  void StartSync() {
    Sync = std::make_unique<TClipSync>(*History, DataFolder());
    Sync->SetFolder(Folder.path());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(DataFolder() + QStringLiteral("sync-clips")); }));
  }
  // A capture as the user makes one, once it has ended (stored or not).
  int8_t CaptureEnded(TClipboardSnapshot snapshot, TClipId* captured) {
    bool ended = false;
    int8_t result = 1;
    History->Capture(0, std::move(snapshot), [&](int8_t r, TClipId c) {
      ended = true;
      result = r;
      *captured = c;
    });
    EXPECT_TRUE(WaitFor([&] { return ended; }));
    return result;
  }
  TClipId Capture(const QByteArray& text) {
    Clipboard->Clear();
    Clipboard->Offer("UTF8_STRING", text);
    TClipId id = 0;
    EXPECT_EQ(CaptureEnded(ReadClipboardNow(), &id), 0);
    return id;
  }
  // The other machine adds a clip: its payload file first, then its event.
  TSyncClipKey OtherAdds(const QByteArray& text, std::array<int32_t, 3> keys = {}, bool damagePayload = false) {
    const QByteArray bytes = ContentFile(text);
    std::optional<TSyncPayload> payload = Other.Folder().WritePayload(bytes);
    EXPECT_TRUE(payload);
    if (damagePayload) {
      QFile f(Folder.path() + QLatin1Char('/') + Other.Self().Hex() + QLatin1Char('/') + payload->FileName());
      f.open(QIODevice::WriteOnly);
      f.write(QByteArray(bytes).replace(text, QByteArray(text.size(), 'X')));
    }
    TSyncEvent e;
    e.Kind = TSyncEventKind::Add;
    e.Clip = Other.NewClipKey();
    e.Text = QString::fromUtf8(text);
    e.Payloads = {*payload};
    e.ShortCuts = keys;
    e.ShortCutMask = 7;
    EXPECT_TRUE(Other.Publish({e}));
    return e.Clip;
  }
  std::vector<QString> Texts() const {
    std::vector<QString> out;
    for (int p = 0; p < History->Count(); ++p) out.push_back(History->At(p)->Content);
    return out;
  }
  // What this machine published, as the other machine reads it.
  std::vector<QString> Published() {
    Other.Scan();
    std::vector<QString> out;
    for (const TSyncClip* c : Other.Model().Clips()) out.push_back(c->Text);
    return out;
  }
  bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  bool LogHas(const QString& part) const {
    for (int i = 0; i < GetOperationLog().RowCount(); ++i)
      if (GetOperationLog().Row(i).Message.contains(part)) return true;
    return false;
  }

  std::shared_ptr<TFakeClipboard> Clipboard = std::make_shared<TFakeClipboard>();
  std::unique_ptr<TClipHistory> History;
  std::unique_ptr<TClipSync> Sync;
  QTemporaryDir Folder;
  TSyncReplica Other{TSyncFolder(Folder.path(), TSyncDeviceId::Random())};
};

TEST_F(ClipSyncTest, ClipsTravelBothWaysWithTheirBytesAndShortcuts) {
  const TClipId before = Capture("made before sync");
  StartSync();
  // Clips made before sync are published when it starts.
  ASSERT_TRUE(WaitFor([&] { return Published() == std::vector<QString>{QStringLiteral("made before sync")}; }));
  // The payload is the clip's content file, byte for byte.
  const TSyncClip* mine = Other.Model().Clips()[0];
  QByteArray payload;
  ASSERT_EQ(Other.Folder().ReadPayload(mine->PayloadDevice, mine->Payloads[0], &payload), TSyncFileState::Ok);
  QFile content(History->Find(before)->FileName);
  ASSERT_TRUE(content.open(QIODevice::ReadOnly));
  EXPECT_EQ(payload, content.readAll());

  // A clip of the other machine arrives at the end, with its bytes and its
  // free shortcut; the tooltip line names the machine.
  int notices = 0;
  QObject::connect(Sync.get(), &TClipSync::Notice, [&notices] { ++notices; });
  TSyncEvent name;
  name.Kind = TSyncEventKind::Name;
  name.Name = QStringLiteral("laptop");
  ASSERT_TRUE(Other.Publish({name}));
  OtherAdds("from the laptop", {0, 0, kCtrlAlt1});
  ASSERT_TRUE(WaitFor([&] { return Texts().size() == 2; }));
  const TPvClipListRec* arrived = History->At(1);
  EXPECT_EQ(arrived->Content, QStringLiteral("from the laptop"));
  EXPECT_EQ(arrived->ShortCuts, (std::array<int32_t, 3>{0, 0, kCtrlAlt1}));
  ASSERT_TRUE(History->Restore(arrived->Id));
  EXPECT_EQ(Clipboard->Data("UTF8_STRING"), QByteArray("from the laptop"));
  EXPECT_EQ(arrived->Origin, QStringLiteral("laptop"));
  EXPECT_EQ(notices, 0);

  // A shortcut already taken here stays with the local clip; the arriving
  // one comes without it, said once.
  OtherAdds("wants ctrl+alt+1", {kCtrlAlt1, kCtrlAlt2, 0});
  ASSERT_TRUE(WaitFor([&] { return Texts().size() == 3; }));
  EXPECT_EQ(History->At(2)->ShortCuts, (std::array<int32_t, 3>{0, kCtrlAlt2, 0}));
  EXPECT_EQ(History->At(1)->ShortCuts, (std::array<int32_t, 3>{0, 0, kCtrlAlt1}));
  EXPECT_EQ(notices, 1);
  // The shortcut kept local is not taken away from the other machines.
  Capture("a later clip");
  ASSERT_TRUE(WaitFor([&] { return Published().size() == 4; }));
  EXPECT_EQ(Other.Model().Clips()[2]->ShortCuts, (std::array<int32_t, 3>{kCtrlAlt1, kCtrlAlt2, 0}));
}

TEST_F(ClipSyncTest, DeletionsTravelAndADamagedPayloadCostsNothing) {
  Capture("one");
  Capture("two");
  StartSync();
  ASSERT_TRUE(WaitFor([&] { return Published().size() == 2; }));
  // Deleted here: deleted there.
  History->Delete(History->At(0)->Id);
  ASSERT_TRUE(WaitFor([&] { return Published() == std::vector<QString>{QStringLiteral("two")}; }));
  // Deleted there: deleted here.
  TSyncEvent del;
  del.Kind = TSyncEventKind::Delete;
  del.Clip = Other.Model().Clips()[0]->Key;
  ASSERT_TRUE(Other.Publish({del}));
  ASSERT_TRUE(WaitFor([&] { return Texts().empty(); }));
  // A payload whose bytes do not match its hash is skipped with a log line;
  // the next good clip still arrives.
  Capture("local");
  OtherAdds("damaged", {}, true);
  OtherAdds("good");
  // The same list, in the same order, on both machines (but for the clip
  // whose bytes never came).
  auto arrivable = [&] {
    std::vector<QString> out = Published();
    std::erase(out, QStringLiteral("damaged"));
    return out;
  };
  ASSERT_TRUE(WaitFor([&] { return Texts().size() == 2 && Texts() == arrivable(); })) << Texts().size();
  const std::vector<QString> texts = Texts();
  EXPECT_EQ(std::set<QString>(texts.begin(), texts.end()), (std::set<QString>{QStringLiteral("local"), QStringLiteral("good")}));
  EXPECT_TRUE(LogHas(QStringLiteral("wrong hash")));
}

TEST_F(ClipSyncTest, ARestartPublishesNothingAgainAndAStoreThatDidNotLoadDeletesNothing) {
  Capture("kept");
  StartSync();
  ASSERT_TRUE(WaitFor([&] { return Published().size() == 1; }));
  const QString log = Folder.path() + QLatin1Char('/') + LoadOrCreateSyncDevice(DataFolder())->Hex() + QStringLiteral("/events");
  const qint64 size = QFileInfo(log).size();
  // The next run: nothing new to publish.
  Sync.reset();
  History.reset();
  FreeXMLManager();
  History = std::make_unique<TClipHistory>();
  ASSERT_EQ(History->Load(), 0);
  StartSync();
  QCoreApplication::processEvents();
  // A clip of the other machine is the later event that shows this run's first list was taken in.
  OtherAdds("marker");
  ASSERT_TRUE(WaitFor([&] { return Texts().size() == 2; }));
  EXPECT_EQ(QFileInfo(log).size(), size);
  // A run whose clipdata.xml does not load (damaged) finds no clips: it
  // must not take them from the other machines.
  Sync.reset();
  History.reset();
  FreeXMLManager();
  QFile xml(DataFolder() + QStringLiteral("clipdata.xml"));
  ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
  xml.write("<not xml");
  xml.close();
  History = std::make_unique<TClipHistory>();
  History->Load();
  StartSync();
  OtherAdds("second marker");
  ASSERT_TRUE(WaitFor([&] { Other.Scan(); return Other.Model().Clips().size() == 3; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(Published(), (std::vector<QString>{QStringLiteral("kept"), QStringLiteral("marker"), QStringLiteral("second marker")}));
}

TEST_F(ClipSyncTest, MovesHereAreTheOrderThere) {
  Capture("a");
  Capture("b");
  Capture("c");
  StartSync();
  const std::vector<QString> abc = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  ASSERT_TRUE(WaitFor([&] { return Published() == abc; }));
  // To the front, between two, to the end: every machine's order follows.
  History->Move(History->At(2)->Id, 0);
  ASSERT_TRUE(WaitFor([&] { return Published() == std::vector<QString>{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}; }));
  History->Move(History->At(2)->Id, 1);
  ASSERT_TRUE(WaitFor([&] { return Published() == std::vector<QString>{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}; }));
  History->Move(History->At(0)->Id, 2);
  ASSERT_TRUE(WaitFor([&] { return Published() == std::vector<QString>{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}; }));
  // A move on the other machine is the order here.
  TSyncEvent move;
  move.Kind = TSyncEventKind::Move;
  move.Clip = Other.Model().Clips()[2]->Key;  // c to the front
  move.Position = SyncPositionBetween({}, Other.Model().Clips()[0]->Position);
  ASSERT_TRUE(Other.Publish({move}));
  ASSERT_TRUE(WaitFor([&] { return Texts() == std::vector<QString>{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}; }));
  EXPECT_EQ(Texts(), Published());
}

TEST_F(ClipSyncTest, AnUndoneDeleteBringsTheClipBackEverywhereAtItsPlace) {
  History->SetUndoable(true);
  Capture("a");
  Capture("b");
  Capture("c");
  StartSync();
  ASSERT_TRUE(WaitFor([&] { return Published().size() == 3; }));
  History->Delete(History->At(1)->Id);
  ASSERT_TRUE(WaitFor([&] { return Published() == std::vector<QString>{QStringLiteral("a"), QStringLiteral("c")}; }));
  ASSERT_EQ(History->UndoDelete().size(), 1);
  const std::vector<QString> abc = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  ASSERT_EQ(Texts(), abc);
  ASSERT_TRUE(WaitFor([&] { return Published() == abc; }));
}

TEST_F(ClipSyncTest, SecretsNeverReachTheFolder) {
  StartSync();
  Clipboard->Clear();
  Clipboard->Offer("UTF8_STRING", "hunter2-password");
  Clipboard->Offer("x-kde-passwordManagerHint", "secret");
  TClipId id = 1;
  EXPECT_EQ(CaptureEnded(ReadClipboardNow(), &id), 0);
  EXPECT_EQ(id, 0u);
  // The next clip is published: the secret would have gone before it.
  Capture("after the secret");
  ASSERT_TRUE(WaitFor([&] { return Published() == std::vector<QString>{QStringLiteral("after the secret")}; }));
  QDirIterator files(Folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile f(files.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("hunter2")) << f.fileName().toStdString();
  }
}

}  // namespace
