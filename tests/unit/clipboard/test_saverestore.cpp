// Saving the clipboard into a content file and putting it back, and the
// change notification.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QTemporaryDir>

#include "tests/unit/clipboard/ClipboardFixture.h"

namespace {
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }
}  // namespace

class SaveRestore : public TClipboardTest {};

TEST_F(SaveRestore, ContentFileHoldsEveryByteBlockInOfferOrder) {
  Clip->Offer(1, QByteArray("ABCDEFGH"));                // predefined, no name
  Clip->Offer(20, std::nullopt);                         // a pixmap handle: skipped
  Clip->Offer("text/html", QByteArray(200, 'h'));        // named
  Clip->Offer("application/x-empty", QByteArray());      // nothing to save
  Clip->Offer(31, QByteArray("caf\xe9", 4));             // STRING
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("clip")), 0);

  const uint32_t html = Clip->Id("text/html");
  QByteArray expected = Hex("01") + Hex("020106000208") + "ABCDEFGH";
  expected += Hex("03") + QByteArray(1, char(html & 0xFF)) + QByteArray(1, char(html >> 8)) + Hex("0609") + "text/html" +
              Hex("03c800") + QByteArray(200, 'h');
  expected += Hex("021f06000204") + QByteArray("caf\xe9", 4);
  expected += Hex("00");
  EXPECT_EQ(ReadAll(Path("clip")).toHex(), expected.toHex());
  EXPECT_EQ(Mode(Path("clip")), 0600);
  EXPECT_EQ(Clip->Opens, Clip->Closes);
  EXPECT_GE(System->Trims, 1);

  // One log line per offered format, with its name, skipped ones too.
  QStringList logged;
  for (int i = 0; i < GetOperationLog().RowCount(); ++i) logged << GetOperationLog().Row(i).Message;
  EXPECT_EQ(logged, (QStringList{"", "", "text/html", "application/x-empty", ""}));
}

TEST_F(SaveRestore, FormatsThatChangeTheOwnerAreNeverReadAndAreLogged) {
  const QByteArray link = "application/x-openoffice-link;windows_formatname=\"Link\"";
  Clip->Offer("UTF8_STRING", "paragraph");
  Clip->Offer(link, "soffice\0doc.odt\0__DdeLink__1\0");
  Clip->Offer("DELETE", "");
  Clip->Offer("text/html", "<p>paragraph</p>");
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("clip")), 0);

  EXPECT_EQ(Clip->Reads, (std::vector<uint32_t>{Clip->Id("UTF8_STRING"), Clip->Id("text/html")}));
  std::vector<std::pair<int, QString>> rows;
  for (int i = 0; i < GetOperationLog().RowCount(); ++i)
    rows.emplace_back(GetOperationLog().Row(i).Kind, GetOperationLog().Row(i).Message);
  const QString skipped = QStringLiteral("원본을 바꾸는 형식이라 읽지 않았습니다 : ");
  EXPECT_EQ(rows, (std::vector<std::pair<int, QString>>{{0, "UTF8_STRING"},
                                                         {0, QString::fromLatin1(link)},
                                                         {6, skipped + QString::fromLatin1(link)},
                                                         {0, "DELETE"},
                                                         {6, skipped + "DELETE"},
                                                         {0, "text/html"}}));
  // The clip simply does not offer them.
  auto fresh = std::make_shared<TFakeClipboard>();
  GetPlatform().Clipboard = fresh;
  ASSERT_EQ(GetClipboardManager()->RestoreClipboard(Path("clip")), 0);
  ASSERT_EQ(fresh->Formats.size(), 2u);
  EXPECT_EQ(fresh->Data("UTF8_STRING"), QByteArray("paragraph"));
  EXPECT_EQ(fresh->Data("text/html"), QByteArray("<p>paragraph</p>"));
}

TEST_F(SaveRestore, EmptyClipboardIsTwoBytesAndRestoresEmpty) {
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("empty")), 0);
  EXPECT_EQ(ReadAll(Path("empty")).toHex(), QByteArray("0100"));
  Clip->Offer("UTF8_STRING", "left over");
  ASSERT_EQ(GetClipboardManager()->RestoreClipboard(Path("empty")), 0);
  EXPECT_TRUE(Clip->Formats.empty());
  EXPECT_EQ(Clip->Publishes, 1);
}

TEST_F(SaveRestore, RestorePutsEveryFormatBackUnderTheRunningNumbers) {
  Clip->Offer("UTF8_STRING", "text");
  Clip->Offer("image/png", QByteArray(5000, '\x89'));
  Clip->Offer(31, QByteArray("text"));
  Clip->Offer("caf\xc3\xa9/x", QByteArray("named in UTF-8"));
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("clip")), 0);
  const auto saved = Clip->Formats;

  // A new session numbers the names differently.
  auto fresh = std::make_shared<TFakeClipboard>();
  for (const char* other : {"a", "b", "c", "d", "e"}) fresh->Id(other);
  GetPlatform().Clipboard = fresh;
  ASSERT_EQ(GetClipboardManager()->RestoreClipboard(Path("clip")), 0);
  ASSERT_EQ(fresh->Formats.size(), saved.size());
  EXPECT_EQ(fresh->Data("UTF8_STRING"), QByteArray("text"));
  EXPECT_EQ(fresh->Data("image/png"), QByteArray(5000, '\x89'));
  EXPECT_EQ(fresh->Data("caf\xc3\xa9/x"), QByteArray("named in UTF-8"));
  EXPECT_EQ(fresh->Formats[2].first, 31u);
  EXPECT_NE(fresh->Id("UTF8_STRING"), Clip->Id("UTF8_STRING"));
  EXPECT_EQ(fresh->Opens, fresh->Closes);
}

TEST_F(SaveRestore, BadContentFilesFailAndLeaveTheClipboardAsItWas) {
  const QByteArray good = Hex("0203060002034142 43").replace(" ", "");  // format 3, "ABC"
  const struct {
    const char* What;
    QByteArray Bytes;
  } cases[] = {
      {"empty file", QByteArray()},
      {"wrong first byte", Hex("0200")},
      {"no list end", Hex("01") + good},
      {"item cut short", Hex("01") + good + Hex("020106")},
      {"unknown integer tag", Hex("01") + good + Hex("0701060002014100")},
      {"unknown string tag", Hex("01") + Hex("0201") + Hex("0800") + Hex("02014100")},
      {"negative size", Hex("01") + Hex("02010600") + Hex("02ff") + Hex("00")},
      {"size beyond the file", Hex("01") + Hex("02010600") + Hex("04ffffff7f") + "AB" + Hex("00")},
      {"name beyond the file", Hex("01") + Hex("0201") + Hex("0cffffff7f") + "AB"},
      {"bytes after the list end", Hex("01") + good + Hex("00") + "junk"},
  };
  for (const auto& c : cases) {
    WriteAll(Path("bad"), c.Bytes);
    Clip->Formats.clear();
    Clip->Offer("UTF8_STRING", "before");
    const int publishes = Clip->Publishes;
    EXPECT_EQ(GetClipboardManager()->RestoreClipboard(Path("bad")), 1) << c.What;
    ASSERT_EQ(Clip->Formats.size(), 1u) << c.What;
    EXPECT_EQ(Clip->Data("UTF8_STRING"), QByteArray("before")) << c.What;
    EXPECT_EQ(Clip->Empties, 0) << c.What;
    EXPECT_EQ(Clip->Publishes, publishes) << c.What;
    EXPECT_EQ(Clip->Opens, Clip->Closes) << c.What;
  }
}

// A disk that fills up while a content file is written: the save fails and
// the clip's earlier content file stays byte for byte, with no leftover.
TEST_F(SaveRestore, AFullDiskFailsTheSaveAndKeepsTheOldContentFile) {
  const QByteArray old = Hex("0102010602054f6c6421") + Hex("00");
  WriteAll(Path("clip"), old);
  Clip->Offer("UTF8_STRING", QByteArray(256 * 1024, 'x'));
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit tight = saved;
  tight.rlim_cur = 64 * 1024;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  const int result = GetClipboardManager()->SaveClipboard(Path("clip"));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadAll(Path("clip")), old);
  EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden), QStringList{"clip"});

  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("clip")), 0);  // with room again
  EXPECT_EQ(ReadAll(Path("clip")).size(), 256 * 1024 + 23);  // 23 bytes of list and item fields
  EXPECT_EQ(Mode(Path("clip")), 0600);
}

TEST_F(SaveRestore, FilesOutsideTheDataFolderAreNeverOpened) {
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath("clip");
  Clip->Offer("UTF8_STRING", "secret text");
  EXPECT_EQ(GetClipboardManager()->SaveClipboard(outside), 1);
  EXPECT_FALSE(QFile::exists(outside));
  EXPECT_EQ(GetClipboardManager()->SaveClipboard(Folder + "../escape"), 1);
  EXPECT_FALSE(QFile::exists(Folder + "../escape"));

  WriteAll(outside, Hex("0100"));
  EXPECT_EQ(GetClipboardManager()->RestoreClipboard(outside), 1);
  ASSERT_TRUE(QFile::link(outside, Path("link")));
  EXPECT_EQ(GetClipboardManager()->RestoreClipboard(Path("link")), 1);
  EXPECT_EQ(Clip->Opens, 0);
  EXPECT_EQ(Clip->Data("UTF8_STRING"), QByteArray("secret text"));
}

TEST_F(SaveRestore, MissingFileFailsWithoutTouchingTheClipboard) {
  Clip->Offer("UTF8_STRING", "kept");
  EXPECT_EQ(GetClipboardManager()->RestoreClipboard(Path("missing")), 1);
  EXPECT_EQ(Clip->Opens, 0);
  EXPECT_EQ(Clip->Data("UTF8_STRING"), QByteArray("kept"));
}

TEST_F(SaveRestore, AnOwnerThatStopsAnsweringFailsTheSaveAndKeepsTheOldFile) {
  WriteAll(Path("clip"), Hex("0100"));
  Clip->Offer("UTF8_STRING", "text");
  for (bool always : {false, true}) {
    Clip->StallAfterTargets = !always;
    Clip->StallAlways = always;
    EXPECT_EQ(GetClipboardManager()->SaveClipboard(Path("clip")), 1);
    EXPECT_EQ(ReadAll(Path("clip")).toHex(), QByteArray("0100"));
  }
  Clip->OpenFails = true;
  EXPECT_EQ(GetClipboardManager()->SaveClipboard(Path("clip")), 1);
}

TEST_F(SaveRestore, ChangesAreReportedOnceEachAndOnceOnJoining) {
  int calls = 0;
  TPvClipboardManager* sender = nullptr;
  GetClipboardManager()->OnClipboardChange = [&](TPvClipboardManager* s) {
    ++calls;
    sender = s;
  };
  GetClipboardManager()->SetViewerEnabled(true);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sender, GetClipboardManager());
  Clip->Change();
  Clip->Change();
  EXPECT_EQ(calls, 3);

  // Our own restore is a change like any other.
  WriteAll(Path("clip"), Hex("0100"));
  ASSERT_EQ(GetClipboardManager()->RestoreClipboard(Path("clip")), 0);
  EXPECT_EQ(calls, 4);

  GetClipboardManager()->OnClipboardChange = nullptr;
  Clip->Change();  // no handler: nothing happens
  GetClipboardManager()->SetViewerEnabled(false);
  EXPECT_FALSE(Clip->Monitoring);
  FreeClipboardManager();
  Clip->Change();
  EXPECT_EQ(calls, 4);
}

TEST_F(SaveRestore, RestoreFailsWhenTheClipboardCannotBeTaken) {
  Clip->Offer("UTF8_STRING", "text");
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("clip")), 0);
  Clip->PublishFails = true;
  EXPECT_EQ(GetClipboardManager()->RestoreClipboard(Path("clip")), 1);
  Clip->PublishFails = false;
  Clip->OpenFails = true;
  EXPECT_EQ(GetClipboardManager()->RestoreClipboard(Path("clip")), 1);
}
