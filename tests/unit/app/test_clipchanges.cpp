// The clip list's changes gathered into one ClipsChanged signal.
#include <gtest/gtest.h>

#include <string>

#include "app/ClipChanges.h"
#include "app/MainNotices.h"

namespace {

TEST(ClipChanges, OneBatchSaysWhatReallyChanged) {
  // 'a' added, 'r' removed, 'm' moved, then the id.
  const struct {
    const char* Steps;
    TClipChanges Expected;
  } cases[] = {
      {"a1 a2", {{1, 2}, {}, {}}},
      {"r1 r2 r3", {{}, {1, 2, 3}, {}}},
      {"a1 r1", {}},                       // added and gone again: never seen
      {"r1 a1", {{1}, {1}, {}}},           // an undo: both
      {"r1 a1 r1", {{}, {1}, {}}},         // removed, back, removed again
      {"m1 m1 m2", {{}, {}, {1, 2}}},      // each once
      {"m1 r1", {{}, {1}, {}}},            // a removed clip does not move
      {"a1 m1", {{1}, {}, {}}},            // a new clip's place is part of it
      {"a1 a1", {{1}, {}, {}}},
      {"r1 m1", {{}, {1}, {}}},
  };
  for (const auto& c : cases) {
    TClipChangeBatch batch;
    const std::string steps = c.Steps;
    for (size_t i = 0; i + 1 < steps.size(); i += 3) {
      const uint64_t id = uint64_t(steps[i + 1] - '0');
      switch (steps[i]) {
        case 'a': batch.Added(id); break;
        case 'r': batch.Removed(id); break;
        default: batch.Moved(id); break;
      }
    }
    EXPECT_EQ(batch.Take(), c.Expected) << c.Steps;
    EXPECT_TRUE(batch.IsEmpty()) << c.Steps << ": taking empties the batch";
  }
}

// A capture the disk refuses is told once, until one is stored again.
TEST(StoreFailureNotice, TheFirstFailureOfARunIsTold) {
  TStoreFailureNotice notice;
  const struct {
    bool Failed;  // false: a capture stored
    bool Told;
  } steps[] = {{true, true}, {true, false}, {true, false}, {false, false}, {false, false}, {true, true}, {true, false}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].Failed) {
      EXPECT_EQ(notice.Failed(), steps[i].Told) << "step " << i;
    } else {
      notice.Stored();
    }
  }
  EXPECT_TRUE(StoreFailureText(QStringLiteral("write x: No space left on device")).endsWith(QStringLiteral("\nwrite x: No space left on device")));
}

}  // namespace
