#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <map>
#include <random>
#include <set>

#include "diag/OperationLog.h"
#include "platform/posix/AtomicFile.h"
#include "store/ClipJournal.h"
#include "store/JournaledStore.h"
#include "store/LeanClipList.h"
#include "store/PvClipListRec.h"
#include "store/umgrXML.h"
#include "tests/support/RecordingPlatform.h"
#include "tests/unit/store/StoreTestUtil.h"

namespace {

const QString kCut = QStringLiteral("클립 저널의 끝이 손상되어 마지막 온전한 기록에서 잘라냈습니다.");

std::string Std(const QByteArray& b) { return std::string(b.constData(), static_cast<size_t>(b.size())); }
QByteArray Qt(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// What a clip is to a user of the list: everything but the id and number.
struct TShown {
  QString FileName, Content;
  uint8_t Kind;
  std::array<int32_t, 3> Keys;
  bool operator==(const TShown&) const = default;
};
std::vector<TShown> Shown(const std::vector<TLeanClip>& clips) {
  std::vector<TShown> out;
  for (const TLeanClip& c : clips) out.push_back({c.FileName, QString::fromStdString(ContentForXml(c.Content)), c.Kind, c.ShortCuts});
  return out;
}
// Where two files part, with a little of each from there.
std::string Difference(const QByteArray& a, const QByteArray& b) {
  qsizetype at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", apart at " + std::to_string(at) + ": \"" +
         a.mid(at, 60).toStdString() + "\" vs \"" + b.mid(at, 60).toStdString() + "\"";
}

std::string Describe(const std::vector<TShown>& clips) {
  std::string s;
  for (const TShown& c : clips) s += "[" + c.Content.left(8).toStdString() + "|" + std::to_string(c.Kind) + "|" + std::to_string(c.Keys[0]) + "]";
  return s;
}

class Journal : public TPlatformTest {
protected:
  void SetUp() override {
    TPlatformTest::SetUp();
    QDir().mkpath(DataFolder());
  }
  void TearDown() override {
    SetAtomicFileFault({});
    SetJournalFault({});
    FreeXMLManager();
    TPlatformTest::TearDown();
  }
  QString XmlPath() const { return DataFolder() + QStringLiteral("clipdata.xml"); }
  QString JournalPath() const { return DataFolder() + QStringLiteral("clipdata.journal"); }

  TLeanClip Clip(const QString& name, const QString& content, uint8_t kind = 0, std::array<int32_t, 3> keys = {}) {
    TLeanClip c;
    c.FileName = DataFolder() + name;
    c.Content = content;
    c.Kind = kind;
    c.ShortCuts = keys;
    return c;
  }

  int CutLines() {
    int n = 0;
    for (int i = 0; i < GetOperationLog().RowCount(); ++i)
      if (GetOperationLog().Row(i).Message == kCut) ++n;
    return n;
  }

  // The bytes a whole save of the loaded document writes for the file as it is.
  QByteArray FullSave() {
    FreeXMLManager();
    if (GetXMLManager()->LoadXML() != 0 && !GetXMLManager()->IsActive()) return "<no load>";
    if (GetXMLManager()->SaveXML() != 0) return "<no save>";
    FreeXMLManager();
    return ReadBytes(XmlPath());
  }
};

// Texts that take every road of the writer: Korean (EUC-KR), characters
// EUC-KR lacks (references, the CDATA section closed around them), the end
// of a CDATA section, markup characters, characters XML forbids, line breaks.
const std::vector<QString> kTexts = {
    QStringLiteral("클립보드 기록 도구입니다"),
    QStringLiteral("똠방각하 햏"),
    QStringLiteral("웃음 😀 and 👍🏽!"),
    QStringLiteral("漢字 𠀀 丟"),
    QStringLiteral("a]]>b ]]]]> ]]>"),
    QStringLiteral("<a href=\"x\">&amp;</a> ' \""),
    QStringLiteral("   "),
    QString(),
    QStringLiteral("café naïve Ωμέγα"),
    QStringLiteral("\uFEFF앞에 BOM"),
    QStringLiteral("줄1\r\n줄2\r끝\t탭"),
    QStringLiteral("a\x01z\x0Cq \uFFFE"),
    QString(QChar(0xD800)) + QStringLiteral("lone"),
    QString(3000, QChar(0xAC00)),
};

// A store of many clips written the usual way, one capture after another.
void WriteGeneratedStore(const QString& folder, int count, uint32_t seed) {
  FreeXMLManager();
  ASSERT_EQ(GetXMLManager()->LoadXML(), 0);
  std::mt19937 random(seed);
  TXmlSaveBatch batch(GetXMLManager());
  for (int i = 0; i < count; ++i) {
    TPvClipListRec e;
    e.FileName = folder + QStringLiteral("%1%2").arg(random(), 8, 16, QLatin1Char('0')).arg(i).toUpper();
    e.Content = kTexts[random() % kTexts.size()] + QString::number(i);
    e.ClipType = static_cast<uint8_t>(random() % 3 == 0);
    e.ShortCuts = {int32_t(random() % 3 == 0 ? 16384 + i : 0), int32_t(random() % 5 == 0 ? -7 : 0), 0};
    ASSERT_EQ(GetXMLManager()->WriteClip(e), 0);
  }
}

// The lean writer gives the bytes of a whole save: for stores the program
// wrote, and for files of other shapes (their odd parts kept as they are).
TEST_F(Journal, TheLeanWriterWritesWhatAWholeSaveWrites) {
  WriteGeneratedStore(DataFolder(), 400, 7);
  const QByteArray generated = ReadBytes(XmlPath());
  const QByteArray decl = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n");
  const QByteArray data = "<data FileName=\"" + DataFolder().toUtf8() + "A1\" Type=\"0\" ShortCutCopy=\"1\" ShortCutCut=\"0\" ShortCutPaste=\"0\">";
  struct Case {
    const char* Name;
    QByteArray File;
  };
  const std::vector<Case> cases = {
      {"generated, 400 clips", generated},
      {"no clips", decl + "<velmorant><clip></clip></velmorant>\r\n"},
      {"no clips, self-closed", decl + "<velmorant><clip/></velmorant>"},
      {"comments, instruction and document type around",
       decl + "<!DOCTYPE velmorant>\r\n<!-- kept -->\r\n<velmorant a=\"1\"><?pi x?><clip>" + data +
           "<Content><![CDATA[x]]></Content></data></clip><other/></velmorant>\r\n<!-- after -->"},
      {"other attributes, order and repeats",
       decl + "<velmorant><clip><data Type=\"1\" FileName=\"x\" Extra=\"e&amp;\" ShortCutCopy=\"01\" ShortCutCopy=\"5\">"
              "<Content>plain &lt;text&gt;</Content></data>" + data + "<Content/></data></clip></velmorant>"},
      {"odd children", decl + "<velmorant><clip><!--c-->text<item/>" + data +
                           "<Content><![CDATA[a]]><!--in--></Content><More/></data></clip></velmorant>"},
      {"UTF-8 and CP949", QByteArray("<?xml version='1.0' encoding='UTF-8'?><velmorant><clip>") + data +
                              "<Content>\xED\x95\x9C \xF0\x9F\x98\x80</Content></data></clip></velmorant>"},
      {"CP949 only characters", decl + "<velmorant><clip>" + data + "<Content><![CDATA[\x8C\x63]]></Content></data></clip></velmorant>"},
      {"no clip element", decl + "<velmorant><clips/></velmorant>"},
      {"a declaration the encoding cannot hold", QByteArray("<?xml version=\"\x87\x87\" encoding=\"euc-kr\"?>\r\n<!-- \xB8\x9E -->\r\n<?pi data?>\r\n<velmorant><clip>") + data +
                                                     "<Content><![CDATA[\xB8\x9E]]></Content></data></clip></velmorant>"},
      {"a comment that names the writer's own marks", decl + "<!-- <?pavlon-clips-0?> -->\r\n<velmorant><?pavlon-clips-1?><clip>" +
                                                          data + "<Content><![CDATA[<?pavlon-clips-2?>]]></Content></data></clip></velmorant>"},
      {"a NUL after the root", decl + "<velmorant><clip>" + data + "<Content/></data></clip></velmorant>\r\n" + QByteArray(3, '\0') + "x"},
      {"an unwritable comment", QByteArray("<?xml version=\"1.0\" encoding=\"euc-kr\"?><!--&#x1F600;--><velmorant><clip>") + data +
                                    "<Content><![CDATA[x]]></Content></data></clip></velmorant>"},
      {"a clip nested 200,000 deep between two", decl + "<velmorant><clip>" + data + "<Content>a</Content></data><data><Content>" +
                                                     QByteArray("<x>").repeated(200000) + QByteArray("</x>").repeated(200000) +
                                                     "</Content></data>" + data + "<Content>b</Content></data></clip></velmorant>"},
      {"2,000 clips side by side", decl + "<velmorant><clip>" + QByteArray("<data/>").repeated(2000) + "</clip></velmorant>"},
      {"a document type that does not read back", decl + "<!DOCTYPE velmorant [ <?p ] > ?> <![CDATA[\xc1\x64 ]]> ]>\r\n<velmorant><clip>" +
                                                       data + "<Content><![CDATA[x]]></Content></data></clip></velmorant>"},
      {"CR in text, attributes and CDATA", decl + "<velmorant><clip><data FileName=\"a&#13;b\" Type=\"0\" ShortCutCopy=\"0\" "
                                                  "ShortCutCut=\"0\" ShortCutPaste=\"0\"><Content><![CDATA[x\ry]]>&#13;</Content></data>"
                                                  "<data x=\"&#13;\">t&#13;</data></clip></velmorant>"},
      {"texts of blanks alone beside the clips", QByteArray("<?xml version=\"1.0\"?><velmorant><clip>&#32;") + data +
                                                      "<Content/></data>&#9; " + data + "<Content/></data>&#10;</clip></velmorant>"},
      {"text of blanks alone and empty text", decl + "<velmorant><clip>" + data + "<Content>&#32; </Content></data><data>&#9;</data>" +
                                                  data + "<Content>&#0;</Content></data><data>&#0;<i/></data></clip></velmorant>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(XmlPath(), c.File);
    const TLeanStore lean = ReadLeanStore(Std(c.File));
    ASSERT_TRUE(lean.Ok);
    const QByteArray full = FullSave();
    const QByteArray written = Qt(WriteLeanStore(lean.Frame, lean.Clips));
    EXPECT_TRUE(written == full) << Difference(written, full);

    // A change of each clip and a deletion, both ways.
    if (!lean.CanStore || lean.Clips.empty()) continue;
    WriteBytes(XmlPath(), c.File);
    FreeXMLManager();
    ASSERT_EQ(GetXMLManager()->LoadXML(), 0);
    std::vector<TLeanClip> clips = lean.Clips;
    std::vector<pugi::xml_node> elements;
    for (pugi::xml_node n = GetXMLManager()->FClipNode.first_child(); n; n = n.next_sibling()) elements.push_back(n);
    for (size_t i = 0; i < elements.size(); i += 3) {
      TPvClipListRec e;
      GetXMLManager()->ReadClip(e, static_cast<int>(i));
      e.XmlNode = elements[i];
      e.Content = QStringLiteral("바뀜 %1 ]]> 😀").arg(i);
      e.ShortCuts[1] = 24664;
      const bool written = GetXMLManager()->WriteClip(e) == 0;
      clips[i].FileName = e.FileName;
      clips[i].Kind = e.ClipType;
      clips[i].ShortCuts = e.ShortCuts;
      clips[i].Content = e.Content;
      EXPECT_EQ(StoreClipFields(clips[i]), written) << i;
    }
    GetXMLManager()->RemoveClipElement(elements.back());
    ASSERT_EQ(GetXMLManager()->SaveXML(), 0);
    clips.pop_back();
    FreeXMLManager();
    const QByteArray changed = Qt(WriteLeanStore(lean.Frame, clips)), saved = ReadBytes(XmlPath());
    EXPECT_TRUE(changed == saved) << Difference(changed, saved);
  }
}

// A clip nested far deeper than any the store writes is dropped at load
// (no stack per level), logged with the count, and clipdata.xml is written
// without it at once: the journal's records follow the list as loaded.
TEST_F(Journal, TheJournaledStoreDropsADeepClipAndRewritesTheFile) {
  const QByteArray data = "<data FileName=\"" + DataFolder().toUtf8() + "A1\" Type=\"0\" ShortCutCopy=\"0\" ShortCutCut=\"0\" ShortCutPaste=\"0\">";
  const QByteArray file = "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<!DOCTYPE velmorant [ <?p ] > ?> <![CDATA[\xc1\x64 ]]> ]>\r\n"
                          "<velmorant><clip>" + data + "<Content><![CDATA[a]]></Content></data><data><Content>" +
                          QByteArray("<x>").repeated(200000) + QByteArray("</x>").repeated(200000) + "</Content></data>" + data +
                          "<Content><![CDATA[b]]></Content></data></clip></velmorant>\r\n";
  WriteBytes(XmlPath(), file);
  const QString deepLine = QStringLiteral("clipdata.xml 의 클립 1 개는 너무 깊이 중첩되어 있어 버렸습니다.");
  const QString markupLine = QStringLiteral("clipdata.xml 의 주석, 처리 명령, 문서 형식 1 개는 저장할 수 없어 버렸습니다.");
  auto logged = [](const QString& line) {
    int n = 0;
    for (int i = 0; i < GetOperationLog().RowCount(); ++i)
      if (GetOperationLog().Row(i).Message == line) ++n;
    return n;
  };
  {
    TJournaledStore store(XmlPath());
    ASSERT_TRUE(store.Load());
    ASSERT_EQ(store.Clips().size(), 2u);
    EXPECT_EQ(store.Clips()[0].Content, QStringLiteral("a"));
    EXPECT_EQ(store.Clips()[1].Content, QStringLiteral("b"));
    EXPECT_EQ(logged(deepLine), 1);
    EXPECT_EQ(logged(markupLine), 1);
    const QByteArray onDisk = ReadBytes(XmlPath());
    EXPECT_EQ(onDisk, Qt(WriteLeanStore(store.Frame(), store.Clips())));
    EXPECT_LT(onDisk.size(), 1000);
    EXPECT_FALSE(onDisk.contains("DOCTYPE"));
  }
  // What it wrote loads as itself, with nothing more to drop.
  TJournaledStore again(XmlPath());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.Clips().size(), 2u);
  EXPECT_EQ(logged(deepLine), 1);
  const TLeanStore lean = ReadLeanStore(Std(ReadBytes(XmlPath())));
  EXPECT_EQ(lean.DroppedDeep + lean.DroppedMarkup, 0u);
}

// clipdata.xml or clipdata.journal as a link (to a file of this user, here)
// is neither read nor written through.
TEST_F(Journal, LinkedStoreFilesAreNotFollowed) {
  WriteGeneratedStore(DataFolder(), 4000, 3);  // journaled, not saved whole
  const QByteArray real = ReadBytes(XmlPath());
  const QString elsewhere = QDir::cleanPath(DataFolder() + QStringLiteral("/../elsewhere"));
  for (const QString& linked : {XmlPath(), JournalPath()}) {
    SCOPED_TRACE(linked.toStdString());
    QFile::remove(JournalPath());
    WriteBytes(XmlPath(), real);
    const QByteArray target = linked == XmlPath() ? real : QByteArray("not a journal");
    WriteBytes(elsewhere, target);
    QFile::remove(linked);
    ASSERT_EQ(symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(linked).constData()), 0);
    TJournaledStore store(XmlPath());
    const bool loaded = store.Load();
    if (linked == XmlPath()) {
      EXPECT_FALSE(ReadLeanStoreFile(linked).Ok);
      EXPECT_FALSE(loaded);
    }
    if (loaded) store.Add(Clip(QStringLiteral("B1"), QStringLiteral("new")));
    EXPECT_EQ(ReadBytes(elsewhere), target);
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    QFile::remove(linked);
  }
}

TEST_F(Journal, WhatDoesNotLoadReadsAsNoStore) {
  for (const QByteArray& bad : {QByteArray("<velmorant><clip>"), QByteArray("\xFF\xFE<"), QByteArray("<?xml version='1.0' encoding='nonesuch'?><a/>"),
                              QByteArray("<?xml version=\"1.0\"encoding=\"euc-kr\"?><velmorant><clip/></velmorant>")}) {
    EXPECT_FALSE(ReadLeanStore(Std(bad)).Ok) << bad.toStdString();
  }
  const TLeanStore none = ReadLeanStore({}, true);
  ASSERT_TRUE(none.Ok);
  EXPECT_TRUE(none.CanStore);
  EXPECT_TRUE(none.Clips.empty());
}

// Every record kind goes in and comes back; replaying the journal onto
// clipdata.xml gives the list as it was, also with no clipdata.xml at all,
// and a compaction writes that list as a whole save would.
TEST_F(Journal, AppendsReplayOntoTheFileTheyFollowAndACompactionKeepsTheList) {
  TClipJournal journal(JournalPath());
  bool ok = false;
  TJournalRead first = journal.Open(MissingFileFingerprint(), &ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(first.Present);
  EXPECT_TRUE(QFileInfo::exists(JournalPath()));
  EXPECT_FALSE(QFileInfo::exists(XmlPath()));

  TLeanStore model = ReadLeanStore({}, true);
  uint64_t nextId = 1;
  auto apply = [&](const TJournalRecord& r) {
    ASSERT_TRUE(journal.Append(r));
    ASSERT_TRUE(ApplyJournalRecord(r, model.Clips, nextId));
  };
  for (int i = 0; i < 8; ++i) apply(TJournalRecord::Add(Clip(QStringLiteral("c%1").arg(i), kTexts[size_t(i)], uint8_t(i % 2), {i, 0, 0})));
  EXPECT_EQ(model.Clips.back().Number, 7u);
  apply(TJournalRecord::Capture(2, Clip(QStringLiteral("c2"), QStringLiteral("다시 잡음"), 1, {0, 24664, 0})));
  apply(TJournalRecord::Move(0, 5));
  apply(TJournalRecord::Move(6, 1));
  apply(TJournalRecord::SetShortCuts(3, {-1, 2, 16451}));
  apply(TJournalRecord::Delete({7, 1, 2, 4}));
  ASSERT_EQ(model.Clips.size(), 4u);

  TLoadedStore loaded = LoadStoreWithJournal(XmlPath());
  ASSERT_TRUE(loaded.Store.Ok && loaded.Replayed && loaded.Journal.Applies);
  EXPECT_EQ(Shown(loaded.Store.Clips), Shown(model.Clips)) << Describe(Shown(loaded.Store.Clips));
  EXPECT_EQ(loaded.Journal.Changes.size(), 13u);

  ASSERT_TRUE(CompactStore(journal, XmlPath(), model.Frame, model.Clips));
  EXPECT_EQ(QFileInfo(JournalPath()).size(), 40);
  EXPECT_EQ(journal.Changes(), 0u);
  const QByteArray compacted = ReadBytes(XmlPath());
  EXPECT_EQ(compacted, FullSave());
  loaded = LoadStoreWithJournal(XmlPath());
  EXPECT_EQ(Shown(loaded.Store.Clips), Shown(model.Clips));

  // After the compaction, changes follow the new file.
  apply(TJournalRecord::Add(Clip(QStringLiteral("late"), QStringLiteral("나중"))));
  loaded = LoadStoreWithJournal(XmlPath());
  EXPECT_EQ(Shown(loaded.Store.Clips), Shown(model.Clips));
  EXPECT_EQ(Entries(DataFolder()), (QStringList{QStringLiteral("clipdata.journal"), QStringLiteral("clipdata.xml")}));
}

// A journal of another clipdata.xml (an older version saved the list since,
// or the file came from a backup) is not replayed onto it, and is started
// afresh on it; a damaged header is the same, with the log line.
TEST_F(Journal, AJournalOfAnotherFileIsNotReplayed) {
  WriteGeneratedStore(DataFolder(), 3, 1);
  const QByteArray before = ReadBytes(XmlPath());
  {
    TClipJournal journal(JournalPath());
    journal.Open(FingerprintOf(Std(before)));
    ASSERT_TRUE(journal.Append(TJournalRecord::Delete({0, 1, 2})));
  }
  EXPECT_TRUE(LoadStoreWithJournal(XmlPath()).Store.Clips.empty());
  WriteGeneratedStore(DataFolder(), 4, 2);  // the older version's save: four more
  TLoadedStore loaded = LoadStoreWithJournal(XmlPath());
  EXPECT_FALSE(loaded.Journal.Applies);
  EXPECT_EQ(loaded.Store.Clips.size(), 7u);
  {
    TClipJournal journal(JournalPath());
    const TJournalRead read = journal.Open(loaded.Stored);
    EXPECT_TRUE(read.Changes.empty());
    EXPECT_EQ(QFileInfo(JournalPath()).size(), 40);
  }
  EXPECT_EQ(CutLines(), 0);
  QByteArray header = ReadBytes(JournalPath());
  header[20] = char(header[20] ^ 1);
  WriteBytes(JournalPath(), header);
  TClipJournal journal(JournalPath());
  EXPECT_FALSE(journal.Open(loaded.Stored).Present);
  EXPECT_EQ(CutLines(), 1);
  EXPECT_EQ(ReadBytes(XmlPath()).size(), ReadBytes(XmlPath()).size());
}

// A torn last record (a crash inside its write) at every length, or a
// damaged byte anywhere in a record: the records before it stay, the rest
// goes with one log line, and the journal goes on after the last whole one.
TEST_F(Journal, ADamagedTailIsCutAtTheLastWholeRecord) {
  TClipJournal writer(JournalPath());
  writer.Open(MissingFileFingerprint());
  std::vector<qint64> ends;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(writer.Append(TJournalRecord::Add(Clip(QStringLiteral("c%1").arg(i), kTexts[size_t(i)]))));
    ends.push_back(static_cast<qint64>(writer.Size()));
  }
  writer.Close();
  const QByteArray whole = ReadBytes(JournalPath());
  struct Case {
    QByteArray Bytes;
    size_t Kept;
  };
  std::vector<Case> cases;
  for (qint64 n = ends[1] + 1; n < ends[2]; ++n) cases.push_back({whole.left(n), 2});
  for (qint64 at = 40; at < ends[2]; at += 5) {
    QByteArray flipped = whole;
    flipped[at] = char(flipped[at] ^ 0x20);
    cases.push_back({flipped, at < ends[0] ? 0u : at < ends[1] ? 1u : 2u});
  }
  cases.push_back({whole + QByteArray(3, '\0'), 3});
  cases.push_back({whole + QByteArray("\xFF\xFF\xFF\x7F garbage"), 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes.size());
    WriteBytes(JournalPath(), c.Bytes);
    EXPECT_EQ(LoadStoreWithJournal(XmlPath()).Store.Clips.size(), c.Kept);
    const int linesBefore = CutLines();
    TClipJournal journal(JournalPath());
    const TJournalRead read = journal.Open(MissingFileFingerprint());
    EXPECT_EQ(read.Changes.size(), c.Kept);
    EXPECT_EQ(CutLines(), linesBefore + (c.Bytes == whole ? 0 : 1));
    EXPECT_EQ(QFileInfo(JournalPath()).size(), c.Kept == 0 ? 40 : ends[c.Kept - 1]);
    ASSERT_TRUE(journal.Append(TJournalRecord::Add(Clip(QStringLiteral("after"), QStringLiteral("뒤")))));
    const TLoadedStore after = LoadStoreWithJournal(XmlPath());
    ASSERT_EQ(after.Store.Clips.size(), c.Kept + 1);
    EXPECT_EQ(after.Store.Clips.back().Content, QStringLiteral("뒤"));
  }
}

// A failed write or flush of a record takes the record back: the append
// reports it, and the journal ends where it ended before.
TEST_F(Journal, AnAppendTheDiskRefusesLeavesNoTrace) {
  TClipJournal journal(JournalPath());
  journal.Open(MissingFileFingerprint());
  ASSERT_TRUE(journal.Append(TJournalRecord::Add(Clip(QStringLiteral("a"), QStringLiteral("하나")))));
  for (TJournalStep refused : {TJournalStep::AppendWrite, TJournalStep::AppendSync}) {
    SetJournalFault([&](TJournalStep step) { return step != refused; });
    EXPECT_FALSE(journal.Append(TJournalRecord::Add(Clip(QStringLiteral("b"), QStringLiteral("둘")))));
    SetJournalFault({});
    EXPECT_EQ(LoadStoreWithJournal(XmlPath()).Store.Clips.size(), 1u);
  }
  ASSERT_TRUE(journal.Append(TJournalRecord::Add(Clip(QStringLiteral("c"), QStringLiteral("셋")))));
  const TLoadedStore loaded = LoadStoreWithJournal(XmlPath());
  ASSERT_EQ(loaded.Store.Clips.size(), 2u);
  EXPECT_FALSE(loaded.Journal.Damaged);
}

// Files on disk at a moment: (clipdata.xml, clipdata.journal), "<missing>"
// for one that is not there.
using TDiskState = std::pair<QByteArray, QByteArray>;

// Every moment of a burst of appends and of a compaction (with a change
// made while its file is written) is a possible crash. The files as they
// are before each step of each write load to a list the user saw (never one
// with a shown clip missing, never a mix), the first start after it repairs
// the pair so that the next change is kept, and once a change has been
// reported durable every later moment holds it.
TEST_F(Journal, NoMomentOfAnAppendOrACompactionLosesAShownClip) {
  WriteGeneratedStore(DataFolder(), 5, 3);
  TLoadedStore start = LoadStoreWithJournal(XmlPath());
  ASSERT_TRUE(start.Store.Ok);
  TLeanStore model = start.Store;
  uint64_t nextId = start.NextId;
  TClipJournal journal(JournalPath());
  journal.Open(start.Stored);

  std::vector<std::vector<TShown>> lists = {Shown(model.Clips)};  // each list the user saw, in order
  struct TMoment {
    TDiskState Disk;
    size_t Shown;  // lists[0..Shown] had been shown
    std::string Step;
  };
  std::vector<TMoment> moments;
  auto snap = [&](const std::string& step) {
    moments.push_back({{ReadBytes(XmlPath()), ReadBytes(JournalPath())}, lists.size() - 1, step});
  };
  SetJournalFault([&](TJournalStep step) {
    snap(step == TJournalStep::AppendWrite ? "append write" : step == TJournalStep::AppendSync ? "append sync" : "cut");
    return true;
  });
  SetAtomicFileFault([&](TAtomicStep step, const QString& target) {
    static const char* names[] = {"create", "write", "flush", "rename", "flush folder"};
    snap(std::string(names[int(step)]) + " " + QFileInfo(target).fileName().toStdString());
    return true;
  });
  auto change = [&](const TJournalRecord& r) {
    ASSERT_TRUE(journal.Append(r));
    ASSERT_TRUE(ApplyJournalRecord(r, model.Clips, nextId));
    lists.push_back(Shown(model.Clips));  // shown only once durable
  };
  for (int i = 0; i < 3; ++i) change(TJournalRecord::Add(Clip(QStringLiteral("n%1").arg(i), QStringLiteral("새 %1").arg(i))));
  change(TJournalRecord::Delete({0, 2}));
  change(TJournalRecord::Capture(1, Clip(QStringLiteral("n1"), QStringLiteral("다시"), 1)));

  TStoreCompaction compaction;
  compaction.Begin(journal);
  const std::vector<TLeanClip> snapshot = model.Clips;
  ASSERT_TRUE(compaction.Write(XmlPath(), model.Frame, snapshot));
  change(TJournalRecord::Move(0, 3));  // while the new file waits
  change(TJournalRecord::Add(Clip(QStringLiteral("during"), QStringLiteral("도중"))));
  ASSERT_TRUE(compaction.Finish(journal));
  change(TJournalRecord::SetShortCuts(0, {16451, 0, 0}));
  // A deletion undone: the clips back at their places in one record.
  const std::vector<TLeanClip> beforeDelete = model.Clips;
  change(TJournalRecord::Delete({0, 2, 3}));
  change(TJournalRecord::Insert({{0, beforeDelete[0]}, {2, beforeDelete[2]}, {3, beforeDelete[3]}}));
  EXPECT_EQ(Shown(model.Clips), Shown(beforeDelete));
  SetJournalFault({});
  SetAtomicFileFault({});
  snap("end");
  ASSERT_GT(moments.size(), 25u);

  const QString scratch = Home.path() + QStringLiteral("/scratch/");
  for (const TMoment& m : moments) {
    SCOPED_TRACE(m.Step + " after list " + std::to_string(m.Shown));
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    if (m.Disk.first != "<missing>") WriteBytes(scratch + QStringLiteral("clipdata.xml"), m.Disk.first);
    if (m.Disk.second != "<missing>") WriteBytes(scratch + QStringLiteral("clipdata.journal"), m.Disk.second);
    TLoadedStore loaded = LoadStoreWithJournal(scratch + QStringLiteral("clipdata.xml"));
    ASSERT_TRUE(loaded.Store.Ok && loaded.Replayed);
    const std::vector<TShown> seen = Shown(loaded.Store.Clips);
    // The list shown last before this moment, or the one its write was making.
    const bool last = seen == lists[m.Shown];
    const bool next = m.Shown + 1 < lists.size() && seen == lists[m.Shown + 1];
    EXPECT_TRUE(last || next) << Describe(seen) << " vs " << Describe(lists[m.Shown]);

    // The next start: the journal opened (repaired), one more change, a load.
    TClipJournal again(scratch + QStringLiteral("clipdata.journal"));
    bool ok = false;
    again.Open(loaded.Stored, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(again.Append(TJournalRecord::Add(Clip(QStringLiteral("next"), QStringLiteral("다음")))));
    ApplyJournalRecord(TJournalRecord::Add(Clip(QStringLiteral("next"), QStringLiteral("다음"))), loaded.Store.Clips, loaded.NextId);
    EXPECT_EQ(Shown(LoadStoreWithJournal(scratch + QStringLiteral("clipdata.xml")).Store.Clips), Shown(loaded.Store.Clips));
  }
  EXPECT_EQ(Shown(LoadStoreWithJournal(XmlPath()).Store.Clips), lists.back());
  EXPECT_EQ(Entries(DataFolder()), (QStringList{QStringLiteral("clipdata.journal"), QStringLiteral("clipdata.xml")}));
}

// The record reader on its own: what the writer writes reads back; lengths
// and counts that do not add up are damage, never a read past the end.
TEST_F(Journal, RecordsReadBackAndMalformedOnesAreDamage) {
  const std::vector<TJournalRecord> records = {
      TJournalRecord::Add(Clip(QStringLiteral("a"), kTexts[2], 1, {INT32_MIN, -1, INT32_MAX})),
      TJournalRecord::Capture(123456789, Clip(QStringLiteral("b"), QString(), 0, {})),
      TJournalRecord::Move(UINT64_MAX, 0),
      TJournalRecord::Delete({5, 6, 7, 100, 0}),
      TJournalRecord::SetShortCuts(2, {1, 2, 3}),
      TJournalRecord::Insert({{0, Clip(QStringLiteral("i0"), kTexts[0], 1, {16451, -1, 0})},
                              {1, Clip(QStringLiteral("i1"), kTexts[4])},
                              {UINT64_MAX - 1, Clip(QString(), QString())}}),
      TJournalRecord::Insert({}),
  };
  for (const TJournalRecord& r : records) {
    const std::string bytes = EncodeJournalRecord(r);
    TJournalRecord back;
    size_t used = 0;
    ASSERT_EQ(DecodeJournalRecord(bytes, back, used), TRecordRead::Ok);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(EncodeJournalRecord(back), bytes);
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_EQ(DecodeJournalRecord(std::string_view(bytes).substr(0, n), back, used), TRecordRead::Incomplete);
  }
  EXPECT_EQ(TJournalRecord::Delete({5, 6, 7, 100, 0}).Ranges, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}, {5, 3}, {100, 1}}));

  // A record that does not fit the list changes nothing.
  std::vector<TLeanClip> two = {Clip(QStringLiteral("x"), QStringLiteral("x")), Clip(QStringLiteral("y"), QStringLiteral("y"))};
  uint64_t id = 3;
  for (const TJournalRecord& r : {TJournalRecord::Capture(2, Clip({}, {})), TJournalRecord::Move(0, 2), TJournalRecord::Delete({1, 2}),
                                  TJournalRecord::SetShortCuts(5, {}),
                                  TJournalRecord::Insert({{3, Clip({}, {})}}),
                                  TJournalRecord::Insert({{1, Clip({}, {})}, {1, Clip({}, {})}}),
                                  TJournalRecord::Insert({{2, Clip({}, {})}, {0, Clip({}, {})}}),
                                  TJournalRecord::Insert({{0, Clip({}, {})}, {4, Clip({}, {})}})}) {
    EXPECT_FALSE(ApplyJournalRecord(r, two, id));
    EXPECT_EQ(two.size(), 2u);
  }

  // An insertion puts each clip where it stands afterwards, as an undone
  // deletion had them: positions of the list after it.
  struct TInsertCase {
    std::vector<uint64_t> Positions;
    std::string After;  // x and y were there; the new clips are 0, 1, ...
  };
  for (const TInsertCase& c : std::vector<TInsertCase>{{{0}, "0xy"},
                                                       {{2}, "xy0"},
                                                       {{0, 1, 2, 3}, "0123xy"},
                                                       {{2, 3, 4}, "xy012"},
                                                       {{0, 2, 4}, "0x1y2"},
                                                       {{1, 2}, "x01y"}}) {
    std::vector<TLeanClip> list = two;
    list[1].Number = 1;
    std::vector<std::pair<uint64_t, TLeanClip>> clips;
    for (size_t k = 0; k < c.Positions.size(); ++k) clips.emplace_back(c.Positions[k], Clip(QString::number(k), QString::number(k)));
    uint64_t next = 10;
    ASSERT_TRUE(ApplyJournalRecord(TJournalRecord::Insert(clips), list, next)) << c.After;
    std::string after;
    for (const TLeanClip& clip : list) after += clip.Content.toStdString();
    EXPECT_EQ(after, c.After);
    EXPECT_EQ(next, 10 + c.Positions.size());
    std::set<uint32_t> numbers;
    for (const TLeanClip& clip : list) numbers.insert(clip.Number);
    EXPECT_EQ(numbers.size(), list.size()) << "each clip its own number";
  }
}

}  // namespace

namespace {

// The store as its owner uses it: changes are kept one record each, a
// compaction past the bound runs on a worker while changes go on, and a
// restart finds the same list; a change the disk refuses is not made.
TEST_F(Journal, TheJournaledStoreKeepsEveryChangeAcrossCompactionsAndRestarts) {
  WriteGeneratedStore(DataFolder(), 50, 5);
  const QByteArray original = ReadBytes(XmlPath());
  TJournaledStore store(XmlPath());
  store.SetWholeSaveBound(0);  // journal every change, small as the list is
  ASSERT_TRUE(store.Load());
  ASSERT_TRUE(store.CanStore());
  EXPECT_FALSE(store.SavesWhole());
  std::vector<TShown> expected = Shown(store.Clips());
  uint64_t id = 0;
  ASSERT_TRUE(store.Add(Clip(QStringLiteral("first"), QStringLiteral("첫")), &id));
  EXPECT_EQ(id, 51u);
  EXPECT_EQ(ReadBytes(XmlPath()), original);  // a change costs the change: clipdata.xml is not written

  // Enough text to pass the bound a few times over, moves and deletions among it.
  const QString big(20000, QChar(0xAD6D));
  int compactions = 0;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(store.Add(Clip(QStringLiteral("b%1").arg(i), big + QString::number(i))));
    if (i % 7 == 0) {
      ASSERT_TRUE(store.Move(0, store.Clips().size() - 1));
    }
    if (i % 5 == 0) {
      ASSERT_TRUE(store.Delete({1, 3}));
    }
    if (i % 11 == 0) {
      ASSERT_TRUE(store.SetShortCuts(2, {i, 0, 0}));
    }
    if (store.FinishCompaction(false)) ++compactions;
  }
  // Clips back from an undone deletion, in one record.
  const size_t before = store.Clips().size();
  ASSERT_TRUE(store.Insert({{0, Clip(QStringLiteral("back0"), QStringLiteral("되돌림"))}, {3, Clip(QStringLiteral("back3"), big)}}));
  ASSERT_EQ(store.Clips().size(), before + 2);
  EXPECT_EQ(store.Clips()[3].FileName, DataFolder() + QStringLiteral("back3"));
  if (store.FinishCompaction(true)) ++compactions;
  EXPECT_GT(compactions, 0);
  // However far a slow worker fell behind (a sanitizer build), one more
  // compaction with no change meanwhile leaves the journal small.
  if (store.CompactionDue()) {
    store.StartCompaction();
    ASSERT_TRUE(store.FinishCompaction(true));
  }
  EXPECT_FALSE(store.CompactionDue());
  EXPECT_LT(store.JournalSize(), 12u << 20);
  expected = Shown(store.Clips());

  TJournaledStore again(XmlPath());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(Shown(again.Clips()), expected);

  // Positions outside the list and a refusing disk change nothing.
  EXPECT_FALSE(again.Capture(again.Clips().size(), Clip({}, {})));
  EXPECT_FALSE(again.Delete({0, again.Clips().size()}));
  EXPECT_FALSE(again.Insert({{again.Clips().size() + 1, Clip({}, {})}}));
  SetJournalFault([](TJournalStep step) { return step != TJournalStep::AppendSync; });
  EXPECT_FALSE(again.Add(Clip(QStringLiteral("lost"), QStringLiteral("잃음"))));
  SetJournalFault({});
  EXPECT_EQ(Shown(again.Clips()), expected);

  // At exit the list goes into clipdata.xml whole; an older version reads it.
  ASSERT_TRUE(again.Add(Clip(QStringLiteral("last"), QStringLiteral("끝"))));
  ASSERT_TRUE(again.Compact());
  EXPECT_EQ(again.JournalChanges(), 0u);
  FreeXMLManager();
  ASSERT_EQ(GetXMLManager()->LoadXML(), 0);
  int elements = 0;
  for (pugi::xml_node n = GetXMLManager()->FClipNode.first_child(); n; n = n.next_sibling()) ++elements;
  EXPECT_EQ(elements, int(expected.size()) + 1);
  FreeXMLManager();
  EXPECT_EQ(ReadBytes(XmlPath()), FullSave());
}

// A small list is saved whole at each change, as a journal record would
// cost as much; once its file passes the bound the journal takes over, and
// a list made small again by deletions is saved whole after its compaction.
TEST_F(Journal, ASmallListIsSavedWholeAndALargeOneJournaled) {
  TJournaledStore store(XmlPath());
  store.SetWholeSaveBound(64 << 10);
  ASSERT_TRUE(store.Load());
  EXPECT_TRUE(store.SavesWhole());
  ASSERT_TRUE(store.Add(Clip(QStringLiteral("a"), QStringLiteral("하나"))));
  EXPECT_EQ(ReadBytes(XmlPath()), Qt(WriteLeanStore(store.Frame(), store.Clips())));
  const QString big(2000, QChar(0xB9C8));
  while (store.SavesWhole()) ASSERT_TRUE(store.Add(Clip(QStringLiteral("b"), big)));
  const QByteArray whole = ReadBytes(XmlPath());
  ASSERT_TRUE(store.Add(Clip(QStringLiteral("c"), QStringLiteral("셋"))));
  EXPECT_EQ(ReadBytes(XmlPath()), whole);
  EXPECT_EQ(store.JournalChanges(), 1u);
  EXPECT_EQ(Shown(LoadStoreWithJournal(XmlPath()).Store.Clips), Shown(store.Clips()));

  std::vector<size_t> all(store.Clips().size() - 1);
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  ASSERT_TRUE(store.Delete(all));
  ASSERT_TRUE(store.Compact());
  EXPECT_TRUE(store.SavesWhole());
  ASSERT_TRUE(store.Add(Clip(QStringLiteral("d"), QStringLiteral("넷"))));
  EXPECT_EQ(ReadBytes(XmlPath()), Qt(WriteLeanStore(store.Frame(), store.Clips())));
  TJournaledStore again(XmlPath());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(Shown(again.Clips()), Shown(store.Clips()));
  EXPECT_EQ(again.Clips().size(), 2u);
}

// A clipdata.xml that does not load is never written over, and its journal
// stays as it was.
TEST_F(Journal, ADamagedClipDataFileIsLeftAloneWithItsJournal) {
  WriteBytes(XmlPath(), "<velmorant><clip><data");
  WriteBytes(JournalPath(), "whatever was here");
  TJournaledStore store(XmlPath());
  EXPECT_FALSE(store.Load());
  EXPECT_FALSE(store.CanStore());
  EXPECT_FALSE(store.Add(Clip(QStringLiteral("a"), QStringLiteral("a"))));
  EXPECT_FALSE(store.Compact());
  EXPECT_EQ(ReadBytes(XmlPath()), QByteArray("<velmorant><clip><data"));
  EXPECT_EQ(ReadBytes(JournalPath()), QByteArray("whatever was here"));
}

}  // namespace

namespace {

// A writer killed (SIGKILL) at random moments of a burst of captures, with
// compactions past the bound among them: every clip it had reported kept is
// there after a restart, in order, and nothing it never wrote.
TEST_F(Journal, AWriterKilledAtAnyMomentLosesNoClipItReportedKept) {
  std::mt19937 random(11);
  const QString big(3000, QChar(0xB9C8));
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    QFile::remove(XmlPath());
    QFile::remove(JournalPath());
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(acks[0]);
      TJournaledStore store(XmlPath());
      store.Load();
      for (uint32_t i = 0;; ++i) {
        TLeanClip clip;
        clip.FileName = QStringLiteral("/data/%1").arg(i);
        clip.Content = big + QString::number(i);
        if (!store.Add(clip)) _exit(3);
        if (::write(acks[1], &i, sizeof i) != sizeof i) _exit(4);  // shown
        store.FinishCompaction(false);
      }
    }
    ::close(acks[1]);
    const int wanted = 20 + int(random() % 400);
    uint32_t last = 0;
    int seen = 0;
    while (seen < wanted && ::read(acks[0], &last, sizeof last) == sizeof last) ++seen;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ::close(acks[0]);
    ASSERT_EQ(seen, wanted);

    TJournaledStore store(XmlPath());
    ASSERT_TRUE(store.Load());
    const std::vector<TLeanClip>& clips = store.Clips();
    ASSERT_GE(clips.size(), size_t(last) + 1);
    for (size_t i = 0; i < clips.size(); ++i) ASSERT_EQ(clips[i].FileName, QStringLiteral("/data/%1").arg(i));
    // The next start goes on from there.
    TLeanClip next;
    next.FileName = QStringLiteral("/data/next");
    ASSERT_TRUE(store.Add(next));
    TJournaledStore again(XmlPath());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Clips().size(), clips.size());
    for (const QString& name : Entries(DataFolder()))
      EXPECT_TRUE(name == QStringLiteral("clipdata.xml") || name == QStringLiteral("clipdata.journal") || name.contains(QStringLiteral(".tmp-")))
          << name.toStdString();
  }
}

}  // namespace
