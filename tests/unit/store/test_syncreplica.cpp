// Two machines sharing one folder, as the engine keeps it on both: what one
// publishes the other reads, and neither writes into the other's files.
#include <gtest/gtest.h>

#include <QTemporaryDir>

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
