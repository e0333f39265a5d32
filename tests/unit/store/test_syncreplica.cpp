// Two machines sharing one folder, as the engine keeps it on both: what one
// publishes the other reads, and neither writes into the other's files.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "store/SyncLinks.h"
#include "store/SyncReplica.h"
#include "tests/unit/store/StoreTestUtil.h"

namespace {

TSyncEvent AddOf(const TSyncClipKey& key, const char* text) {
  TSyncEvent e;
  e.Kind = TSyncEventKind::Add;
  e.Clip = key;
  e.Text = QString::fromUtf8(text);
  e.Payloads = {SyncPayloadOf(text)};
  e.ShortCutMask = 7;
  return e;
}

TSyncEvent On(TSyncEventKind kind, const TSyncClipKey& key) {
  TSyncEvent e;
  e.Kind = kind;
  e.Clip = key;
  return e;
}

QString Texts(const TSyncReplica& r) {
  QStringList out;
  for (const TSyncClip* c : r.Model().Clips()) out << c->Text;
  return out.join(QLatin1Char(' '));
}

TEST(SyncReplica, WhatOneMachinePublishesTheOtherReads) {
  QTemporaryDir dir;
  uint64_t wallA = 1000, wallB = 500;  // B's clock is behind
  TSyncReplica a(TSyncFolder(dir.path(), TSyncDeviceId::Random()), [&] { return wallA; });
  TSyncReplica b(TSyncFolder(dir.path(), TSyncDeviceId::Random()), [&] { return wallB; });
  const TSyncClipKey a1 = a.NewClipKey();
  ASSERT_TRUE(a.Publish({AddOf(a1, "one"), AddOf(a.NewClipKey(), "two")}));
  EXPECT_EQ(Texts(a), QStringLiteral("one two"));
  EXPECT_TRUE(b.Scan());
  EXPECT_EQ(Texts(b), QStringLiteral("one two"));
  EXPECT_FALSE(b.Scan());  // nothing new
  // B's next clip goes after what it read, although its wall clock is behind.
  ASSERT_TRUE(b.Publish({AddOf(b.NewClipKey(), "three"), On(TSyncEventKind::Delete, a1)}));
  EXPECT_EQ(Texts(b), QStringLiteral("two three"));
  EXPECT_TRUE(a.Scan());
  EXPECT_EQ(Texts(a), QStringLiteral("two three"));
  // Each wrote only its own log.
  EXPECT_EQ(Entries(dir.path() + QLatin1Char('/') + a.Self().Hex()), QStringList{QStringLiteral("events")});
  EXPECT_EQ(Entries(dir.path() + QLatin1Char('/') + b.Self().Hex()), QStringList{QStringLiteral("events")});

  // A restarted machine reads its own log again and numbers on from there.
  TSyncReplica again(TSyncFolder(dir.path(), a.Self()), [&] { return wallA; });
  EXPECT_TRUE(again.Scan());
  EXPECT_EQ(Texts(again), QStringLiteral("two three"));
  EXPECT_EQ(again.NewClipKey().Number, 3u);
  EXPECT_EQ(again.NewClipKey(10).Number, 11u);
}

TEST(SyncReplica, AFailedPublishChangesNothingAndBadFilesAreReportedOnce) {
  QTemporaryDir dir;
  TSyncReplica a(TSyncFolder(dir.path(), TSyncDeviceId::Random()));
  // A file where this device's folder belongs: nothing can be published.
  WriteBytes(dir.path() + QLatin1Char('/') + a.Self().Hex(), "in the way");
  QString error;
  EXPECT_FALSE(a.Publish({AddOf(a.NewClipKey(), "lost?")}, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(Texts(a), QString());

  // Another machine's log with damage in it, read twice: one report.
  TSyncReplica b(TSyncFolder(dir.path(), TSyncDeviceId::Random()));
  ASSERT_TRUE(b.Publish({AddOf(b.NewClipKey(), "good")}));
  const QString log = dir.path() + QLatin1Char('/') + b.Self().Hex() + QStringLiteral("/events");
  WriteBytes(log, QByteArray("PvSy\x10\x00\x00\x00garbage-garbage-garbage", 31) + ReadBytes(log));
  EXPECT_TRUE(a.Scan());
  EXPECT_EQ(Texts(a), QStringLiteral("good"));
  EXPECT_EQ(a.TakeProblems().size(), 1u);
  a.Scan();
  EXPECT_TRUE(a.TakeProblems().empty());
}

}  // namespace

namespace {

TEST(SyncLinks, WrittenListsReadBackAndBadLinesAreLeftOut) {
  TSyncLinks links;
  links.Folder = QStringLiteral("/home/me/Sync/pavlon");
  links.Device = TSyncDeviceId::Random();
  const TSyncDeviceId other = TSyncDeviceId::Random();
  links.Links = {{QStringLiteral("A1B2C3"), {links.Device, 1}, {0, 0, 16450}, {{100, 2}, links.Device}},
                 {QStringLiteral("한글 이름"), {other, 77}, {1, 2, 3}, {{1767225600000, 0}, other}}};
  const QByteArray bytes = EncodeSyncLinks(links);
  EXPECT_EQ(DecodeSyncLinks(bytes), links);
  // Lines that do not read are left out, the others kept.
  const QList<QByteArray> lines = bytes.split('\n');
  const QByteArray head = lines[0] + '\n' + lines[1] + '\n';
  const QList<QByteArray> f = lines[2].split('\t');  // leaf, device, number, shortcuts, version
  auto line = [&](int field, const QByteArray& value) {
    QList<QByteArray> g = f;
    g[field] = value;
    return g.join('\t');
  };
  for (const QByteArray& bad : {line(0, "../x"), line(0, "a/b"), line(0, ".."), line(1, "nothex"), line(2, "-1"),
                                line(3, "0,0,70000"), line(3, "0,0"), line(4, "1.2"), QByteArray("short line")}) {
    const std::optional<TSyncLinks> read = DecodeSyncLinks(head + bad + '\n' + lines[3] + '\n');
    ASSERT_TRUE(read) << bad.constData();
    ASSERT_EQ(read->Links.size(), 1u) << bad.constData();
    EXPECT_EQ(read->Links[0], links.Links[1]) << bad.constData();
  }
  EXPECT_FALSE(DecodeSyncLinks("something else\n"));
  EXPECT_FALSE(DecodeSyncLinks(QByteArray()));
}

}  // namespace
