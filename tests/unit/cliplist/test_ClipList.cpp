/*
 * Exercises the clip list through its frame: numbering, naming, refreshing, deleting, cell texts,
 * hotkeys and loading from the XML store. The tests work on the fixture's Frame and then read the
 * results from rows, the label, the log, recorded hotkey calls and files on disk. Rows are found
 * by position and clips by pointer or clip index, and these numbers part as soon as a clip in
 * front of others is deleted. Checks on one action first take a log mark or clear the recorded
 * calls, so that what the setup caused is not counted. The load tests write a store file with
 * WriteStore before they call LoadClips.
 */
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <QItemSelectionModel>

#include "store/umgrXML.h"
#include "tests/unit/cliplist/ClipListFixture.h"

namespace {

// Clip indexes: fixed at creation, last plus one, gaps after deletes.
struct TIndexCase {
  const char* Name;
  int Initial;                      // clips made first
  // Each position counts in the list as it stands at that moment, so {0, 0} empties a list of two.
  std::vector<int> DeletePositions; // deleted one after the other
  int AddedAfter;                   // clips made afterwards
  std::vector<uint32_t> Expected;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures instead of the raw bytes of the struct. It has to stay in the same namespace as the
// type.
void PrintTo(const TIndexCase& c, std::ostream* os) { *os << c.Name; }

const TIndexCase kIndexCases[] = {
    {"first clip of an empty list gets 0", 1, {}, 0, {0}},
    {"appended clips count up", 3, {}, 0, {0, 1, 2}},
    {"deleting the middle leaves a gap", 3, {1}, 0, {0, 2}},
    {"deleting the middle of four", 4, {1}, 0, {0, 2, 3}},
    {"the last number is reused after deleting the last row", 3, {2}, 1, {0, 1, 2}},
    {"a gap is never filled", 3, {1}, 1, {0, 2, 3}},
    {"after deleting everything the list starts at 0", 2, {0, 0}, 1, {0}},
    {"deleting the first keeps the rest", 3, {0}, 1, {1, 2, 3}},
};

class ClipIndexTest : public TClipListTest, public ::testing::WithParamInterface<TIndexCase> {};

TEST_P(ClipIndexTest, NumbersRowsAndFindsThem) {
  const TIndexCase& c = GetParam();
  for (int i = 0; i < c.Initial; ++i) TextClip(QStringLiteral("clip %1").arg(i));
  // The row is looked up anew for each deletion, because the rows behind a deleted one move up. A
  // failure ends the test here, as the expected indexes would no longer fit the list.
  for (int p : c.DeletePositions) ASSERT_EQ(Frame->DeleteClip(Frame->Row(p), true), 0);
  for (int i = 0; i < c.AddedAfter; ++i) TextClip(QStringLiteral("later %1").arg(i));

  EXPECT_EQ(ClipIndexes(), c.Expected) << c.Name;
  for (size_t p = 0; p < c.Expected.size(); ++p) {
    // The row number is the position, not the clip index.
    EXPECT_EQ(Cell(static_cast<int>(p), 0), QString::number(p + 1)) << c.Name;
    // Looks up the same clip both ways. With {0, 2}, position 1 holds clip index 2: its cell shows
    // "2", and FindClip(2) has to return the very entry that lives inside Row(1), not a copy.
    TPvClipListRec* found = Frame->FindClip(c.Expected[p]);
    ASSERT_NE(found, nullptr) << c.Name;
    EXPECT_EQ(found, &Frame->Row(static_cast<int>(p))->Entry) << c.Name;
    EXPECT_EQ(Frame->RowOf(found), Frame->Row(static_cast<int>(p))) << c.Name;
  }
  // 99 is far above the highest index in the table, which is 3, so it stands for an index that no
  // clip has.
  EXPECT_EQ(Frame->FindClip(99), nullptr);
  // The label counts rows, not indexes: a list with the indexes 1, 2 and 3 shows 3, and so does
  // one with 0, 2 and 3.
  EXPECT_EQ(Label->text(), QStringLiteral("전체 클립보드 수 : %1").arg(c.Expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipIndexTest, ::testing::ValuesIn(kIndexCases), TCaseName());

// A plain test on a fixture that also takes parameters. It runs once and has no parameter value,
// so GetParam must not be called in it.
TEST_F(ClipIndexTest, NewEntryIsAllZeroAndCountsAtOnce) {
  EXPECT_EQ(Label->text(), QString());  // the owner sets the label after creation
  TPvClipListRec* clip = Frame->AddClip(QString());
  EXPECT_EQ(Label->text(), QStringLiteral("전체 클립보드 수 : 1"));
  EXPECT_EQ(clip->ClipType, 0);
  EXPECT_TRUE(clip->Content.isEmpty());
  EXPECT_EQ(clip->Bitmap, nullptr);
  EXPECT_EQ(clip->ShortCuts, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_FALSE(clip->XmlNode);
  EXPECT_EQ(Frame->RowOf(clip), Frame->Row(0));
  EXPECT_TRUE(Frame->Contains(clip));
}

struct TNameCase {
  const char* Name;
  QString Given;
  // True if the given name counts as missing and a made-up one must replace it. A name with at
  // least one visible character is taken over unchanged, outer blanks included.
  bool Generated;
};
void PrintTo(const TNameCase& c, std::ostream* os) { *os << c.Name; }

const TNameCase kNameCases[] = {
    {"no name", QString(), true},
    {"blanks only", QStringLiteral("   "), true},
    {"control characters only", QStringLiteral("\t\r\n"), true},
    {"trailing blank is kept", QStringLiteral("/tmp/x/name "), false},
    {"leading blank is kept", QStringLiteral(" name"), false},
    {"plain name", QStringLiteral("abc"), false},
};

class AddClipNameTest : public TClipListTest, public ::testing::WithParamInterface<TNameCase> {};

TEST_P(AddClipNameTest, GivenNameOrGeneratedFileInTheDataFolder) {
  const TNameCase& c = GetParam();
  // Fixes the tick before the clip is made, because a generated name ends with it. 4242 accounts
  // for the last 4 of the 36 characters checked below.
  System->Tick = 4242;
  TPvClipListRec* clip = Frame->AddClip(c.Given);
  if (!c.Generated) {
    EXPECT_EQ(clip->FileName, c.Given) << c.Name;
    return;
  }
  ASSERT_TRUE(clip->FileName.startsWith(DataFolder())) << c.Name;
  const QString name = clip->FileName.mid(DataFolder().size());
  EXPECT_EQ(name.size(), 32 + 4) << c.Name;
  EXPECT_TRUE(name.endsWith(QStringLiteral("4242"))) << c.Name;
  // Both names are generated at the same tick, so the difference has to come from the 32
  // characters in front of it.
  EXPECT_NE(Frame->AddClip(c.Given)->FileName, clip->FileName) << "two generated names are different";
}

INSTANTIATE_TEST_SUITE_P(Cases, AddClipNameTest, ::testing::ValuesIn(kNameCases), TCaseName());

TEST_F(TClipListTest, RefreshSelectsAndFocusesOnlyTheClipAndRaisesNewClipUnlessSilent) {
  std::vector<TPvClipListRec*> raised;
  // Set before the clips are made, so that a call raised by the fixture's own refreshes would be
  // caught too.
  Frame->OnNewClip = [&](TPvClipListRec* c) { raised.push_back(c); };
  TPvClipListRec* a = TextClip(QStringLiteral("a"));
  TPvClipListRec* b = TextClip(QStringLiteral("b"));
  EXPECT_TRUE(raised.empty()) << "silent refreshes raise nothing";
  // With both rows selected first, the refresh has to take the selection away from b and not
  // merely add a to it.
  Frame->popSelectAllClick();
  EXPECT_TRUE(Frame->IsSelected(Frame->RowOf(a)) && Frame->IsSelected(Frame->RowOf(b)));

  // The second argument is the silent flag; false lets OnNewClip run. The result false means the
  // entry was refreshed, while true is returned for an entry that belongs to no row.
  EXPECT_FALSE(Frame->RefreshClip(a, false));
  EXPECT_EQ(raised, std::vector<TPvClipListRec*>{a});
  EXPECT_TRUE(Frame->IsSelected(Frame->RowOf(a)));
  EXPECT_FALSE(Frame->IsSelected(Frame->RowOf(b)));
  EXPECT_EQ(Frame->Selection()->currentIndex().row(), 0);
  EXPECT_EQ(Frame->RowOf(a)->Height, 22);
}

TEST_F(TClipListTest, RefreshGivesABitmapClipAThumbnailAndItsHeight) {
  TPvClipListRec* clip = TextClip(QString());
  clip->ClipType = 1;
  EXPECT_FALSE(Frame->RefreshClip(clip, true));
  ASSERT_NE(clip->Bitmap, nullptr) << "a bitmap clip without a thumbnail gets an empty one";
  EXPECT_EQ(Frame->RowOf(clip)->Height, 22) << "an empty thumbnail keeps the row visible";

  *clip->Bitmap = QImage(40, 60, QImage::Format_RGB32);
  Frame->RefreshClip(clip, true);
  // The row takes the height of the thumbnail, here 60 for a 40 by 60 image. The first refresh had
  // only an empty image of height 0 and fell back to 22.
  EXPECT_EQ(Frame->RowOf(clip)->Height, 60);
  // Only the type changes here, the test does not remove the image. The height must therefore
  // follow the type as well and return to 22.
  clip->ClipType = 0;
  Frame->RefreshClip(clip, true);
  EXPECT_EQ(Frame->RowOf(clip)->Height, 22);
}

TEST_F(TClipListTest, RefreshOfAClipWithoutContentFileDeletesIt) {
  TextClip(QStringLiteral("kept"));
  // Made with AddClip alone, so there is no content file under its name when the refresh looks for
  // one.
  TPvClipListRec* gone = Frame->AddClip(QString());
  // The path is copied out now, because the entry is gone after the refresh. From then on the
  // pointer may only be compared, not read through.
  const QString thumbnail = gone->FileName + QStringLiteral(".bmp");
  // The temporary QFile closes at the end of the statement and leaves an empty file behind for the
  // deletion to remove.
  QFile(thumbnail).open(QIODevice::WriteOnly);
  std::vector<TPvClipListRec*> raised;
  Frame->OnNewClip = [&](TPvClipListRec* c) { raised.push_back(c); };
  const int before = LogCount();

  // Dropping the clip is not reported as an error. Although the refresh is not silent, OnNewClip
  // must stay quiet, since there is no new clip to announce.
  EXPECT_FALSE(Frame->RefreshClip(gone, false));
  EXPECT_FALSE(Frame->Contains(gone));
  EXPECT_EQ(Frame->RowCount(), 1);
  EXPECT_TRUE(raised.empty());
  EXPECT_FALSE(QFileInfo::exists(thumbnail));
  EXPECT_EQ(Label->text(), QStringLiteral("전체 클립보드 수 : 1"));
  const auto log = LogSince(before);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), QStringLiteral("노드 삭제를 정상적으로 실행하였습니다."));
}

TEST_F(TClipListTest, DeleteRemovesFilesOnlyInsideTheDataFolder) {
  QTemporaryDir outside;
  const QString foreign = outside.path() + QStringLiteral("/precious");
  for (const QString& path : {foreign, foreign + QStringLiteral(".bmp")}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // A path that climbs out of the data folder is outside too.
  const QString climbing = DataFolder() + QStringLiteral("../../") + QDir(Home.path()).relativeFilePath(foreign);
  TPvClipListRec* inside = TextClip(QStringLiteral("inside"));
  QFile(inside->FileName + QStringLiteral(".bmp")).open(QIODevice::WriteOnly);
  TPvClipListRec* named = Frame->AddClip(foreign);
  // This name begins with the text of the data folder, so comparing prefixes alone would take it
  // for an inside file; the path has to be resolved first. The two steps up in it fit a data
  // folder two levels below Home. At another depth the path would miss the foreign file and the
  // checks below would prove nothing.
  TPvClipListRec* climber = Frame->AddClip(climbing);
  const QString insideFile = inside->FileName;

  // All three deletions return 0 and remove their rows. Leaving a foreign file on disk does not
  // keep the clip in the list and is not an error.
  EXPECT_EQ(Frame->DeleteClip(Frame->RowOf(inside), true), 0);
  EXPECT_EQ(Frame->DeleteClip(Frame->RowOf(named), true), 0);
  EXPECT_EQ(Frame->DeleteClip(Frame->RowOf(climber), true), 0);
  EXPECT_FALSE(QFileInfo::exists(insideFile));
  EXPECT_FALSE(QFileInfo::exists(insideFile + QStringLiteral(".bmp")));
  EXPECT_TRUE(QFileInfo::exists(foreign));
  EXPECT_TRUE(QFileInfo::exists(foreign + QStringLiteral(".bmp")));
  EXPECT_EQ(Frame->RowCount(), 0);
}

TEST_F(TClipListTest, DeleteOfNoRowOnlyLogs) {
  TextClip(QStringLiteral("a"));
  const int before = LogCount();
  EXPECT_EQ(Frame->DeleteClip(nullptr, true), 0);
  EXPECT_EQ(Frame->RowCount(), 1);
  // A null row gives the same log line as a real deletion. Comparing the whole vector also proves
  // that no other line, such as one about saving the store, was written.
  EXPECT_EQ(LogSince(before), std::vector<QString>{QStringLiteral("노드 삭제를 정상적으로 실행하였습니다.")});
}

TEST_F(TClipListTest, DeleteSelectedClipsDeletesExactlyTheSelectionAndCountsOnce) {
  for (int i = 0; i < 5; ++i) TextClip(QStringLiteral("c%1").arg(i));
  Frame->Selection()->clearSelection();
  // The rows are picked out of order and with a gap between them. Rows move up while the deletion
  // runs: once row 0 is gone, the clip from row 3 sits in row 2, so positions noted beforehand
  // would hit the wrong clips.
  for (int p : {3, 0, 1})
    Frame->Selection()->select(Frame->Model()->index(p, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const int before = LogCount();

  EXPECT_EQ(Frame->DeleteSelectedClips(), 0);
  EXPECT_EQ(ClipIndexes(), (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(Cell(0, 1), QStringLiteral("c2"));
  // The clip with index 4 is now in the second row and shows "2", as the number cell follows the
  // position.
  EXPECT_EQ(Cell(1, 0), QStringLiteral("2"));
  const std::vector<QString> expected(3, QStringLiteral("노드 삭제를 정상적으로 실행하였습니다."));
  // The store's own save lines come between; only the list's lines count here.
  auto log = LogSince(before);
  std::erase_if(log, [](const QString& line) { return line.startsWith(QStringLiteral("XML ")); });
  // Three deleted clips give one line each, and the whole selection adds one at the end. The test
  // must stop on another size, because the next check reads the first three elements.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(std::vector<QString>(log.begin(), log.begin() + 3), expected);
  EXPECT_EQ(log.back(), QStringLiteral("선택된 노드 삭제를 정상적으로 실행하였습니다."));
  EXPECT_EQ(Label->text(), QStringLiteral("전체 클립보드 수 : 2"));

  Frame->popSelectAllClick();
  EXPECT_EQ(Frame->DeleteSelectedClips(), 0);
  EXPECT_EQ(Frame->RowCount(), 0);
  EXPECT_EQ(Label->text(), QStringLiteral("전체 클립보드 수 : 0"));
  EXPECT_EQ(Frame->DeleteSelectedClips(), 0) << "nothing selected is no error";
}

TEST_F(TClipListTest, ContainsForgetsDeletedEntries) {
  TPvClipListRec* a = TextClip(QStringLiteral("a"));
  TPvClipListRec* b = TextClip(QStringLiteral("b"));
  Frame->DeleteClip(Frame->RowOf(a), true);
  // The entry behind this pointer no longer exists, so Contains has to compare addresses without
  // reading through it. No clip is added after the deletion, since a new entry might land at the
  // old address and be found.
  EXPECT_FALSE(Frame->Contains(a));
  EXPECT_TRUE(Frame->Contains(b));
  EXPECT_FALSE(Frame->Contains(nullptr));
  TPvClipListRec stray;
  EXPECT_FALSE(Frame->Contains(&stray));
  EXPECT_TRUE(Frame->RefreshClip(&stray, false)) << "an entry of no row is not refreshed";
}

TEST_F(TClipListTest, CellTextsFollowTheClip) {
  TPvClipListRec* text = TextClip(QStringLiteral("hello"), {0, 0x4031, 0});
  TPvClipListRec* empty = TextClip(QString());
  TPvClipListRec* bitmap = TextClip(QStringLiteral("never shown"));
  // The type changes after the clip was made with text, and no refresh follows. The empty cell
  // below shows that the text is worked out from the entry's current type when the cell is asked
  // for.
  bitmap->ClipType = 1;
  (void)text;
  (void)empty;
  EXPECT_EQ(Cell(0, 1), QStringLiteral("hello"));
  EXPECT_EQ(Cell(1, 1), QString());
  EXPECT_EQ(Cell(2, 1), QString()) << "a bitmap clip never shows text";
  EXPECT_EQ(Cell(0, 2), QString()) << "no shortcut shows an empty cell";
  // The three shortcuts fill columns 2 to 4 in their order, so the one at position 1 shows in
  // column 3.
  EXPECT_EQ(Cell(0, 3), ShortCutToText(0x4031));
  EXPECT_FALSE(Cell(0, 3).isEmpty());
  // Column 5 lies behind the last shortcut column; asking for it gives an empty text.
  EXPECT_EQ(Cell(0, 5), QString());
  const auto* model = Frame->Model();
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Number"));
  Frame->SetColumnCaption(0, QStringLiteral("번호"));
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("번호"));
  // The number and the text in columns 0 and 1 are read-only; the three shortcut columns can be
  // edited.
  for (int c = 0; c < 5; ++c)
    EXPECT_EQ(bool(model->flags(model->index(0, c)) & Qt::ItemIsEditable), c >= 2) << "column " << c;
}

// Hotkeys of the clips, through the registry.
TEST_F(TClipListTest, DeleteAndReleaseUnregisterTheSetShortcutsUnderTheClipIndex) {
  TextClip(QStringLiteral("a"), {0x4031, 0, 0});
  TPvClipListRec* b = TextClip(QStringLiteral("b"), {0, 0x4032, 0x4033});
  TextClip(QStringLiteral("c"), {0, 0, 0x77});
  // Drops the calls recorded while the clips were made, so that only those of the deletion remain.
  HotKeys->Calls.clear();

  Frame->DeleteClip(Frame->RowOf(b), true);
  std::vector<int> ids;
  for (const auto& call : HotKeys->Calls) {
    EXPECT_EQ(call.What, THotKeyCall::Unregister);
    ids.push_back(call.Id);
  }
  // An identifier is 200010 plus ten times the clip index plus the position of the shortcut. Clip
  // b has index 1 and shortcuts at positions 1 and 2, which gives 200021 and 200022. Its zero
  // shortcut causes no call.
  EXPECT_EQ(ids, (std::vector<int>{200021, 200022}));

  HotKeys->Calls.clear();
  // Destroying the frame has to release the hotkeys of the clips still listed. Clip c has moved up
  // to the second row but must be released as 200032, the identifier built from its index 2.
  Frame.reset();
  ids.clear();
  for (const auto& call : HotKeys->Calls) ids.push_back(call.Id);
  EXPECT_EQ(ids, (std::vector<int>{200010, 200032})) << "clip indexes 0 and 2 keep their identifiers";
}

// Loading from the store.
class LoadClipsTest : public TClipListTest {
protected:
  // Writes clipdata.xml and, where the flag is set, a one-byte content file for the clip. Without
  // that file the element is one that loading has to drop. The name serves as file name and as
  // clip text, so column 1 tells which clip a row holds. Names and the folder path go in
  // unescaped, as UTF-8 under a euc-kr header and through chained arg calls: keep them to plain
  // ASCII without quotes, ampersands or percent signs.
  QString WriteStore(const std::vector<std::tuple<QString, bool, std::array<int, 3>>>& clips) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<velmorant><clip>";
    for (const auto& [name, withFile, sc] : clips) {
      const QString path = DataFolder() + name;
      if (withFile) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
      }
      xml += QStringLiteral("<data FileName=\"%1\" Type=\"0\" ShortCutCopy=\"%2\" ShortCutCut=\"%3\" ShortCutPaste=\"%4\">"
                            "<Content><![CDATA[%5]]></Content></data>")
                 .arg(path)
                 .arg(sc[0])
                 .arg(sc[1])
                 .arg(sc[2])
                 .arg(name)
                 .toUtf8();
    }
    xml += "</clip></velmorant>";
    QFile f(DataFolder() + QStringLiteral("clipdata.xml"));
    f.open(QIODevice::WriteOnly);
    f.write(xml);
    // The file is flushed and closed when f goes out of scope here, before the caller can load it.
    return f.fileName();
  }
};

TEST_F(LoadClipsTest, LoadsInStoredOrderDropsClipsWithoutContentAndRegistersUnderDenseIndexes) {
  const QString file = WriteStore({{"one", true, {0x4031, 0, 0}},
                                   {"lost1", false, {0x4039, 0, 0}},
                                   {"lost2", false, {0, 0, 0}},
                                   {"two", true, {0, 0, 0x77}},
                                   {"three", true, {0, 0x4032, 0}}});
  EXPECT_EQ(Frame->LoadClips(), 0);

  ASSERT_EQ(Frame->RowCount(), 3);
  EXPECT_EQ(ClipIndexes(), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(Cell(0, 1), QStringLiteral("one"));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("two"));
  EXPECT_EQ(Cell(2, 1), QStringLiteral("three"));
  // "two" is the fourth element in the store but gets index 1, and its shortcut at position 2
  // gives 200022. lost1 has a shortcut too; no identifier for it may turn up, even for a moment.
  std::vector<int> registered;
  for (const auto& call : HotKeys->Calls)
    if (call.What == THotKeyCall::Register) registered.push_back(call.Id);
  EXPECT_EQ(registered, (std::vector<int>{200010, 200022, 200031}));
  // The last row is the focused and only selected one.
  EXPECT_EQ(Frame->Selection()->selectedRows().size(), 1);
  EXPECT_TRUE(Frame->IsSelected(Frame->Row(2)));
  EXPECT_EQ(Frame->Selection()->currentIndex().row(), 2);
  EXPECT_EQ(Label->text(), QStringLiteral("전체 클립보드 수 : 3"));
  EXPECT_EQ(LogSince(0).back(), QStringLiteral("불러오기를 정상적으로 실행하였습니다."));

  // The lost clips' elements are gone from the saved store.
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray saved = f.readAll();
  EXPECT_FALSE(saved.contains("lost1"));
  EXPECT_FALSE(saved.contains("lost2"));
  EXPECT_TRUE(saved.contains("three"));
  for (int p = 0; p < 3; ++p) EXPECT_TRUE(Frame->Row(p)->Entry.Stored);

  // Deleting everything leaves an empty clip element.
  Frame->popSelectAllClick();
  Frame->DeleteSelectedClips();
  // Closing and reopening makes the second read start at the beginning of the store as the
  // deletion left it.
  f.close();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray empty = f.readAll();
  EXPECT_FALSE(empty.contains("<data"));
  EXPECT_TRUE(empty.contains("clip"));
}

// Start-up reads the store, the clips' fields and the leftover files on a
// thread while the windows are made: the load then ends as one without it.
class LoadClipsReadAhead : public LoadClipsTest, public testing::WithParamInterface<bool> {};

TEST_P(LoadClipsReadAhead, EndsAsALoadWithoutTheThread) {
  // These 32 characters and a digit have the shape of a generated name. That matters for the
  // cleanup, which removes leftovers of such a shape but leaves notes.txt alone.
  const QString hex = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
  WriteStore({{hex + "1", true, {0x4031, 0, 0}}, {hex + "2", false, {0, 0, 0}}, {hex + "3", true, {0, 0, 0x77}}});
  for (const QString& name : {hex + "1.bmp", hex + "9", hex + "9.bmp", QStringLiteral("clipdata.xml.tmp-abcdef"), QStringLiteral("notes.txt")}) {
    QFile f(DataFolder() + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The thread reads the folder, so it may start only after the files above are written, and it
  // has to be started before the load.
  if (GetParam()) StartStorePreload(DataFolder());
  EXPECT_EQ(Frame->LoadClips(), 0);

  ASSERT_EQ(Frame->RowCount(), 2);
  EXPECT_EQ(Cell(0, 1), hex + "1");
  EXPECT_EQ(Cell(1, 1), hex + "3");
  EXPECT_EQ(Frame->Row(1)->Entry.ShortCuts, (std::array<int32_t, 3>{0, 0, 0x77}));
  EXPECT_EQ(Frame->Row(0)->Entry.FileName, DataFolder() + hex + "1");
  QStringList left = QDir(DataFolder()).entryList(QDir::Files, QDir::Name);
  // hex1.bmp stays because its clip is in the list. Gone are hex9, hex9.bmp and the temporary
  // store file, which are the 3 files named in the log line below; hex2 never had a file to count.
  EXPECT_EQ(left, (QStringList{hex + "1", hex + "1.bmp", hex + "3", "clipdata.xml", "notes.txt"}));
  const std::vector<QString> log = LogSince(0);
  EXPECT_NE(std::find(log.begin(), log.end(), QStringLiteral("목록에 없는 파일 3개를 지웠습니다.")), log.end());
  EXPECT_EQ(LogSince(0).back(), QStringLiteral("불러오기를 정상적으로 실행하였습니다."));
  // The listing can be taken once, so nothing may be left after the load. In the run without the
  // thread there was none to begin with.
  EXPECT_FALSE(TakePreloadedListing(DataFolder())) << "the load took what the thread read";
}

// The empty first argument leaves the suite without a prefix, and the function names the two runs.
// GoogleTest needs these names to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(, LoadClipsReadAhead, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "ReadAhead" : "ReadInPlace"; });

TEST_F(LoadClipsTest, WithoutAStoreFileNothingIsLoaded) {
  // A missing store is the normal state of a first start: the result is 0 and the log ends as
  // after any good load.
  EXPECT_EQ(Frame->LoadClips(), 0);
  EXPECT_EQ(Frame->RowCount(), 0);
  EXPECT_EQ(LogSince(0).back(), QStringLiteral("불러오기를 정상적으로 실행하였습니다."));
}

}  // namespace

// Dropping lost clips at start-up and deleting a selection each rewrite the
// store once, however many clips go; a single deletion still saves at once.
TEST_F(LoadClipsTest, ManyChangesEndInOneSaveOfTheStore) {
  const QString file = WriteStore({{"keep1", true, {0, 0, 0}},
                                   {"lost1", false, {0, 0, 0}},
                                   {"keep2", true, {0, 0, 0}},
                                   {"lost2", false, {0, 0, 0}},
                                   {"lost3", false, {0, 0, 0}},
                                   {"keep3", true, {0, 0, 0}},
                                   {"keep4", true, {0, 0, 0}}});
  // Counts the store's save lines written since a log mark; each comparison adds 0 or 1.
  const auto saves = [this](int from) {
    int n = 0;
    for (const QString& line : LogSince(from)) n += line == QStringLiteral("XML 파일로 저장하기를 정상적으로 실행하였습니다.");
    return n;
  };
  const auto stored = [&file] {
    QFile f(file);
    // An ASSERT macro returns without a value and would not compile in a function that returns the
    // bytes, hence EXPECT.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  };

  int mark = LogCount();
  ASSERT_EQ(Frame->LoadClips(), 0);
  EXPECT_EQ(Frame->RowCount(), 4);
  // Three clips are dropped, each with its own deletion line, yet the store may be written only
  // once for all of them.
  EXPECT_EQ(saves(mark), 1);
  auto log = LogSince(mark);
  EXPECT_EQ(std::count(log.begin(), log.end(), QStringLiteral("노드 삭제를 정상적으로 실행하였습니다.")), 3);
  QByteArray xml = stored();
  // The blank after the tag name limits the count to opening tags that carry attributes, one per
  // stored clip.
  EXPECT_EQ(xml.count("<data "), 4);
  EXPECT_FALSE(xml.contains("lost"));

  Frame->Selection()->clearSelection();
  // After the load the rows are keep1 to keep4, so this selects all but keep2 in row 1.
  for (int p : {0, 2, 3})
    Frame->Selection()->select(Frame->Model()->index(p, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  mark = LogCount();
  ASSERT_EQ(Frame->DeleteSelectedClips(), 0);
  EXPECT_EQ(saves(mark), 1);
  log = LogSince(mark);
  EXPECT_EQ(std::count(log.begin(), log.end(), QStringLiteral("노드 삭제를 정상적으로 실행하였습니다.")), 3);
  xml = stored();
  EXPECT_EQ(xml.count("<data "), 1);
  EXPECT_TRUE(xml.contains("keep2"));
  ASSERT_EQ(Frame->RowCount(), 1);
  EXPECT_EQ(Cell(0, 1), QStringLiteral("keep2"));
  EXPECT_FALSE(QFile::exists(DataFolder() + QStringLiteral("keep1")));
  EXPECT_TRUE(QFile::exists(DataFolder() + QStringLiteral("keep2")));

  // Outside a load or a selection there is no later common save, so a single deletion has to write
  // the store itself.
  mark = LogCount();
  EXPECT_EQ(Frame->DeleteClip(Frame->Row(0), true), 0);
  EXPECT_EQ(saves(mark), 1);
  EXPECT_EQ(stored().count("<data "), 0);
}
