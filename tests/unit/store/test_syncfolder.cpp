// The sync folder is untrusted input: what another machine wrote (or
// anything else dropped there) is checked before it is used, and a bad file
// never stops the good ones from being read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include "platform/posix/ProfileFile.h"
#include "store/SyncFolder.h"
#include "store/SyncLog.h"
#include "tests/unit/store/StoreTestUtil.h"

namespace {

// The starting point for most events in these tests. The text has 16 characters but 22 bytes in
// UTF-8, so a length counted in the wrong unit would show up. The mask 7 has the bits of all three
// shortcut slots; an Add with less is refused as damaged, as the mask 3 case further down shows.
TSyncEvent SampleAdd() {
  TSyncEvent e;
  e.Kind = TSyncEventKind::Add;
  e.Stamp = {1767225600123, 4};
  e.Clip = {TSyncDeviceId::Random(), 42};
  e.ClipType = 1;
  e.Text = QStringLiteral("한글 text, ünïcode");
  e.Payloads = {SyncPayloadOf("one"), SyncPayloadOf("two")};
  e.ShortCuts = {16449, 0, 0x6056};
  e.ShortCutMask = 7;
  return e;
}

// The order matters to the callers, which pick events by index: 0 Add, 1 Content, 2 Delete, 3
// Move, 4 ShortCuts, 5 Name. The round trip compares whole events, so a field that a kind does not
// store has to stay at its default here, or the parsed event would differ from the written one.
std::vector<TSyncEvent> OneOfEach() {
  std::vector<TSyncEvent> events = {SampleAdd()};
  TSyncEvent e = SampleAdd();
  e.Kind = TSyncEventKind::Content;
  // The event was copied from an Add, so the shortcut fields are cleared to leave a plain Content
  // event.
  e.ShortCuts = {};
  e.ShortCutMask = 0;
  e.Stamp.Counter = 5;
  events.push_back(e);
  TSyncEvent d;
  d.Kind = TSyncEventKind::Delete;
  d.Stamp = {1767225600124, 0};
  d.Clip = e.Clip;
  events.push_back(d);
  TSyncEvent m = d;
  m.Kind = TSyncEventKind::Move;
  m.Position = SyncPositionOfStamp(d.Stamp);
  events.push_back(m);
  TSyncEvent k = d;
  k.Kind = TSyncEventKind::ShortCuts;
  // Bit i of the mask stands for ShortCuts[i]: 2 is bit 1, so just the middle slot carries a
  // value.
  k.ShortCutMask = 2;
  k.ShortCuts = {0, 16472, 0};
  events.push_back(k);
  TSyncEvent n;
  n.Kind = TSyncEventKind::Name;
  n.Stamp = {7, 7};
  n.Name = QStringLiteral("laptop");
  events.push_back(n);
  return events;
}

// Records stand back to back with nothing between them, so a log can be built, or extended, by
// plain concatenation.
QByteArray Log(const std::vector<TSyncEvent>& events) {
  QByteArray out;
  for (const TSyncEvent& e : events) out += EncodeSyncRecord(e);
  return out;
}

// A record around a body of our own making.
QByteArray Frame(const QByteArray& body) {
  // The frame is 4 bytes of marker, 4 of little-endian body length, the body, then the first 8
  // bytes of its SHA-256. Because length and hash are worked out from the given body, a bad body
  // gets through the frame checks and has to be caught by the checks on its fields.
  QByteArray out("PvSy");
  char len[4];
  qToLittleEndian<uint32_t>(static_cast<uint32_t>(body.size()), len);
  out.append(len, 4);
  out += body;
  out += QCryptographicHash::hash(body, QCryptographicHash::Sha256).left(8);
  return out;
}

TEST(SyncLog, EveryKindComesBackAsWritten) {
  const std::vector<TSyncEvent> events = OneOfEach();
  const QByteArray log = Log(events);
  const TSyncLogRead read = ParseSyncLog(log);
  EXPECT_EQ(read.Events, events);
  // End is the offset just behind the last record dealt with. Here nothing is left over, so it is
  // the whole size.
  EXPECT_EQ(read.End, log.size());
  EXPECT_EQ(read.Damaged, 0);
}

TEST(SyncLog, ATornEndIsLeftForLaterAndEveryWholeRecordIsRead) {
  const std::vector<TSyncEvent> events = OneOfEach();
  std::vector<qsizetype> ends;
  QByteArray log;
  // The append returns the log itself, so each entry is the running size, that is, the offset
  // where that record ends.
  for (const TSyncEvent& e : events) ends.push_back((log += EncodeSyncRecord(e)).size());
  for (qsizetype cut = 0; cut <= log.size(); ++cut) {
    const TSyncLogRead read = ParseSyncLog(log.left(cut));
    // Counts the records that end at or before the cut. If the first record were 100 bytes long, a
    // cut at 99 would give 0 and a cut at 100 would give 1.
    const size_t whole = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
    ASSERT_EQ(read.Events.size(), whole) << "cut at " << cut;
    // End stays at the last whole record, not at the cut, so the next read starts again at the
    // first byte of the torn one. A torn end is not damage either: the rest of it may still
    // arrive.
    ASSERT_EQ(read.End, whole == 0 ? 0 : ends[whole - 1]) << "cut at " << cut;
    ASSERT_EQ(read.Damaged, 0) << "cut at " << cut;
  }
}

// Each bad record is put between two good ones. Both must come back, which shows that the parser
// finds its place again after the bad bytes instead of giving up on the log.
TEST(SyncLog, DamagedAndHostileRecordsAreSkippedAndTheRestIsRead) {
  const TSyncEvent good = SampleAdd();
  const QByteArray goodRecord = EncodeSyncRecord(good);
  QByteArray body = goodRecord.mid(8, goodRecord.size() - 16);  // the body of the good record
  // Overwrites bytes in a copy of the good body without changing its length, then frames it anew
  // so that the checksum matches.
  auto patched = [&](qsizetype at, const QByteArray& bytes) {
    QByteArray b = body;
    b.replace(at, bytes.size(), bytes);
    return Frame(b);
  };
  // Offsets in an Add body: kind 0, stamp 1..12, key 13..36, type 37, text length 38.
  QByteArray flipped = goodRecord;
  // Byte 20 of the record is byte 12 of the body, behind the 8 header bytes. That is the last byte
  // of the stamp, so the record would still be well formed and the checksum alone gives it away.
  flipped[20] = static_cast<char>(flipped[20] ^ 0x40);
  // The length reads 0x7fffffff, about 2 GiB. Taken as a record still arriving, it would hold up
  // the good record behind it for good. The explicit size 8 keeps the marker and the length
  // together without a closing zero.
  QByteArray oversize("PvSy\xff\xff\xff\x7f", 8);
  oversize += QByteArray(64, 'x');
  // The text starts at 42, behind its 4-byte length, and is 22 bytes long, so textEnd is 64. From
  // there come the mask at 64, three 4-byte shortcuts at 65 to 76, the payload count at 77 and the
  // first payload at 79, whose size follows its 32-byte hash at 111.
  const qsizetype textEnd = 42 + good.Text.toUtf8().size();
  struct TCase {
    const char* Name;
    QByteArray Record;
  };
  // Numbers are little-endian: the text lengths are 4096 and 65537, the shortcut is 65536, the
  // payload count is 17 and the payload size is 1 GiB plus 1. The garbage ends in "PvS", right
  // before a real "PvSy", so a search that skips a partial match in one go would lose the good
  // record.
  const std::vector<TCase> cases = {
      {"a flipped bit", flipped},
      {"a length beyond any record", oversize},
      {"garbage between records", QByteArray("not a record at all, PvS")},
      {"a text longer than its record", patched(38, QByteArray("\x00\x10\x00\x00", 4))},
      {"a text beyond the limit", patched(38, QByteArray("\x01\x00\x01\x00", 4))},
      {"a clip type never made", patched(37, QByteArray("\x07"))},
      {"an add that does not set all shortcuts", patched(textEnd, QByteArray("\x03"))},
      {"a shortcut beyond 16 bits", patched(textEnd + 1, QByteArray("\x00\x00\x01\x00", 4))},
      {"no payload", patched(textEnd + 13, QByteArray("\x00\x00", 2))},
      {"too many payloads", patched(textEnd + 13, QByteArray("\x11\x00", 2))},
      {"a payload beyond the limit", patched(textEnd + 15 + 32, QByteArray("\x01\x00\x00\x40\x00\x00\x00\x00", 8))},
      {"a body cut short", Frame(body.left(30))},
      {"a move to a position ending in zero",
       Frame(QByteArray("\x04", 1) + body.mid(1, 36) + QByteArray("\x02\x00\x01\x00", 4))},
  };
  for (const TCase& c : cases) {
    const QByteArray log = goodRecord + c.Record + goodRecord;
    const TSyncLogRead read = ParseSyncLog(log);
    EXPECT_EQ(read.Events.size(), 2u) << c.Name;
    // At least 1, not exactly 1, since the test leaves open how many pieces one bad stretch is
    // counted as.
    EXPECT_GE(read.Damaged, 1) << c.Name;
    EXPECT_EQ(read.End, log.size()) << c.Name;
    for (const TSyncEvent& e : read.Events) EXPECT_EQ(e, good) << c.Name;
  }
  // A newer machine's event kind and fields: passed over, not damage.
  QByteArray unknown = body;
  // Two kinds of newer data: a kind 99 in a sound frame is dropped whole, while a known kind with
  // 11 extra bytes at its end is still read as the event it starts with. That leaves one event out
  // of two records.
  unknown[0] = 99;
  const TSyncLogRead read = ParseSyncLog(Frame(unknown) + Frame(body + QByteArray("more fields")));
  EXPECT_EQ(read.Damaged, 0);
  ASSERT_EQ(read.Events.size(), 1u);
  EXPECT_EQ(read.Events[0], good);
}

// Each test gets its own fixture object, and with it an empty sync folder and two new device ids.
// FSelf and FOther play two machines that share the folder.
class SyncFolderTest : public ::testing::Test {
protected:
  QTemporaryDir FDir;
  TSyncDeviceId FSelf = TSyncDeviceId::Random();
  TSyncDeviceId FOther = TSyncDeviceId::Random();
  QString Root() const { return FDir.path(); }
  // With no name it gives the device's folder itself, otherwise a path inside it.
  QString Of(const TSyncDeviceId& d, const QString& name = {}) const {
    return FDir.path() + QLatin1Char('/') + d.Hex() + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
  }
};

TEST_F(SyncFolderTest, OnlyDeviceFoldersAreDevices) {
  TSyncFolder folder(Root(), FSelf);
  ASSERT_TRUE(folder.MakeOwnFolder());
  QDir().mkpath(Of(FOther));
  const TSyncDeviceId linked = TSyncDeviceId::Random();
  // The link has a valid id for a name and leads to a real device folder, so it can be left out
  // just for being a link.
  ASSERT_EQ(::symlink(QFile::encodeName(Of(FOther)).constData(), QFile::encodeName(Of(linked)).constData()), 0);
  const QString hex = TSyncDeviceId::Random().Hex();
  for (const QString& name : {hex + QStringLiteral(".sync-conflict-20270101-120000-ABCDEFG"), hex.toUpper(),
                              QStringLiteral(".syncthing.") + hex + QStringLiteral(".tmp"), QStringLiteral("~syncthing~x"),
                              hex.left(31), QStringLiteral(".stfolder"), QStringLiteral("..")})
    QDir().mkpath(Root() + QLatin1Char('/') + name);
  // Again a valid name, so here the file type decides.
  WriteBytes(Root() + QLatin1Char('/') + TSyncDeviceId::Random().Hex(), "a file, not a folder");
  // Devices() includes the machine's own folder and returns the ids sorted; the comparison depends
  // on that order.
  std::vector<TSyncDeviceId> expected = {FSelf, FOther};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.Devices(), expected);
}

TEST_F(SyncFolderTest, NamesThatCouldLeaveTheFolderAreNoDeviceIds) {
  // An id is exactly 32 lowercase hex digits. The third name has the right length but ends in a
  // slash, the fourth has one capital, the fifth is 33 digits long.
  for (const char* name : {"../../../../etc/passwd", "/etc", "0123456789abcdef0123456789abcde/", "0123456789abcdef0123456789abcdeF",
                           "0123456789abcdef0123456789abcdef0", ""})
    EXPECT_FALSE(TSyncDeviceId::FromHex(QString::fromLatin1(name))) << name;
  EXPECT_TRUE(TSyncDeviceId::FromHex(QStringLiteral("0123456789abcdef0123456789abcdef")));
  // A payload is named by its hash alone: one that is not a whole hash is refused.
  TSyncFolder folder(Root(), FSelf);
  // The hash is 7 bytes instead of 32. The result is Bad and not Missing: it is refused for its
  // form, not because no such file was found.
  TSyncPayload bad{QByteArray("../../x"), 3};
  EXPECT_EQ(folder.ReadPayload(FOther, bad, nullptr), TSyncFileState::Bad);
}

TEST_F(SyncFolderTest, PayloadsAreUsedOnlyWhenSizeAndHashMatch) {
  TSyncFolder self(Root(), FSelf);
  // The size is given because the bytes contain zeros; without it the array would end at the first
  // one, after 4 bytes.
  const QByteArray bytes("\x01\x02\x01\x06\x00\x02\x03hey\x00", 11);
  const std::optional<TSyncPayload> written = self.WritePayload(bytes);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->FileName(), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
  EXPECT_EQ(Entries(Of(FSelf)), QStringList{written->FileName()});  // no temporary file left
  struct stat first {};
  ::stat(QFile::encodeName(Of(FSelf, written->FileName())).constData(), &first);
  ASSERT_TRUE(self.WritePayload(bytes));  // written once
  struct stat second {};
  ::stat(QFile::encodeName(Of(FSelf, written->FileName())).constData(), &second);
  // Same inode: the second write did not put a new file in place of the first.
  EXPECT_EQ(first.st_ino, second.st_ino);

  // The other machine reads what this one wrote; then the same name made bad in every way.
  TSyncFolder other(Root(), FOther);
  QByteArray got;
  EXPECT_EQ(other.ReadPayload(FSelf, *written, &got), TSyncFileState::Ok);
  EXPECT_EQ(got, bytes);
  const TSyncPayload p = *written;
  const QString path = Of(FSelf, p.FileName());
  struct TCase {
    const char* Name;
    std::function<void()> Make;
    TSyncFileState State;
  };
  const QString elsewhere = FDir.path() + QStringLiteral("/outside");
  WriteBytes(elsewhere, bytes);
  // The wrong hash case changes one byte and keeps the length at 11, so the size check cannot
  // catch it. The link leads to the right bytes and is still refused. The FIFO has no writer, so
  // an ordinary blocking open for reading would hang the test.
  const std::vector<TCase> cases = {
      {"missing", [&] { QFile::remove(path); }, TSyncFileState::Missing},
      {"wrong hash", [&] { WriteBytes(path, QByteArray(bytes).replace(9, 1, "X")); }, TSyncFileState::Bad},
      {"shorter", [&] { WriteBytes(path, bytes.left(5)); }, TSyncFileState::Bad},
      {"longer", [&] { WriteBytes(path, bytes + "x"); }, TSyncFileState::Bad},
      {"a symbolic link to the right bytes",
       [&] { ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(path).constData()), 0); },
       TSyncFileState::Bad},
      {"a folder", [&] { QDir().mkpath(path); }, TSyncFileState::Bad},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, TSyncFileState::Bad},
  };
  for (const TCase& c : cases) {
    // The case before may have left a file, a link, a FIFO or a folder. remove() does not take
    // folders and rmdir() takes nothing else, so both are called.
    QFile::remove(path);
    QDir().rmdir(path);
    c.Make();
    // A marker value, to prove that a failed read leaves the caller's buffer alone.
    got = "untouched";
    EXPECT_EQ(other.ReadPayload(FSelf, p, &got), c.State) << c.Name;
    EXPECT_EQ(got, QByteArray("untouched")) << c.Name;
  }
  // A size beyond the limit is refused before anything is read (a sparse file).
  QFile::remove(path);
  {
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(static_cast<qint64>(kSyncMaxPayloadSize) + 1));
  }
  // The claimed size equals the real one, so comparing the two would not be enough to refuse it.
  EXPECT_EQ(other.ReadPayload(FSelf, {p.Hash, kSyncMaxPayloadSize + 1}, &got), TSyncFileState::Bad);
}

TEST_F(SyncFolderTest, LogsAreReadFromWhereTheLastReadEnded) {
  TSyncFolder self(Root(), FSelf);
  const std::vector<TSyncEvent> events = OneOfEach();
  ASSERT_TRUE(self.AppendLog(EncodeSyncRecord(events[0])));
  TSyncFolder other(Root(), FOther);
  TSyncLogChunk chunk = other.ReadLog(FSelf, 0);
  ASSERT_EQ(chunk.State, TSyncFileState::Ok);
  TSyncLogRead read = ParseSyncLog(chunk.Bytes);
  ASSERT_EQ(read.Events.size(), 1u);
  // End counts from the start of the chunk, so the chunk's own offset has to be added to get a
  // place in the file.
  const qint64 next = chunk.Offset + read.End;
  ASSERT_TRUE(self.AppendLog(EncodeSyncRecord(events[1]) + EncodeSyncRecord(events[2])));
  chunk = other.ReadLog(FSelf, next);
  EXPECT_EQ(chunk.Offset, next);
  read = ParseSyncLog(chunk.Bytes);
  EXPECT_EQ(read.Events, (std::vector<TSyncEvent>{events[1], events[2]}));
  // A log replaced by a shorter one is read again from its start.
  WriteBytes(Of(FSelf, TSyncFolder::LogName()), EncodeSyncRecord(events[3]));
  // The offset lies past the end of the new file. The chunk then starts at 0, so a caller must go
  // on from chunk.Offset and not from the offset it asked for.
  chunk = other.ReadLog(FSelf, next + 100);
  EXPECT_EQ(chunk.Offset, 0);
  EXPECT_EQ(ParseSyncLog(chunk.Bytes).Events, std::vector<TSyncEvent>{events[3]});
  // A device without a log yet, and a log that is not a plain file.
  EXPECT_EQ(other.ReadLog(TSyncDeviceId::Random(), 0).State, TSyncFileState::Missing);
  QFile::remove(Of(FSelf, TSyncFolder::LogName()));
  // The target exists and is readable, so Bad means that the link was not followed.
  ASSERT_EQ(::symlink("/etc/passwd", QFile::encodeName(Of(FSelf, TSyncFolder::LogName())).constData()), 0);
  EXPECT_EQ(other.ReadLog(FSelf, 0).State, TSyncFileState::Bad);
  // A conflict copy beside the log is never read.
  QFile::remove(Of(FSelf, TSyncFolder::LogName()));
  WriteBytes(Of(FSelf, QStringLiteral("events.sync-conflict-20270101-120000-ABCDEFG")), EncodeSyncRecord(events[0]));
  EXPECT_EQ(other.ReadLog(FSelf, 0).State, TSyncFileState::Missing);
}

TEST_F(SyncFolderTest, TheSyncFolderItselfIsNeverMade) {
  // A folder on a drive that is not mounted now: nothing is made in its place.
  const QString missing = Root() + QStringLiteral("/media/usb/pavlon");
  TSyncFolder folder(missing, FSelf);
  QString error;
  EXPECT_FALSE(folder.AppendLog(EncodeSyncRecord(OneOfEach()[0]), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(folder.WritePayload("bytes"));
  // Looks for the topmost missing folder, so parents made halfway would be noticed too.
  EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("/media")));
  EXPECT_TRUE(folder.Devices().empty());
}

TEST_F(SyncFolderTest, AnAppendAfterACrashCutsTheTornRecordFirst) {
  TSyncFolder self(Root(), FSelf);
  const std::vector<TSyncEvent> events = OneOfEach();
  // AppendLog makes the folder when needed, but here the log is written by hand first.
  ASSERT_TRUE(self.MakeOwnFolder());
  // 20 bytes are the 8-byte header and 12 bytes of the body. Left in place, its length would reach
  // into the next record, the checksum would fail and Damaged would not be 0.
  const QByteArray torn = EncodeSyncRecord(events[1]).left(20);
  WriteBytes(Of(FSelf, TSyncFolder::LogName()), EncodeSyncRecord(events[0]) + torn);
  ASSERT_TRUE(self.AppendLog(EncodeSyncRecord(events[2])));
  const TSyncLogRead read = ParseSyncLog(ReadBytes(Of(FSelf, TSyncFolder::LogName())));
  EXPECT_EQ(read.Events, (std::vector<TSyncEvent>{events[0], events[2]}));
  EXPECT_EQ(read.Damaged, 0);
}

TEST(SyncDevice, MadeOnceAtRandomAndKept) {
  QTemporaryDir a, b;
  const std::optional<TSyncDeviceId> first = LoadOrCreateSyncDevice(a.path());
  ASSERT_TRUE(first);
  EXPECT_EQ(LoadOrCreateSyncDevice(a.path()), first);
  EXPECT_NE(LoadOrCreateSyncDevice(b.path()), first);  // another data folder, another machine
  // The file holds the hex id and a newline, nothing more.
  EXPECT_EQ(ReadBytes(a.path() + QStringLiteral("/sync-device")), first->Hex().toLatin1() + '\n');
  // Content that is not an id is replaced by a new id, and the last check shows that this one was
  // saved as well.
  WriteBytes(b.path() + QStringLiteral("/sync-device"), "../not an id");
  const std::optional<TSyncDeviceId> remade = LoadOrCreateSyncDevice(b.path());
  ASSERT_TRUE(remade);
  EXPECT_EQ(LoadOrCreateSyncDevice(b.path()), remade);
}

TEST(SyncSetting, OnlyAFullPathTurnsSyncOn) {
  QTemporaryDir dir;
  const QString ini = dir.path() + QStringLiteral("/config.ini");
  // An empty result means that sync is off. Section and key are found in any case, blanks around
  // the value and a slash at its end are dropped, and the path is tidied: "/a/../b" becomes "/b".
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", ""},
      {"[Sync]\n", ""},
      {"[Sync]\nFolder=\n", ""},
      {"[Sync]\nFolder=relative/path\n", ""},
      {"[sync]\nfolder=/home/me/Sync/pavlon/\n", "/home/me/Sync/pavlon"},
      {"[Pavlon]\nShowBalloon=1\n[Sync]\nFolder=  /a/../b  \n", "/b"},
  };
  for (const auto& [text, folder] : cases) {
    WriteBytes(ini, text);
    TProfileFile file(ini);
    EXPECT_EQ(ReadSyncFolderSetting(file), QString::fromUtf8(folder)) << text;
  }
  // Writing must also work when there is no settings file yet.
  QFile::remove(ini);
  TProfileFile file(ini);
  WriteSyncFolderSetting(file, QStringLiteral("/x/y"));
  EXPECT_EQ(ReadSyncFolderSetting(file), QStringLiteral("/x/y"));
}

}  // namespace
