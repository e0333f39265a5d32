/*
 * Makes and takes in clock stamps; both paths change only FLast, the latest stamp made or
 * accepted.
 */
#include "store/SyncClock.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

TSyncClock::TSyncClock(std::function<uint64_t()> now) : FNow(std::move(now)) {
  if (!FNow) FNow = [] { return static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()); };
}

TSyncStamp TSyncClock::Tick() {
  const uint64_t wall = FNow();
  // With FLast {100, 4}, a wall time of 90 gives {100, 5} and 101 gives {101, 0}.
  if (wall > FLast.Wall) {
    FLast = {wall, 0};
  } else if (FLast.Counter == std::numeric_limits<uint32_t>::max()) {
    FLast = {FLast.Wall + 1, 0};  // never reached in practice; order still holds
  } else {
    ++FLast.Counter;
  }
  return FLast;
}

void TSyncClock::Observe(const TSyncStamp& seen) {
  if (seen.Wall > FNow() + kMaxDriftMs) return;
  FLast = std::max(FLast, seen);
}
