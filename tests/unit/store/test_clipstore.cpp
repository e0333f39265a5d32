/*
 * Drives the clip store through its public calls and checks what reaches the disk, the log and the
 * entries read back. Tests either write clips with WriteClip or place hand-made bytes at XmlPath,
 * then load and read by position. The manager and the operation log are shared by the process, so
 * FreeXMLManager is what forces a real reading of the file, and FreeOperationLog what limits the
 * log to the rows of interest. Entries come from ReadClip only after LoadXML has succeeded.
 * Further tests cover start-up reading, failed saves and file names pointing elsewhere.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <dirent.h>
#include <unistd.h>

#include <QFileInfo>
#include <QImage>

#include "store/PvClipListRec.h"
#include "diag/OperationLog.h"
#include "store/DataFolderGuard.h"
#include "store/umgrXML.h"
#include "tests/support/RecordingPlatform.h"
#include "tests/unit/store/StoreTestUtil.h"

namespace {

// Compared byte for byte in the tests below, including the lower-case encoding name and the CR LF
// at its end. A loaded file keeps its own spelling of the declaration instead.
const QByteArray kDeclaration = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n");

class ClipStore : public TPlatformTest {
protected:
  // Joined without a separator, so this relies on DataFolder() ending in a slash.
  QString XmlPath() const { return DataFolder() + QStringLiteral("clipdata.xml"); }
  // Fetched anew on each call, so a test can go on using Store() after FreeXMLManager; a reference
  // kept from before that call must not be used again.
  TVMXMLManager& Store() { return *GetXMLManager(); }

  // The lines the log holds, as (kind, code, message).
  std::vector<std::tuple<int, int, QString>> Log() {
    std::vector<std::tuple<int, int, QString>> rows;
    for (int i = 0; i < GetOperationLog().RowCount(); ++i) {
      const TLogInfo& r = GetOperationLog().Row(i);
      rows.emplace_back(r.Kind, r.Code, r.Message);
    }
    return rows;
  }

  // A fresh manager over what is on disk, and the entries it reads; with
  // listing, as a load reads them (from one listing of the data folder).
  std::vector<TPvClipListRec> Reload(bool listing = false) {
    // Without this LoadXML would not start from a fresh manager, and the test could pass on what
    // is still in memory. Node handles in entries read earlier belong to the old document, so use
    // only their plain values afterwards.
    FreeXMLManager();
    std::vector<TPvClipListRec> entries;
    // A failed load gives an empty vector, which is why callers assert the size before they index
    // into it.
    if (Store().LoadXML() != 0) return entries;
    Store().SetLoadListing(listing);
    // Counts child nodes of whatever kind, since ReadClip's position counts them the same way: a
    // comment between two clips takes up a position too.
    int count = 0;
    for (pugi::xml_node n = Store().FClipNode.first_child(); n; n = n.next_sibling()) ++count;
    entries.resize(static_cast<size_t>(count));
    // EXPECT rather than ASSERT, because gtest's fatal assertions return void and cannot be used
    // in a function that returns a value.
    for (int i = 0; i < count; ++i) EXPECT_EQ(Store().ReadClip(entries[static_cast<size_t>(i)], i), 0);
    return entries;
  }

  // Only fills in an entry in memory; neither the element nor the content file named by FileName
  // exists yet. The type is narrowed to eight bits, as the field is.
  TPvClipListRec Clip(const QString& name, const QString& content, int type = 0, std::array<int32_t, 3> keys = {}) {
    TPvClipListRec e;
    e.FileName = DataFolder() + name;
    e.Content = content;
    e.ClipType = static_cast<uint8_t>(type);
    e.ShortCuts = keys;
    return e;
  }
};

TEST_F(ClipStore, FirstCaptureWritesTheExactFile) {
  ASSERT_EQ(Store().LoadXML(), 0);
  EXPECT_FALSE(QFileInfo::exists(XmlPath()));  // loading writes nothing
  EXPECT_FALSE(TVMXMLManager::HasChildren(Store().FClipNode));

  TPvClipListRec e = Clip(QStringLiteral("0123ABCD99"), QStringLiteral("안녕 hello"), 0, {16451, 0, 0});
  ASSERT_EQ(Store().WriteClip(e), 0);

  // The four escaped bytes are the two Hangul syllables in EUC-KR, BE C8 and B3 E7. The space
  // after \xE7 matters: a hex digit there would be taken into the escape. The comparison also pins
  // the attribute order and the absence of indentation.
  const QByteArray expected = kDeclaration + "<velmorant><clip><data FileName=\"" + DataFolder().toUtf8() +
                              "0123ABCD99\" Type=\"0\" ShortCutCopy=\"16451\" ShortCutCut=\"0\" ShortCutPaste=\"0\">"
                              "<Content><![CDATA[\xBE\xC8\xB3\xE7 hello]]></Content></data></clip></velmorant>\r\n";
  EXPECT_EQ(ReadBytes(XmlPath()), expected);
  // Readable and writable by the owner alone, since clips may hold private text.
  EXPECT_EQ(FileMode(XmlPath()), 0600);
  EXPECT_EQ(Entries(DataFolder()), QStringList{QStringLiteral("clipdata.xml")});  // no temporary left

  // Writing the same entry again updates its one element in place.
  e.Content = QStringLiteral("두번째");
  e.ShortCuts = {0, 24664, 0};
  ASSERT_EQ(Store().WriteClip(e), 0);
  const QByteArray second = ReadBytes(XmlPath());
  // Both counts would be 2 if the second write had appended an element, or a second Content inside
  // the first one.
  EXPECT_EQ(second.count("<data "), 1);
  EXPECT_EQ(second.count("<Content>"), 1);
  EXPECT_TRUE(second.contains("ShortCutCopy=\"0\" ShortCutCut=\"24664\""));

  const auto log = Log();
  using Row = std::tuple<int, int, QString>;
  // The save's row comes before the write's row because WriteClip saves before it reports its own
  // success. Only four rows are compared; the second write has added more by now, hence ASSERT_GE
  // above.
  const std::vector<Row> firstLines = {
      {0, 0, QStringLiteral("XML Manager 초기화를 정상적으로 수행하였습니다.")},
      {0, 0, QStringLiteral("XML로드를 정상적으로 수행하였습니다.")},
      {0, 0, QStringLiteral("XML 파일로 저장하기를 정상적으로 실행하였습니다.")},
      {0, 0, QStringLiteral("XML ClipArtData 쓰기를 정상적으로 수행하였습니다.")},
  };
  ASSERT_GE(log.size(), firstLines.size());
  EXPECT_EQ(std::vector<Row>(log.begin(), log.begin() + 4), firstLines);
}

// Each text goes into its own clip, with the case index as its copy shortcut, so a mix-up of order
// shows as well as a damaged text. The one file is then judged three ways: by the store, by its
// raw bytes and by xmllint.
TEST_F(ClipStore, TextsRoundTripAndOtherToolsReadTheFile) {
  struct Case {
    const char* Name;
    QString Text;
    // Null means the text must come back unchanged. Only the case with control characters sets it:
    // each of them returns as U+FFFD.
    QString ReadBack;  // when it differs
  };
  const QString crlf = QStringLiteral("줄1\r\n줄2\r끝");
  const std::vector<Case> cases = {
      {"korean", QStringLiteral("클립보드 기록 도구입니다"), {}},
      {"outside KS X 1001 (CP949 only)", QStringLiteral("똠방각하 햏"), {}},
      {"emoji", QStringLiteral("웃음 😀 and 👍🏽!"), {}},
      {"rare hanja and CJK extension B", QStringLiteral("漢字 𠀀 丟"), {}},
      {"end of a CDATA section", QStringLiteral("a]]>b ]]]]> ]]>"), {}},
      {"markup characters", QStringLiteral("<a href=\"x\">&amp;</a> ' \""), {}},
      {"only blanks", QStringLiteral("   "), {}},
      {"empty", QString(), {}},
      {"latin and greek", QStringLiteral("café naïve Ωμέγα"), {}},
      {"a leading zero-width no-break space", QStringLiteral("\uFEFF앞에 BOM"), {}},
      {"CR LF and a lone CR, kept", crlf, {}},
      {"blanks alone around a CR", QStringLiteral(" \r \n\t"), {}},
      {"characters XML forbids", QStringLiteral("a\x01z\x0Cq"), QStringLiteral("a\uFFFDz\uFFFDq")},
  };
  ASSERT_EQ(Store().LoadXML(), 0);
  std::vector<TPvClipListRec> written;
  for (size_t i = 0; i < cases.size(); ++i) {
    written.push_back(Clip(QStringLiteral("clip%1").arg(i), cases[i].Text, 0, {int32_t(i), 0, 0}));
    ASSERT_EQ(Store().WriteClip(written.back()), 0) << cases[i].Name;
  }

  const std::vector<TPvClipListRec> read = Reload();
  ASSERT_EQ(read.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const QString want = cases[i].ReadBack.isNull() ? cases[i].Text : cases[i].ReadBack;
    EXPECT_EQ(read[i].Content, want) << cases[i].Name;
    EXPECT_EQ(read[i].ShortCuts[0], int32_t(i));
  }

  // The bytes are EUC-KR: nothing outside ASCII and the EUC-KR double-byte range.
  const QByteArray bytes = ReadBytes(XmlPath());
  // Walks the file as EUC-KR: ASCII bytes stand alone, and a lead byte takes the next one with
  // ++i, so a trail byte is never judged as a lead. CP949's extra codes fail here, for example 8C
  // 63, whose lead is below A1.
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) continue;
    ASSERT_TRUE(c >= 0xA1 && c <= 0xFE && i + 1 < bytes.size()) << "byte " << i;
    const auto d = static_cast<unsigned char>(bytes[++i]);
    ASSERT_TRUE(d >= 0xA1 && d <= 0xFE) << "byte " << i;
  }

  // Other XML tools accept the file and see the same texts.
  EXPECT_EQ(RunProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), XmlPath()}), QByteArray());
  for (size_t i = 0; i < cases.size(); ++i) {
    const QString want = cases[i].ReadBack.isNull() ? cases[i].Text : cases[i].ReadBack;
    // XPath counts from 1, so case 0 is data[1].
    const QString xpath = QStringLiteral("string(/velmorant/clip/data[%1]/Content)").arg(i + 1);
    QByteArray seen = RunProgram(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), xpath, XmlPath()});
    // Removes one line break and no more, so that blanks belonging to the text still count in the
    // comparison.
    if (seen.endsWith('\n')) seen.chop(1);  // xmllint ends its output with a line break
    EXPECT_EQ(seen, want.toUtf8()) << cases[i].Name;  // bytes: Qt's UTF-8 conversion drops a leading U+FEFF
  }
}

TEST_F(ClipStore, ReadsFilesWrittenByOtherProgramsInCp949AndCommonShapes) {
  // Hand-made: CP949 bytes for a syllable EUC-KR lacks, a plain text Content,
  // a Content split over text and CDATA, an empty Content, attributes in
  // another order, indentation, a comment that a save keeps.
  const QByteArray file =
      "<?xml version=\"1.0\" encoding=\"EUC-KR\"?>\r\n<!-- kept -->\r\n<velmorant>\r\n  <clip>\r\n"
      "    <data ShortCutPaste=\"24662\" Type=\"0\" FileName=\"" + DataFolder().toUtf8() + "A1\">"
      "<Content><![CDATA[\x8C\x63\xB9\xE6]]></Content></data>\r\n"
      "    <data FileName=\"" + DataFolder().toUtf8() + "A2\"><Content>plain &amp; text</Content></data>\r\n"
      "    <data FileName=\"" + DataFolder().toUtf8() + "A3\"><Content>x<![CDATA[]]]]><![CDATA[>y]]>&#x1F600;</Content></data>\r\n"
      "    <data FileName=\"" + DataFolder().toUtf8() + "A4\"><Content/></data>\r\n"
      "  </clip>\r\n</velmorant>\r\n";
  WriteBytes(XmlPath(), file);
  const auto read = Reload();
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].Content, QStringLiteral("똠방"));
  // The file gives only ShortCutPaste, and gives it first: attributes are found by name, and the
  // two missing ones read as 0.
  EXPECT_EQ(read[0].ShortCuts, (std::array<int32_t, 3>{0, 0, 24662}));
  EXPECT_EQ(read[0].FileName, DataFolder() + QStringLiteral("A1"));
  EXPECT_EQ(read[1].Content, QStringLiteral("plain & text"));
  // The first CDATA section holds "]]" and the second ">y". With the plain x before them and the
  // character reference after, the pieces join to x]]>y and the emoji.
  EXPECT_EQ(read[2].Content, QStringLiteral("x]]>y😀"));
  EXPECT_EQ(read[3].Content, QString());

  ASSERT_EQ(Store().SaveXML(), 0);
  const QByteArray saved = ReadBytes(XmlPath());
  // Indentation between elements is gone after a load and save, while the comment and the
  // declaration's upper-case encoding name stay as they were.
  EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"EUC-KR\"?>\r\n<!-- kept -->\r\n<velmorant><clip><data "));
  // A character reference is not recognised inside CDATA, so the section closes before it and
  // opens again after it. As the syllable comes first in the text, this leaves an empty section at
  // the front.
  EXPECT_TRUE(saved.contains("<![CDATA[]]>&#xB620;<![CDATA[\xB9\xE6]]>")) << saved.toHex(' ').constData();  // no EUC-KR code for it: a reference
  EXPECT_EQ(Reload()[0].Content, QStringLiteral("똠방"));
}

// One unusable file with the outcome expected of it. LoadResult is -18 in both groups below; what
// separates them is whether the file parsed, which shows in the log row and in Active.
struct TBadFile {
  const char* Name;
  QByteArray Bytes;
  int LoadResult;
  bool LogsLoadFailure;
  bool Active;  // parsed: a later save may write the loaded document
};

class ClipStoreBadFile : public ClipStore, public ::testing::WithParamInterface<TBadFile> {};

TEST_P(ClipStoreBadFile, LoadsNoClipsAndLeavesTheFileAlone) {
  const TBadFile& c = GetParam();
  WriteBytes(XmlPath(), c.Bytes);
  // Clears the rows written so far, so that the loop below judges this load alone.
  FreeOperationLog();
  EXPECT_EQ(Store().LoadXML(), c.LoadResult);
  EXPECT_FALSE(Store().FClipNode);
  EXPECT_EQ(Store().IsActive(), c.Active);

  bool loggedFailure = false, loggedSuccess = false;
  for (const auto& [kind, code, message] : Log()) {
    loggedFailure |= kind == 2 && code == -18 && message == QStringLiteral("XML 로드 중 에러가 발생하였습니다.");
    loggedSuccess |= message == QStringLiteral("XML로드를 정상적으로 수행하였습니다.");
  }
  EXPECT_EQ(loggedFailure, c.LogsLoadFailure);
  EXPECT_FALSE(loggedSuccess);

  TPvClipListRec e = Clip(QStringLiteral("new"), QStringLiteral("x"));
  // With no clip node there is nowhere to put the element, so the write is refused with -17 and
  // the file keeps its bytes.
  EXPECT_EQ(Store().WriteClip(e), -17);
  // SaveXML is tried only on files that did not parse, where it must refuse. For a parsed file it
  // may write the document, which could change the bytes compared at the end.
  if (!c.Active) {
    EXPECT_EQ(Store().SaveXML(), -19);
  }
  EXPECT_EQ(ReadBytes(XmlPath()), c.Bytes);
}

// The first five files fail to parse and log the failure. The last two are well formed but lack
// the velmorant/clip path, so they return -18 without that row. The names become test name
// suffixes, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ClipStoreBadFile,
    ::testing::Values(
        TBadFile{"NotWellFormed", kDeclaration + "<velmorant><clip><data FileName=\"a\"></clip></velmorant>\r\n", -18, true, false},
        TBadFile{"Truncated", kDeclaration + "<velmorant><clip><data FileName=\"a\" Ty", -18, true, false},
        TBadFile{"BytesThatAreNotCp949", kDeclaration + "<velmorant><clip><data FileName=\"\xFF\xFF\"/></clip></velmorant>", -18, true, false},
        TBadFile{"UnknownEncoding", "<?xml version=\"1.0\" encoding=\"x-nothing\"?><velmorant><clip/></velmorant>", -18, true, false},
        TBadFile{"Empty", "", -18, true, false},
        TBadFile{"AnotherRoot", kDeclaration + "<pavlon><clip><data FileName=\"a\"/></clip></pavlon>\r\n", -18, false, true},
        TBadFile{"NoClipElement", kDeclaration + "<velmorant><clips><data FileName=\"a\"/></clips></velmorant>\r\n", -18, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ClipStore, AttributesReadAsTheirDefaultsWhenMissingOrNotNumbers) {
  struct Case {
    const char* Attributes;
    uint8_t Type;
    std::array<int32_t, 3> Keys;
  };
  // A value must be a number as a whole: 1x, abc and 0x10 read as 0, but blanks around 7 are
  // accepted. Type 257 is cut to eight bits, 257 - 256 = 1, while 99999999999 does not fit 32 bits
  // and gives 0.
  const std::vector<Case> cases = {
      {"", 0, {0, 0, 0}},
      {"Type=\"1x\" ShortCutCopy=\"abc\" ShortCutCut=\"\" ShortCutPaste=\"0x10\"", 0, {0, 0, 0}},
      {"Type=\"257\" ShortCutCopy=\"99999999999\" ShortCutCut=\" 7 \" ShortCutPaste=\"-3\"", 1, {0, 7, -3}},
      {"shortcutcopy=\"5\" ShortCutCopy=\"6\" ShortCutCopy=\"7\"", 0, {7, 0, 0}},  // exact names, the last wins
  };
  QByteArray file = kDeclaration + "<velmorant><clip>";
  for (const Case& c : cases) file += QByteArray("<data ") + c.Attributes + "/>";
  file += "</clip></velmorant>";
  WriteBytes(XmlPath(), file);
  ASSERT_EQ(Store().LoadXML(), 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    TPvClipListRec e;
    // A marker: a read that cleared Content would be noticed, since none of these elements has a
    // Content child.
    e.Content = QStringLiteral("before");
    ASSERT_EQ(Store().ReadClip(e, int(i)), 0) << i;
    EXPECT_EQ(e.FileName, QString()) << i;
    EXPECT_EQ(e.ClipType, cases[i].Type) << i;
    EXPECT_EQ(e.ShortCuts, cases[i].Keys) << i;
    EXPECT_EQ(e.Content, QStringLiteral("before")) << i;  // no Content child: the text stays
    EXPECT_TRUE(e.XmlNode);
  }
  TPvClipListRec past;
  // A position past the end still returns 0. Callers have to look at XmlNode to learn that nothing
  // was read, as the load loop further down does.
  EXPECT_EQ(Store().ReadClip(past, int(cases.size())), 0);
  EXPECT_FALSE(past.XmlNode);
}

// Reading takes the last of several equal attributes, here 4. A write that changed only the first
// would seem to work and then read back as 4, so after a write one ShortCutCopy must remain,
// holding the new value.
TEST_F(ClipStore, AWriteReachesTheRepeatedAttributeThatAReadTakes) {
  WriteBytes(XmlPath(), kDeclaration + "<velmorant><clip><data FileName=\"" + DataFolder().toUtf8() +
                            "c\" ShortCutCopy=\"1\" Type=\"0\" ShortCutCopy=\"2\" ShortCutCut=\"3\" "
                            "ShortCutCopy=\"4\"/></clip></velmorant>");
  ASSERT_EQ(Store().LoadXML(), 0);
  TPvClipListRec e;
  ASSERT_EQ(Store().ReadClip(e, 0), 0);
  EXPECT_EQ(e.ShortCuts, (std::array<int32_t, 3>{4, 3, 0}));
  // ShortCutPaste is absent from the element, so the 7 also checks that a write adds a missing
  // attribute.
  e.ShortCuts = {9, 8, 7};
  ASSERT_EQ(Store().WriteClip(e), 0);

  const QByteArray file = ReadBytes(XmlPath());
  EXPECT_EQ(file.count("ShortCutCopy="), 1) << file.constData();
  const auto read = Reload();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].ShortCuts, (std::array<int32_t, 3>{9, 8, 7}));
}

TEST_F(ClipStore, ContentWithAnElementInsideFailsTheRead) {
  WriteBytes(XmlPath(), kDeclaration + "<velmorant><clip><data FileName=\"" + DataFolder().toUtf8() +
                            "c\" Type=\"0\" ShortCutCopy=\"5\"><Content><b>x</b></Content></data></clip></velmorant>");
  ASSERT_EQ(Store().LoadXML(), 0);
  TPvClipListRec e;
  FreeOperationLog();
  // Attributes are read before Content, so the entry is partly filled when -16 comes back. A
  // caller must not take a failed read to mean an untouched entry.
  EXPECT_EQ(Store().ReadClip(e, 0), -16);
  EXPECT_EQ(e.ShortCuts[0], 5);  // what was read before the failure stays
  ASSERT_EQ(GetOperationLog().RowCount(), 1);
  EXPECT_EQ(GetOperationLog().Row(0).Message, QStringLiteral("XML ClipArtData 읽기 중 에러가 발생하였습니다."));
}

TEST_F(ClipStore, BitmapClipsGetTheirThumbnailOrAFramedPlaceholder) {
  QDir().mkpath(DataFolder());
  // 30 by 12 differs from the placeholder's 200 by 22, so the size alone tells which image a clip
  // received. The thumbnail's file is the clip's name with .bmp added; the content file itself
  // does not exist here.
  QImage thumb(30, 12, QImage::Format_RGB32);
  thumb.fill(qRgb(10, 200, 30));
  ASSERT_TRUE(thumb.save(DataFolder() + QStringLiteral("pic.bmp"), "BMP"));
  WriteBytes(XmlPath(), kDeclaration + "<velmorant><clip><data FileName=\"" + DataFolder().toUtf8() +
                            "pic\" Type=\"1\"/><data FileName=\"" + DataFolder().toUtf8() +
                            "nopic\" Type=\"1\"/></clip></velmorant>");
  // Both ways of looking for files must agree: asking the disk for each name, and answering from
  // one listing of the folder.
  for (bool listing : {false, true}) {
    SCOPED_TRACE(listing ? "from the folder's listing" : "a look at each file");
    const auto read = Reload(listing);
    ASSERT_EQ(read.size(), 2u);
    ASSERT_TRUE(read[0].Bitmap);
    EXPECT_EQ(read[0].Bitmap->size(), QSize(30, 12));
    EXPECT_EQ(read[0].Bitmap->pixel(5, 5), qRgb(10, 200, 30));

    ASSERT_TRUE(read[1].Bitmap);
    const QImage& p = *read[1].Bitmap;
    ASSERT_EQ(p.size(), QSize(200, 22));
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 200; ++x) {
        // The outermost pixels, columns 0 and 199 and rows 0 and 21, are black and the inside is
        // white.
        const bool frame = x == 0 || y == 0 || x == 199 || y == 21;
        ASSERT_EQ(p.pixel(x, y), frame ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
      }
  }
}

// Start-up reads the store on a thread while the windows are made: the load
// of that folder takes the reading (and the folder's listing), which holds
// what reading the file itself gives; a load of another folder reads for
// itself and the reading is dropped.
TEST_F(ClipStore, TheLoadTakesTheStartUpReadingOfItsOwnFolderOnly) {
  QDir().mkpath(DataFolder());
  const QByteArray file = kDeclaration + "<velmorant>\r\n<!-- a note -->\r\n<clip><data FileName=\"" + DataFolder().toUtf8() +
                          "a\" Type=\"0\"><Content><![CDATA[\xb0\xa1 text]]></Content></data></clip>\r\n</velmorant>";
  WriteBytes(XmlPath(), file);
  WriteBytes(DataFolder() + QStringLiteral("a"), "content");
  FreeXMLManager();
  ASSERT_EQ(Store().LoadXML(), 0);
  ASSERT_EQ(Store().SaveXML(), 0);
  // The reference result: what a load without the start-up thread writes back. The load that uses
  // the thread must produce the same bytes.
  const QByteArray direct = ReadBytes(XmlPath());

  // The save above rewrote the file, so the starting bytes are put back to give both loads the
  // same input.
  WriteBytes(XmlPath(), file);
  FreeXMLManager();
  // Has to come after the file is in place and before LoadXML, which picks up the result.
  StartStorePreload(DataFolder());
  ASSERT_EQ(Store().LoadXML(), 0);
  TPvClipListRec e;
  ASSERT_EQ(Store().ReadClip(e, 0), 0);
  EXPECT_EQ(e.Content, QStringLiteral("가 text"));
  EXPECT_EQ(e.FileName, DataFolder() + QStringLiteral("a"));
  EXPECT_TRUE(Store().LastFilePresent());
  ASSERT_EQ(Store().SaveXML(), 0);
  EXPECT_EQ(ReadBytes(XmlPath()), direct);
  // The listing is handed over separately from the document and leaves with the first caller, so a
  // second request gets nothing.
  const auto listing = TakePreloadedListing(DataFolder());
  ASSERT_TRUE(listing) << "the load took the start-up reading";
  EXPECT_EQ(listing->Type("a"), DT_REG);
  EXPECT_FALSE(TakePreloadedListing(DataFolder())) << "only once";


  // The store in this folder has an empty clip element. Reading the old text below therefore
  // proves that the load used its own data folder and not the reading that was started.
  QTemporaryDir other;
  WriteBytes(other.path() + QStringLiteral("/clipdata.xml"), kDeclaration + "<velmorant><clip/></velmorant>");
  FreeXMLManager();
  StartStorePreload(other.path() + QStringLiteral("/"));
  ASSERT_EQ(Store().LoadXML(), 0);
  ASSERT_EQ(Store().ReadClip(e, 0), 0);
  EXPECT_EQ(e.Content, QStringLiteral("가 text"));
  EXPECT_FALSE(TakePreloadedListing(other.path() + QStringLiteral("/"))) << "a reading of another folder is dropped";

  // The clips the thread read are what ReadClip reads itself during a load,
  // also for an element whose content cannot be read (the clip keeps its
  // file, the read fails).
  std::vector<QByteArray> elements = {
      "<data FileName=\"" + DataFolder().toUtf8() + "a\" Type=\"0\" ShortCutCopy=\"12\" ShortCutCopy=\" 7\"><Content>one</Content></data>",
      "<data FileName=\"/elsewhere/a\" ShortCutPaste=\"-3\"/>",
      "<data FileName=\"" + DataFolder().toUtf8() + "gone\"><Content><![CDATA[two]]></Content></data>",
      "<!-- a note -->",
      "<data FileName=\"" + DataFolder().toUtf8() + "a\"><Content>bad<b/></Content></data>",
  };
  // Runs one whole load, with or without the start-up thread, and returns everything comparable by
  // value: result, name, presence of the file, type, shortcuts and text. The file is written anew
  // each time so both runs start alike. A failed load returns no rows.
  auto readAll = [&](bool preload) {
    QByteArray clips = kDeclaration + "<velmorant><clip>";
    for (const QByteArray& element : elements) clips += element;
    clips += "</clip></velmorant>";
    WriteBytes(XmlPath(), clips);
    FreeXMLManager();
    if (preload) StartStorePreload(DataFolder());
    std::vector<std::tuple<int, QString, bool, int, std::array<int32_t, 3>, QString>> read;
    if (Store().LoadXML() != 0) return read;
    Store().SetLoadListing(true);
    for (int i = 0; i < int(elements.size()); ++i) {
      TPvClipListRec r;
      // Shows in the result whether a read left the text alone, as for the element without
      // Content.
      r.Content = QStringLiteral("before");
      const int rc = Store().ReadClip(r, i);
      read.emplace_back(rc, r.FileName, Store().LastFilePresent(), r.ClipType, r.ShortCuts, r.Content);
    }
    Store().SetLoadListing(false);
    return read;
  };
  auto itself = readAll(false);
  // Without this check two failed loads would both be empty and compare as equal.
  ASSERT_EQ(itself.size(), elements.size());
  // Position 4 is the element with b inside Content; the comment before it occupies position 3.
  // The read fails, yet the content file is still reported as present.
  EXPECT_EQ(std::get<0>(itself[4]), -16);
  EXPECT_TRUE(std::get<2>(itself[4]));
  EXPECT_EQ(readAll(true), itself);
  // A comment a save cannot write (a CP949 character EUC-KR lacks) goes
  // before the clips are read, so Content is the first child then.
  elements.push_back("<data FileName=\"" + DataFolder().toUtf8() + "a\"><!-- \xC1\x64 --><Content>after</Content></data>");
  itself = readAll(false);
  ASSERT_EQ(itself.size(), elements.size());
  EXPECT_EQ(std::get<5>(itself[5]), QStringLiteral("after"));
  EXPECT_EQ(readAll(true), itself);
}

// A load answers from one listing of the data folder taken at its start; a
// thumbnail that went after it (a dropped clip of the same name took it) is
// a placeholder, not a failed read.
TEST_F(ClipStore, AThumbnailGoneSinceTheListingIsAPlaceholder) {
  QDir().mkpath(DataFolder());
  QImage thumb(30, 12, QImage::Format_RGB32);
  thumb.fill(qRgb(10, 200, 30));
  ASSERT_TRUE(thumb.save(DataFolder() + QStringLiteral("pic.bmp"), "BMP"));
  WriteBytes(DataFolder() + QStringLiteral("pic"), "content");
  WriteBytes(XmlPath(), kDeclaration + "<velmorant><clip><data FileName=\"" + DataFolder().toUtf8() +
                            "pic\" Type=\"1\"/></clip></velmorant>");
  FreeXMLManager();
  ASSERT_EQ(Store().LoadXML(), 0);
  Store().SetLoadListing(true);
  // The order is the point: the listing must already be taken when the thumbnail goes, so that it
  // still names a file that opening can no longer find.
  ASSERT_TRUE(QFile::remove(DataFolder() + QStringLiteral("pic.bmp")));
  TPvClipListRec e;
  EXPECT_EQ(Store().ReadClip(e, 0), 0);
  // Refers to the content file pic, which was left in place, and not to the thumbnail.
  EXPECT_TRUE(Store().LastFilePresent());
  ASSERT_TRUE(e.Bitmap);
  EXPECT_EQ(e.Bitmap->size(), QSize(200, 22));
  Store().SetLoadListing(false);
}

TEST_F(ClipStore, AFailedSaveLeavesThePreviousFileWhole) {
  ASSERT_EQ(Store().LoadXML(), 0);
  TPvClipListRec first = Clip(QStringLiteral("first"), QStringLiteral("첫 클립"));
  ASSERT_EQ(Store().WriteClip(first), 0);
  const QByteArray before = ReadBytes(XmlPath());

  // A disk that fills up in the middle of the save: writes past the limit fail.
  TPvClipListRec big = Clip(QStringLiteral("big"), QString(200000, QLatin1Char('x')));
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit tight = old;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without special rights.
  tight.rlim_cur = 64 * 1024;
  // By default SIGXFSZ ends the process; when it is ignored, the write past the limit returns an
  // error that the store can handle.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  FreeOperationLog();
  const int8_t result = Store().SaveXML();
  const int8_t writeResult = Store().WriteClip(big);
  // Put back before the checks, because the limit holds for the whole process, including any file
  // the test output goes to.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(result, 0);  // the small document still fits
  EXPECT_EQ(writeResult, 0);  // WriteClip's own outcome does not depend on the save
  // The failed save leaves its trace only in the log, since WriteClip returned 0.
  bool saveFailed = false;
  for (const auto& [kind, code, message] : Log())
    saveFailed |= kind == 2 && code == -19 && message == QStringLiteral("XML 파일로 저장하기 중 에러가 발생하였습니다.");
  EXPECT_TRUE(saveFailed);
  EXPECT_EQ(ReadBytes(XmlPath()), before);
  EXPECT_EQ(Entries(DataFolder()), QStringList{QStringLiteral("clipdata.xml")});

  // With room again the next save writes everything.
  ASSERT_EQ(Store().SaveXML(), 0);
  const auto read = Reload();
  // The big clip stayed in the document in memory although its save failed, so the later save
  // brings both entries to disk.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].Content.size(), 200000);
}

TEST_F(ClipStore, FileNamesOutsideTheDataFolderAreNeverUsed) {
  QTemporaryDir elsewhere;
  const QString victim = elsewhere.path() + QStringLiteral("/victim");
  WriteBytes(victim, "precious");
  WriteBytes(victim + QStringLiteral(".bmp"), "not a bitmap");
  QDir().mkpath(DataFolder());
  // The name lies inside the data folder but leads outside it, so comparing path prefixes would
  // not be enough to refuse it.
  ASSERT_EQ(symlink(QFile::encodeName(victim).constData(), QFile::encodeName(DataFolder() + QStringLiteral("link")).constData()), 0);
  WriteBytes(DataFolder() + QStringLiteral("MOVED1"), "content of a clip whose folder moved");

  struct Case {
    QString Stored;
    QString Loaded;
  };
  // An empty Loaded means the name is dropped. The two MOVED1 paths come from other folders, one
  // with backslashes, and are mapped to the file of that name in the data folder. NEW2 lies
  // directly in the data folder and is kept although no such file exists.
  const std::vector<Case> cases = {
      {victim, {}},
      {DataFolder() + QStringLiteral("../") + QFileInfo(victim).fileName(), {}},
      {DataFolder() + QStringLiteral("link"), {}},
      {DataFolder() + QStringLiteral("x/../../../") + elsewhere.path() + QStringLiteral("/victim"), {}},
      {QStringLiteral("victim"), {}},
      {QStringLiteral("/"), {}},
      {QStringLiteral("/home/someone/.local/share/pavlon/MOVED1"), DataFolder() + QStringLiteral("MOVED1")},
      {QStringLiteral("C:\\Users\\someone\\AppData\\Roaming\\Pavlon\\MOVED1"), DataFolder() + QStringLiteral("MOVED1")},
      {DataFolder() + QStringLiteral("NEW2"), DataFolder() + QStringLiteral("NEW2")},
  };
  QByteArray file = kDeclaration + "<velmorant><clip>";
  for (const Case& c : cases) {
    // Built with pugixml so that any character in a temporary path that needs escaping is escaped.
    // Type 1 makes each read look for a bitmap as well.
    pugi::xml_document d;
    d.append_child("data").append_attribute("FileName") = c.Stored.toUtf8().constData();
    d.first_child().append_attribute("Type") = "1";
    struct W : pugi::xml_writer {
      QByteArray T;
      void write(const void* p, size_t n) override { T.append(static_cast<const char*>(p), qsizetype(n)); }
    } w;
    d.print(w, "", pugi::format_raw);
    file += w.T;
  }
  file += "</clip></velmorant>";
  WriteBytes(XmlPath(), file);

  for (bool listing : {false, true}) {
    SCOPED_TRACE(listing ? "from the folder's listing" : "a look at each file");
    const auto read = Reload(listing);
    ASSERT_EQ(read.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(read[i].FileName, cases[i].Loaded) << cases[i].Stored.toStdString();
      ASSERT_TRUE(read[i].Bitmap);
      EXPECT_EQ(read[i].Bitmap->size(), QSize(200, 22)) << i;  // the outside .bmp was not read
    }
  }
  ASSERT_EQ(Store().SaveXML(), 0);
  EXPECT_EQ(ReadBytes(victim), QByteArray("precious"));
  EXPECT_EQ(ReadBytes(victim + QStringLiteral(".bmp")), QByteArray("not a bitmap"));
  EXPECT_EQ(Entries(elsewhere.path()), (QStringList{QStringLiteral("victim"), QStringLiteral("victim.bmp")}));
}

// Names differing only in case are separate attributes: FileName gives c, the later of its two
// values, and filename gives b. A null pointer becomes a null string, whereas an attribute that is
// present but empty gives an empty one.
TEST_F(ClipStore, AttributeLookupIsExactAndTheLastMatchWins) {
  pugi::xml_document d;
  d.load_string("<data FileName=\"a\" filename=\"b\" FileName=\"c\" Other=\"\"/>");
  const auto attrs = d.first_child().attributes();
  EXPECT_EQ(TVMXMLManager::GetAttributeText(attrs, QStringLiteral("FileName")), QStringLiteral("c"));
  EXPECT_EQ(TVMXMLManager::GetAttributeText(attrs, QStringLiteral("filename")), QStringLiteral("b"));
  EXPECT_EQ(TVMXMLManager::GetAttributeText(attrs, QStringLiteral("Other")), QString(""));
  EXPECT_TRUE(TVMXMLManager::GetAttributeText(attrs, QStringLiteral("Missing")).isEmpty());
  EXPECT_TRUE(TVMXMLManager::VariantToText(nullptr).isNull());
}

}  // namespace

namespace {

// The start-up loop: read each position, and when the clip list drops the
// element just read (its content file is gone), the next element takes that
// position.
TEST_F(ClipStore, TheLoadLoopReadsEveryElementOnceWhileElementsAreDropped) {
  // The drops cover two in a row, a single one between kept clips, and the last element. For
  // example drop1, drop2 and keep3 are all read at position 1, and only keep3 moves it on to 2.
  const QStringList texts = {"keep0", "drop1", "drop2", "keep3", "drop4", "keep5", "drop6"};
  QByteArray file = kDeclaration + "<velmorant><clip>";
  for (const QString& t : texts) file += "<data FileName=\"\"><Content><![CDATA[" + t.toUtf8() + "]]></Content></data>";
  file += "</clip></velmorant>";
  // Runs with and without a save after each removal, so finding an element by position must not
  // depend on a save having happened in between.
  for (bool saveAfterDrop : {true, false}) {
    WriteBytes(XmlPath(), file);
    FreeXMLManager();
    ASSERT_EQ(Store().LoadXML(), 0);
    QStringList seen, kept;
    int position = 0;
    while (TVMXMLManager::HasChildren(Store().FClipNode)) {
      TPvClipListRec e;
      Store().ReadClip(e, position);
      // This ends the loop: the kept elements remain as children, so HasChildren stays true. After
      // drop6 goes, position 3 is past the three that are left and XmlNode is null.
      if (!e.XmlNode) break;
      seen << e.Content;
      if (e.Content.startsWith(QLatin1String("drop"))) {
        // The node handle is dead after this call. The entry holding it is local to the loop body,
        // so the next round starts with a new one.
        Store().FClipNode.remove_child(e.XmlNode);
        if (saveAfterDrop) Store().SaveXML();
      } else {
        kept << e.Content;
        ++position;
      }
    }
    EXPECT_EQ(seen, texts) << saveAfterDrop;
    EXPECT_EQ(kept, (QStringList{"keep0", "keep3", "keep5"})) << saveAfterDrop;
    // Random access after that still finds the right element.
    TPvClipListRec e;
    // Positions 1, 0 and 2 make the lookup go backwards as well as forwards, which the loop above
    // never does.
    Store().ReadClip(e, 1);
    EXPECT_EQ(e.Content, QStringLiteral("keep3"));
    Store().ReadClip(e, 0);
    EXPECT_EQ(e.Content, QStringLiteral("keep0"));
    Store().ReadClip(e, 2);
    EXPECT_EQ(e.Content, QStringLiteral("keep5"));
  }
}

}  // namespace

namespace {

TEST(ClipEntry, ANewEntryIsAllZeroAndStoresWhatItIsGiven) {
  TPvClipListRec e;
  EXPECT_EQ(e.ClipType, 0);
  EXPECT_TRUE(e.Content.isEmpty());
  EXPECT_TRUE(e.FileName.isEmpty());
  EXPECT_FALSE(e.Bitmap);
  EXPECT_EQ(e.ShortCuts, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(e.Id, 0u);
  EXPECT_EQ(e.ClipIndex, 0u);
  EXPECT_FALSE(e.XmlNode);
  // The widths are part of the behaviour: eight bits for the type is why 257 reads as 1, and
  // signed 32 bits for the shortcuts is why -3 is kept.
  static_assert(std::is_same_v<decltype(e.ClipType), uint8_t>);
  static_assert(std::is_same_v<decltype(e.ShortCuts), std::array<int32_t, 3>>);
}

}  // namespace
