#pragma once
// The clock that orders clip events across machines: a hybrid logical clock.
// A stamp is the wall time in milliseconds and a counter; a stamp a machine
// makes is later than every stamp it made or read before, even when its wall
// clock stands still or goes back, and stays close to the wall time. Equal
// stamps of two machines are ordered by their device ids (see TSyncOrder).
#include <cstdint>
#include <functional>

struct TSyncStamp {
  uint64_t Wall = 0;     // milliseconds since 1970, as the maker saw it
  uint32_t Counter = 0;  // events within the same millisecond
  auto operator<=>(const TSyncStamp&) const = default;
};

class TSyncClock {
public:
  // now: the wall clock in milliseconds (injectable for tests).
  explicit TSyncClock(std::function<uint64_t()> now = {});

  // A stamp for a new local event.
  TSyncStamp Tick();
  // Takes in a stamp read from another machine, so that every later Tick is
  // after it. A stamp from far in the future (a machine with a wrong clock
  // or a hostile record) is not taken in: it would drag this clock along.
  void Observe(const TSyncStamp& seen);
  const TSyncStamp& Last() const { return FLast; }

  // How far ahead of the local wall time an observed stamp may be.
  static constexpr uint64_t kMaxDriftMs = 24ull * 3600 * 1000;

private:
  std::function<uint64_t()> FNow;
  TSyncStamp FLast;
};
