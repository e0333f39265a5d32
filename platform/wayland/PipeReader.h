#pragma once
// Reads several pipes to their ends at once, as a clipboard owner fills them
// (in any order it likes), within limits: a reading ends at a deadline that
// grows with what arrived, after a silence, at a size cap, or when cancelled.
// Plain POSIX, so it can run on any thread.
#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <vector>

struct TPipeRead {
  int Fd = -1;      // read end; closed by ReadPipes
  QByteArray Data;  // what arrived
  bool Ended = false;
};

struct TReadLimits {
  int BaseMs = 10000;     // a reading's deadline ...
  int PerMiBMs = 1000;    // ... plus this much for every MiB received
  int SilenceMs = 3000;   // no byte on any pipe for this long ends it
  qint64 CapBytes = qint64(512) << 20;
};

// True when every pipe reached its end; false when a limit was hit, a read
// failed or cancel was set. Every fd is closed either way. overCap tells
// whether the size cap was the limit hit.
bool ReadPipes(std::vector<TPipeRead>& reads, const TReadLimits& limits, const std::atomic<bool>& cancel,
               bool* overCap = nullptr);
