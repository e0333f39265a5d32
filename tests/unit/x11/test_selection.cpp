// Which selection targets are data, and how saved targets are labelled when
// served again.
#include <gtest/gtest.h>

#include "platform/x11/X11Selection.h"

TEST(X11Selection, MetaTargetsAreNotData) {
  for (const char* name : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY"})
    EXPECT_TRUE(IsMetaTarget(name)) << name;
  for (const char* name : {"UTF8_STRING", "TEXT", "text/plain", "image/png", "x-special/gnome-copied-files", "TARGETS2", ""})
    EXPECT_FALSE(IsMetaTarget(name)) << name;
}

TEST(X11Selection, ServerHandlesAreSkipped) {
  for (uint32_t atom : {5u, 7u, 17u, 20u, 33u}) EXPECT_TRUE(IsHandleAtom(atom)) << atom;
  for (uint32_t atom : {0u, 4u, 19u, 31u, 68u, 300u}) EXPECT_FALSE(IsHandleAtom(atom)) << atom;
}

TEST(X11Selection, TextIsServedUnderAnEncodingType) {
  EXPECT_EQ(ServeTypeFor("TEXT", "plain"), TServeType::Utf8String);
  EXPECT_EQ(ServeTypeFor("TEXT", "caf\xc3\xa9"), TServeType::Utf8String);
  EXPECT_EQ(ServeTypeFor("TEXT", "\x1b-Acaf\xe9"), TServeType::CompoundText);
  EXPECT_EQ(ServeTypeFor("UTF8_STRING", "\xff"), TServeType::Target);
  EXPECT_EQ(ServeTypeFor("image/png", "\x89PNG"), TServeType::Target);
}

// A reading of the clipboard ends after 3 s of silence, after 10 s in all
// plus 1 s for each MiB that came (a slow owner that keeps sending cannot
// stretch it further), and once more than the cap has come.
TEST(X11Selection, AReadingHasADeadlineAndASizeCap) {
  const TReadLimits limits;
  constexpr int64_t MiB = int64_t(1) << 20;
  struct TCase {
    const char* What;
    int64_t Received;
    int64_t RequestAt;  // ms after the start
    int64_t WaitEnd;
    bool OverSize;
  } cases[] = {
      {"first request", 0, 0, 3000, false},
      {"a chunk late in the reading", 0, 9000, 10000, false},
      {"past the deadline", 0, 12000, 10000, false},
      {"trickled bytes buy nothing", 100, 9500, 10000, false},
      {"each MiB buys a second", 5 * MiB, 14000, 15000, false},
      {"at the cap", 512 * MiB, 600000, 522000, false},
      {"over the cap", 512 * MiB + 1, 0, 3000, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TReadBudget budget(limits, 1000);
    budget.Received(c.Received);
    EXPECT_EQ(budget.WaitEnd(1000 + c.RequestAt), 1000 + c.WaitEnd);
    EXPECT_EQ(budget.OverSize(), c.OverSize);
  }
}
