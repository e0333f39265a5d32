// Saving the clipboard into a content file and putting it back, and the
// change notification.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cstring>

#include "clipboard/ContentFile.h"
#include "clipboard/PictureEncodings.h"
#include "clipboard/Thumbnail.h"
#include "tests/unit/clipboard/ClipboardFixture.h"

namespace {
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }
}  // namespace

class SaveRestore : public TClipboardTest {};

// Pins the byte layout: a start byte, then for each item the format number, the name, the size and
// the bytes, and a closing zero byte. Integers and strings each begin with a tag byte that tells
// how wide the value or length after it is.
TEST_F(SaveRestore, ContentFileHoldsEveryByteBlockInOfferOrder) {
  Clip->Offer(1, QByteArray("ABCDEFGH"));                // predefined, no name
  Clip->Offer(20, std::nullopt);                         // a pixmap handle: skipped
  Clip->Offer("text/html", QByteArray(200, 'h'));        // named
  Clip->Offer("application/x-empty", QByteArray());      // kept, with no bytes
  Clip->Offer(31, QByteArray("caf\xe9", 4));             // STRING
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("clip"), ReadClipboardNow()), 0);

  const uint32_t html = Clip->Id("text/html");
  // Read in order: 01 starts the list, 02 01 is the one-byte integer 1, 06 00 is an empty name,
  // and 02 08 is the size 8 ahead of the eight letters.
  QByteArray expected = Hex("01") + Hex("020106000208") + "ABCDEFGH";
  // Tag 03 is a two-byte integer, low byte first. The size 200 needs it because one-byte integers
  // are signed and end at 127, so it is stored as 03 c8 00.
  expected += Hex("03") + QByteArray(1, char(html & 0xFF)) + QByteArray(1, char(html >> 8)) + Hex("0609") + "text/html" +
              Hex("03c800") + QByteArray(200, 'h');
  const uint32_t empty = Clip->Id("application/x-empty");
  // 06 13 gives the name's length, 0x13 = 19 characters, and 02 00 a size of zero. An offered
  // format without bytes still gets its item, unlike the pixmap handle, which gets none.
  expected += Hex("03") + QByteArray(1, char(empty & 0xFF)) + QByteArray(1, char(empty >> 8)) + Hex("0613") +
              "application/x-empty" + Hex("0200");
  // 02 1f is format 31, again with an empty name since predefined formats are known by number
  // alone. The byte e9 must come through unconverted, so the size is 4.
  expected += Hex("021f06000204") + QByteArray("caf\xe9", 4);
  expected += Hex("00");
  EXPECT_EQ(ReadAll(Path("clip")).toHex(), expected.toHex());
  EXPECT_EQ(Mode(Path("clip")), 0600);
  EXPECT_GE(System->Trims, 1);

  // One log line per offered format, with its name, skipped ones too.
  QStringList logged;
  for (int i = 0; i < GetOperationLog().RowCount(); ++i) logged << GetOperationLog().Row(i).Message;
  // The predefined formats 1, 20 and 31 have no name and log an empty message. Five rows for four
  // stored items show that the skipped handle is logged too.
  EXPECT_EQ(logged, (QStringList{"", "", "text/html", "application/x-empty", ""}));
}

// In X11, asking the owner to convert DELETE tells it to remove the selected data, so merely
// reading such a format would alter the user's document. The save must leave these out before any
// request is made.
TEST_F(SaveRestore, FormatsThatChangeTheOwnerAreNeverReadAndAreLogged) {
  const QByteArray link = "application/x-openoffice-link;windows_formatname=\"Link\"";
  Clip->Offer("UTF8_STRING", "paragraph");
  Clip->Offer(link, "soffice\0doc.odt\0__DdeLink__1\0");
  Clip->Offer("DELETE", "");
  Clip->Offer("text/html", "<p>paragraph</p>");
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("clip"), ReadClipboardNow()), 0);

  // Reads holds the formats whose data was asked for, in order, so this proves that the link and
  // DELETE were not even requested, which the file alone could not show.
  EXPECT_EQ(Clip->Reads, (std::vector<uint32_t>{Clip->Id("UTF8_STRING"), Clip->Id("text/html")}));
  std::vector<std::pair<int, QString>> rows;
  for (int i = 0; i < GetOperationLog().RowCount(); ++i)
    rows.emplace_back(GetOperationLog().Row(i).Kind, GetOperationLog().Row(i).Message);
  const QString skipped = QStringLiteral("원본을 바꾸는 형식이라 읽지 않았습니다 : ");
  // A skipped format gives two rows, its ordinary row of kind 0 and directly after it one of kind
  // 6 with the reason and the name. The order of rows follows the order of offers.
  EXPECT_EQ(rows, (std::vector<std::pair<int, QString>>{{0, "UTF8_STRING"},
                                                         {0, QString::fromLatin1(link)},
                                                         {6, skipped + QString::fromLatin1(link)},
                                                         {0, "DELETE"},
                                                         {6, skipped + "DELETE"},
                                                         {0, "text/html"}}));
  // The clip simply does not offer them.
  auto fresh = std::make_shared<TFakeClipboard>();
  // The restore must go to an empty clipboard. On Clip the formats offered above would still be
  // there and hide a missing one.
  GetPlatform().Clipboard = fresh;
  ASSERT_EQ(GetClipboardManager()->RestoreClipboard(Path("clip")), 0);
  ASSERT_EQ(fresh->Formats.size(), 2u);
  EXPECT_EQ(fresh->Data("UTF8_STRING"), QByteArray("paragraph"));
  EXPECT_EQ(fresh->Data("text/html"), QByteArray("<p>paragraph</p>"));
}

namespace {
// A reader of the plain item list, as every reader before the reply types
// was: the items it would place (named ones by name, the others by number;
// items of format 0 dropped), and whether it read the file to its end.
struct TPlainItem {
  // The name's bytes, or for an unnamed item its number in decimal text, so format 3 has the key
  // "3".
  QByteArray Key;
  QByteArray Data;
  bool operator==(const TPlainItem&) const = default;
};
// Walks the file with one cursor, at, which the lambdas below share and advance. A short read or
// an unknown tag ends it with nullopt, so a result means that the whole file was understood.
std::optional<std::vector<TPlainItem>> ReadPlain(const QByteArray& file) {
  qsizetype at = 0;
  // Checks the bounds before moving, so a failed take leaves the cursor where it was. The sum
  // cannot overflow here, since the lengths come from at most four bytes and qsizetype is 64 bits
  // wide on the usual targets.
  auto take = [&](qsizetype n) -> std::optional<QByteArray> {
    if (n < 0 || at + n > file.size()) return std::nullopt;
    at += n;
    return file.mid(at - n, n);
  };
  auto little = [](const QByteArray& b) {
    int64_t v = 0;
    // Goes from the last byte to the first because the low byte is stored first: c8 00 becomes
    // 0x00, then 0x00c8 = 200. The cast to uint8_t keeps bytes from 0x80 up from being
    // sign-extended into the result.
    for (qsizetype i = b.size() - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[i]);
    return v;
  };
  auto integer = [&]() -> std::optional<int64_t> {
    const auto tag = take(1);
    if (!tag) return std::nullopt;
    // The tags 2, 3 and 4 stand for one, two and four bytes. Width 0 marks any other tag and turns
    // into nullopt on the next line.
    const int width = (*tag)[0] == 2 ? 1 : (*tag)[0] == 3 ? 2 : (*tag)[0] == 4 ? 4 : 0;
    const auto v = width ? take(width) : std::nullopt;
    return v ? std::optional<int64_t>(little(*v)) : std::nullopt;
  };
  auto string = [&]() -> std::optional<QByteArray> {
    const auto tag = take(1);
    if (!tag) return std::nullopt;
    // Tag 6 has a one-byte length, 0x0C and 0x14 a four-byte one. The characters follow directly,
    // with no terminator.
    const auto length = (*tag)[0] == 6 ? take(1) : ((*tag)[0] == 0x0C || (*tag)[0] == 0x14) ? take(4) : std::nullopt;
    return length ? take(little(*length)) : std::nullopt;
  };
  if (take(1) != QByteArray("\x01", 1)) return std::nullopt;
  std::vector<TPlainItem> placed;
  // An item begins with an integer tag, which is never zero, so a zero byte in this place can only
  // be the end of the list.
  while (at < file.size() && file[at] != 0) {
    // Each field is read only if the one before it was there, so a failure anywhere passes down
    // the chain and the single check of data covers all four.
    const auto format = integer();
    const auto name = format ? string() : std::nullopt;
    const auto size = name ? integer() : std::nullopt;
    const auto data = size ? take(*size) : std::nullopt;
    if (!data) return std::nullopt;
    // The name decides when there is one, because its number belongs to the session that saved it.
    // An unnamed item of format 0 matches neither branch and is passed over, which is where the
    // table of reply types can sit unseen.
    if (!name->isEmpty())
      placed.push_back({*name, *data});
    else if (*format != 0)
      placed.push_back({QByteArray::number(*format), *data});
  }
  // Takes the closing zero byte and insists that it is the last. A loop that stopped because the
  // file ran out fails here, as there is nothing left to take.
  if (!take(1) || at != file.size()) return std::nullopt;
  return placed;
}
}  // namespace

TEST_F(SaveRestore, ReplyTypesComeBackAndPlainReadersSkipThem) {
  const QByteArray embed = "application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed Source (XML)\"";
  Clip->OfferTyped("application/x-libreoffice-internal-id-4242", "<xml/>", embed, 8);
  Clip->OfferTyped("TEXT", "\x1b%G text", "COMPOUND_TEXT", 8);
  Clip->OfferTyped("text/plain", "plain", "STRING", 8);                   // a predefined type
  // Twelve bytes in units of 32 bits are three units, and the six bytes of the next format are
  // three units of 16 bits. Together with the 8-bit formats this covers the three unit sizes.
  Clip->OfferTyped("application/x-atoms", QByteArray(12, '\x07'), "ATOM_LIST", 32);
  Clip->OfferTyped("application/x-words", QByteArray(6, '\x01'), "application/x-words", 16);
  Clip->Offer("UTF8_STRING", "unlabelled");                               // no type known
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("typed"), ReadClipboardNow()), 0);
  const QByteArray file = ReadAll(Path("typed"));

  // A reader of the plain list reads the file to its end and places exactly
  // the formats, nothing of the table.
  const auto plain = ReadPlain(file);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, (std::vector<TPlainItem>{{"application/x-libreoffice-internal-id-4242", "<xml/>"},
                                             {"TEXT", "\x1b%G text"},
                                             {"text/plain", "plain"},
                                             {"application/x-atoms", QByteArray(12, '\x07')},
                                             {"application/x-words", QByteArray(6, '\x01')},
                                             {"UTF8_STRING", "unlabelled"}}));

  // Restored in a new session, every format has the bytes, type and unit it had.
  auto fresh = std::make_shared<TFakeClipboard>();
  // Uses up some numbers first, so that names get other numbers than in the saving session. A type
  // stored by its number alone would then come back as the wrong one.
  for (const char* other : {"a", "b", "c"}) fresh->Id(other);
  GetPlatform().Clipboard = fresh;
  ASSERT_EQ(GetClipboardManager()->RestoreClipboard(Path("typed")), 0);
  ASSERT_EQ(fresh->Formats.size(), 6u);
  // Looks with count first, because operator[] on a map adds a missing entry. A format without a
  // recorded type gives the default TDataType, which is what UTF8_STRING must have.
  auto typeOf = [&](const char* name) { return fresh->Types.count(fresh->Id(name)) ? fresh->Types[fresh->Id(name)] : TDataType{}; };
  EXPECT_EQ(typeOf("application/x-libreoffice-internal-id-4242"), (TDataType{fresh->Id(embed), 8}));
  EXPECT_EQ(typeOf("TEXT"), (TDataType{fresh->Id("COMPOUND_TEXT"), 8}));
  // STRING is predefined with the fixed number 31, so this type is compared by number where the
  // others are looked up by name.
  EXPECT_EQ(typeOf("text/plain"), (TDataType{31, 8}));
  EXPECT_EQ(typeOf("application/x-atoms"), (TDataType{fresh->Id("ATOM_LIST"), 32}));
  EXPECT_EQ(typeOf("application/x-words"), (TDataType{fresh->Id("application/x-words"), 16}));
  EXPECT_EQ(typeOf("UTF8_STRING"), TDataType{});
  EXPECT_EQ(fresh->Data("TEXT"), QByteArray("\x1b%G text"));
}

// A content file of TEXT and text/html, with an item of format 0 holding extra.
QByteArray TextAndHtmlFile(const std::optional<QByteArray>& extra) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TContentWriter w(buffer);
  w.WriteByte(kContentListStart);
  for (const auto& [name, data] : {std::pair<QByteArray, QByteArray>{"TEXT", "text"}, {"text/html", "<p>"}}) {
    // Both items carry the same number on purpose: named items must be placed by name, so the
    // number has no effect.
    w.WriteInteger(0x1234);
    w.WriteString(name);
    w.WriteInteger(static_cast<int32_t>(data.size()));
    w.WriteBytes(data.constData(), data.size());
  }
  if (extra) {
    // Format 0 with an empty name is the item that plain readers drop, so the extra bytes can be a
    // table or anything else without becoming a format.
    w.WriteInteger(0);
    w.WriteString(QByteArray());
    w.WriteInteger(static_cast<int32_t>(extra->size()));
    w.WriteBytes(extra->constData(), extra->size());
  }
  w.WriteByte(kContentListEnd);
  return bytes;
}

// The table is an addition that may be absent or unusable. It counts as a whole or not at all: one
// bad unit, as in the 12-bit case, also drops the valid type of the other format, while both
// formats still load.
TEST_F(SaveRestore, ATableThatDoesNotFitIsIgnoredAndTheFileLoadsAsBefore) {
  const std::vector<TReplyType> two = {{0, "COMPOUND_TEXT", 8}, {0, "text/html", 8}};
  const QByteArray good = EncodeReplyTypes(two);
  const struct {
    const char* What;
    std::optional<QByteArray> Extra;
    bool Typed;
  } cases[] = {
      {"written before reply types were kept", std::nullopt, false},
      {"the table of both formats", good, true},
      {"a table of one format for two", EncodeReplyTypes({two[0]}), false},
      {"a table cut short", good.left(good.size() - 3), false},
      {"a unit of 12 bits", EncodeReplyTypes({two[0], {0, "text/html", 12}}), false},
      {"another program's item of format 0", QByteArray("something else"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteAll(Path("file"), TextAndHtmlFile(c.Extra));
    auto fresh = std::make_shared<TFakeClipboard>();
    GetPlatform().Clipboard = fresh;
    ASSERT_EQ(GetClipboardManager()->RestoreClipboard(Path("file")), 0);
    // Two formats in each case, so the extra item never shows up as a third, whether its content
    // was understood or not.
    ASSERT_EQ(fresh->Formats.size(), 2u);
    EXPECT_EQ(fresh->Data("TEXT"), QByteArray("text"));
    EXPECT_EQ(fresh->Data("text/html"), QByteArray("<p>"));
    if (c.Typed)
      EXPECT_EQ(fresh->Types[fresh->Id("TEXT")], (TDataType{fresh->Id("COMPOUND_TEXT"), 8}));
    else
      EXPECT_TRUE(fresh->Types.empty());
  }
}

TEST_F(SaveRestore, EmptyClipboardIsTwoBytesAndRestoresEmpty) {
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("empty"), ReadClipboardNow()), 0);
  EXPECT_EQ(ReadAll(Path("empty")).toHex(), QByteArray("0100"));
  Clip->Offer("UTF8_STRING", "left over");
  // Restoring an empty list is a real change: it replaces what was offered with nothing and
  // publishes once, rather than being skipped for want of items.
  ASSERT_EQ(GetClipboardManager()->RestoreClipboard(Path("empty")), 0);
  EXPECT_TRUE(Clip->Formats.empty());
  EXPECT_EQ(Clip->Publishes, 1);
}

TEST_F(SaveRestore, RestorePutsEveryFormatBackUnderTheRunningNumbers) {
  Clip->Offer("UTF8_STRING", "text");
  Clip->Offer("image/png", QByteArray(5000, '\x89'));
  Clip->Offer(31, QByteArray("text"));
  Clip->Offer("caf\xc3\xa9/x", QByteArray("named in UTF-8"));
  Clip->Offer("COMPOUND_TEXT", QByteArray());  // GTK's, empty: back as empty
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("clip"), ReadClipboardNow()), 0);
  const auto saved = Clip->Formats;

  // A new session numbers the names differently.
  auto fresh = std::make_shared<TFakeClipboard>();
  // Shifts the numbering by five names, so that the restore has to look each name up again instead
  // of reusing the stored numbers.
  for (const char* other : {"a", "b", "c", "d", "e"}) fresh->Id(other);
  GetPlatform().Clipboard = fresh;
  ASSERT_EQ(GetClipboardManager()->RestoreClipboard(Path("clip")), 0);
  ASSERT_EQ(fresh->Formats.size(), saved.size());
  EXPECT_EQ(fresh->Data("UTF8_STRING"), QByteArray("text"));
  EXPECT_EQ(fresh->Data("image/png"), QByteArray(5000, '\x89'));
  EXPECT_EQ(fresh->Data("caf\xc3\xa9/x"), QByteArray("named in UTF-8"));
  // A predefined format keeps its number across sessions and its place in the order, here the
  // third.
  EXPECT_EQ(fresh->Formats[2].first, 31u);
  EXPECT_EQ(fresh->Formats[4].first, fresh->Id("COMPOUND_TEXT"));
  // The format must be present with zero bytes, which differs from being dropped or having no
  // data.
  EXPECT_EQ(fresh->Formats[4].second, QByteArray());
  // Guards the test itself: if both sessions gave the name the same number, the checks above would
  // prove nothing about renumbering.
  EXPECT_NE(fresh->Id("UTF8_STRING"), Clip->Id("UTF8_STRING"));
}

TEST_F(SaveRestore, BadContentFilesFailAndLeaveTheClipboardAsItWas) {
  // Decodes to 02 03, 06 00, 02 03 and 41 42 43: format 3, no name, three bytes. fromHex skips the
  // blank.
  const QByteArray good = Hex("0203060002034142 43").replace(" ", "");  // format 3, "ABC"
  // Several cases put a valid item before the damage, so a restore that placed items while still
  // reading would be caught with one already offered. The four-byte lengths ffffff7f are
  // 2147483647, far past the end of the file, and 02 ff is -1 as a signed byte.
  const struct {
    const char* What;
    QByteArray Bytes;
  } cases[] = {
      {"empty file", QByteArray()},
      {"wrong first byte", Hex("0300")},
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
    // The clipboard outlives each round, so the format of the round before has to go before the
    // count of one below can hold.
    Clip->Formats.clear();
    Clip->Offer("UTF8_STRING", "before");
    const int publishes = Clip->Publishes;
    EXPECT_EQ(GetClipboardManager()->RestoreClipboard(Path("bad")), 1) << c.What;
    ASSERT_EQ(Clip->Formats.size(), 1u) << c.What;
    EXPECT_EQ(Clip->Data("UTF8_STRING"), QByteArray("before")) << c.What;
    // Offers must stay 0 through all cases: the file has to be read to its end and found good
    // before the clipboard is touched.
    EXPECT_EQ(Clip->Offers, 0) << c.What;
    EXPECT_EQ(Clip->Publishes, publishes) << c.What;
  }
}

// A disk that fills up while a content file is written: the save fails and
// the clip's earlier content file stays byte for byte, with no leftover.
TEST_F(SaveRestore, AFullDiskFailsTheSaveAndKeepsTheOldContentFile) {
  const QByteArray old = Hex("0102010602054f6c6421") + Hex("00");
  WriteAll(Path("clip"), old);
  // Noise, which no compression makes smaller than the limit.
  QByteArray noise(256 * 1024, Qt::Uninitialized);
  uint32_t state = 1;
  // A linear congruential generator with a fixed seed, so each run has the same bytes. The top
  // byte is taken because the low bits of such a generator repeat after short periods and could be
  // compressed.
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  Clip->Offer("UTF8_STRING", noise);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit tight = saved;
  // Only the soft limit is lowered. The hard limit stays, since an unprivileged process could not
  // raise it again afterwards.
  tight.rlim_cur = 64 * 1024;
  // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error, much as a full disk does.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  const int result = GetClipboardManager()->SaveClipboard(Path("clip"), ReadClipboardNow());
  // Limit and handler are put back before anything is checked, so that a failing check cannot
  // leave the later tests running under them.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadAll(Path("clip")), old);
  // Hidden files are listed too, so a temporary file whose name begins with a dot would be seen.
  EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden), QStringList{"clip"});

  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("clip"), ReadClipboardNow()), 0);  // with room again
  // The 23 bytes are 1 for the list start, 3 for the format number, 2 + 11 for the name
  // UTF8_STRING, 5 for the size and 1 for the list end. The noise is therefore stored as it is.
  EXPECT_EQ(ReadAll(Path("clip")).size(), 256 * 1024 + 23);  // 23 bytes of list and item fields
  EXPECT_EQ(Mode(Path("clip")), 0600);
}

TEST_F(SaveRestore, FilesOutsideTheDataFolderAreNeverOpened) {
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath("clip");
  Clip->Offer("UTF8_STRING", "secret text");
  EXPECT_EQ(GetClipboardManager()->SaveClipboard(outside, ReadClipboardNow()), 1);
  EXPECT_FALSE(QFile::exists(outside));
  // This path begins with the data folder's own name yet leads out of it, so comparing the
  // beginning of the text is not enough to refuse it.
  EXPECT_EQ(GetClipboardManager()->SaveClipboard(Folder + "../escape", ReadClipboardNow()), 1);
  EXPECT_FALSE(QFile::exists(Folder + "../escape"));

  // A valid empty list, so the restores below can only fail because of where the file lies, not
  // because of what it holds.
  WriteAll(outside, Hex("0100"));
  EXPECT_EQ(GetClipboardManager()->RestoreClipboard(outside), 1);
  ASSERT_TRUE(QFile::link(outside, Path("link")));
  // The link's name is inside the data folder but its target is not, so the restore must not
  // follow it.
  EXPECT_EQ(GetClipboardManager()->RestoreClipboard(Path("link")), 1);
  EXPECT_EQ(Clip->Offers, 0);
  EXPECT_EQ(Clip->Data("UTF8_STRING"), QByteArray("secret text"));
}

TEST_F(SaveRestore, MissingFileFailsWithoutTouchingTheClipboard) {
  Clip->Offer("UTF8_STRING", "kept");
  EXPECT_EQ(GetClipboardManager()->RestoreClipboard(Path("missing")), 1);
  EXPECT_EQ(Clip->Offers, 0);
  EXPECT_EQ(Clip->Data("UTF8_STRING"), QByteArray("kept"));
}

TEST_F(SaveRestore, AnOwnerThatStopsAnsweringFailsTheSaveAndKeepsTheOldFile) {
  WriteAll(Path("clip"), Hex("0100"));
  Clip->Offer("UTF8_STRING", "text");
  // One stall flag is set at a time, so each way of not answering has to fail the save by itself
  // and leave the two old bytes in place.
  for (bool always : {false, true}) {
    Clip->StallAfterTargets = !always;
    Clip->StallAlways = always;
    EXPECT_EQ(GetClipboardManager()->SaveClipboard(Path("clip"), ReadClipboardNow()), 1);
    EXPECT_EQ(ReadAll(Path("clip")).toHex(), QByteArray("0100"));
  }
  Clip->OpenFails = true;
  EXPECT_EQ(GetClipboardManager()->SaveClipboard(Path("clip"), ReadClipboardNow()), 1);
}

TEST_F(SaveRestore, ChangesAreReportedOnceEachAndOnceOnJoining) {
  int calls = 0;
  TPvClipboardManager* sender = nullptr;
  GetClipboardManager()->OnClipboardChange = [&](TPvClipboardManager* s) {
    ++calls;
    sender = s;
  };
  GetClipboardManager()->SetViewerEnabled(true);
  // Enabling the viewer calls the handler once, before any change has happened. The two changes
  // that follow bring the count to 3, and the restore brings it to 4.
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
  // A change after the manager is freed must not reach it, so the manager has to leave the
  // clipboard's notifications before it goes.
  Clip->Change();
  EXPECT_EQ(calls, 4);
}

TEST_F(SaveRestore, RestoreFailsWhenTheClipboardCannotBeTaken) {
  Clip->Offer("UTF8_STRING", "text");
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("clip"), ReadClipboardNow()), 0);
  // The file is good and was just saved, so the failures come from the clipboard alone. The two
  // flags are tried one after the other to tell a failed publish from a failed open.
  Clip->PublishFails = true;
  EXPECT_EQ(GetClipboardManager()->RestoreClipboard(Path("clip")), 1);
  Clip->PublishFails = false;
  Clip->OpenFails = true;
  EXPECT_EQ(GetClipboardManager()->RestoreClipboard(Path("clip")), 1);
}

namespace {
// A pattern with different red, green and blue values, so swapped channels or shifted rows would
// show. The pixel at x 40, y 10 is 280 % 256 = 24, 30 and 40 ^ 10 = 34.
QImage Pixels(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 3 % 256, (x ^ y) % 256));
  return image;
}

QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, format).write(image);
  return bytes;
}

// At least 300 KiB of nearly equal lines, which compress very well. The line number keeps the text
// from being one repeated block.
QByteArray LongText() {
  QByteArray text;
  for (int i = 0; text.size() < 300 * 1024; ++i) text += "a line of copied text, number " + QByteArray::number(i) + "\n";
  return text;
}
}  // namespace

// As GTK offers a picture and a text editor a long text: each block once,
// the BMPs as the PNG, the text compressed; all of it back in a new session.
TEST_F(SaveRestore, APictureAndATextOfferedManyWaysAreStoredOnceAndComeBack) {
  const QImage image = Pixels(300, 200);
  const QByteArray png = Encoded(image, "png");
  const QByteArray bmp = EncodeBmp32(image, image.width(), image.height());
  const QByteArray text = LongText();
  Clip->OfferTyped("image/png", png, "image/png", 8);
  Clip->OfferTyped("image/bmp", bmp, "image/bmp", 8);
  Clip->OfferTyped("image/x-bmp", bmp, "image/x-bmp", 8);
  Clip->OfferTyped("UTF8_STRING", text, "UTF8_STRING", 8);
  Clip->OfferTyped("text/plain;charset=utf-8", text, "text/plain;charset=utf-8", 8);
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("many"), ReadClipboardNow()), 0);
  const QByteArray file = ReadAll(Path("many"));
  ASSERT_FALSE(file.isEmpty());
  EXPECT_EQ(file[0], char(kContentListStartKinds));
  // A reader of the first layout refuses it at once.
  EXPECT_FALSE(ReadPlain(file).has_value());
  // Leaves room for the PNG and a tenth of the text, about 30 KB. A single BMP kept as it is would
  // break this, with 300 * 200 * 4 = 240000 bytes of pixels.
  EXPECT_LT(file.size(), png.size() + text.size() / 10);

  auto fresh = std::make_shared<TFakeClipboard>();
  for (const char* other : {"a", "b"}) fresh->Id(other);
  GetPlatform().Clipboard = fresh;
  ASSERT_EQ(GetClipboardManager()->RestoreClipboard(Path("many")), 0);
  ASSERT_EQ(fresh->Formats.size(), 5u);
  const char* names[] = {"image/png", "image/bmp", "image/x-bmp", "UTF8_STRING", "text/plain;charset=utf-8"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(fresh->Formats[i].first, fresh->Id(names[i])) << names[i];
    EXPECT_EQ(fresh->Types[fresh->Id(names[i])], (TDataType{fresh->Id(names[i]), 8})) << names[i];
  }
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both blocks of several hundred
  // kilobytes on a failure.
  EXPECT_TRUE(fresh->Data("image/png") == png);
  EXPECT_TRUE(fresh->Data("UTF8_STRING") == text);
  EXPECT_TRUE(fresh->Data("text/plain;charset=utf-8") == text);
  for (const char* name : {"image/bmp", "image/x-bmp"}) {
    // The BMPs are made again from the PNG, so it is their pixels that must match, not their
    // bytes. A missing format gives an empty array, which decodes to no picture and fails the
    // comparison.
    const QImage back = DecodePixels(fresh->Data(name).value_or(QByteArray()), "bmp");
    EXPECT_TRUE(SamePixels(back, image)) << name;
  }
}

// Files of the first layout hold every block as it is, copies included:
// they load as ever, and a clipboard that needs no other form is still
// written that way.
TEST_F(SaveRestore, FilesOfTheFirstLayoutLoadAsBefore) {
  // 100 * 1024 = 102400 = 0x19000, which is the size field 04 00 90 01 00 in the items below. Both
  // items hold the full block, as the first layout has no way to share it.
  const QByteArray block(100 * 1024, 'z');
  QByteArray file = Hex("01");
  for (const char* name : {"UTF8_STRING", "STRING2"})
    file += Hex("0401c00000") + Hex("06") + QByteArray(1, char(strlen(name))) + name + Hex("0400900100") + block;
  file += Hex("00");
  WriteAll(Path("first"), file);
  ASSERT_EQ(GetClipboardManager()->RestoreClipboard(Path("first")), 0);
  ASSERT_EQ(Clip->Formats.size(), 2u);
  EXPECT_TRUE(Clip->Data("UTF8_STRING") == block);
  EXPECT_TRUE(Clip->Data("STRING2") == block);

  Clip->Formats.clear();
  Clip->Offer("UTF8_STRING", "one");
  Clip->Offer("text/html", "<b>two</b>");
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("plain"), ReadClipboardNow()), 0);
  // Two short, different blocks need neither sharing nor compression, so the file must keep the
  // old start byte and stay readable to plain readers.
  EXPECT_EQ(ReadAll(Path("plain"))[0], char(kContentListStart));
  EXPECT_TRUE(ReadPlain(ReadAll(Path("plain"))).has_value());
}

TEST_F(SaveRestore, ADamagedCompressedItemFailsTheRestoreAndLeavesTheClipboard) {
  Clip->Offer("UTF8_STRING", LongText());
  ASSERT_EQ(GetClipboardManager()->SaveClipboard(Path("packed"), ReadClipboardNow()), 0);
  const QByteArray good = ReadAll(Path("packed"));
  // Makes sure the text was really packed. In a file of the first layout a flipped byte in the
  // block would go unnoticed and the first case would test nothing.
  ASSERT_EQ(good[0], char(kContentListStartKinds));
  // With a single large item the middle of the file lies inside its compressed data, and the flip
  // leaves the length unchanged, so only the unpacking can notice it. The second case drops the
  // last 20 bytes and adds a list end again.
  const struct {
    const char* What;
    QByteArray Bytes;
  } cases[] = {
      {"a flipped byte in the frame", QByteArray(good).replace(good.size() / 2, 1, QByteArray(1, char(good[good.size() / 2] ^ 0x40)))},
      {"the frame cut short", good.left(good.size() - 20) + Hex("00")},
  };
  for (const auto& c : cases) {
    WriteAll(Path("packed"), c.Bytes);
    Clip->Formats.clear();
    Clip->Offer("UTF8_STRING", "before");
    EXPECT_EQ(GetClipboardManager()->RestoreClipboard(Path("packed")), 1) << c.What;
    ASSERT_EQ(Clip->Formats.size(), 1u) << c.What;
    EXPECT_EQ(Clip->Data("UTF8_STRING"), QByteArray("before")) << c.What;
    // The item must be unpacked and found whole before the clipboard is taken. Failing after the
    // first offer would already have cost the user the earlier content.
    EXPECT_EQ(Clip->Offers, 0) << c.What;
  }
}
