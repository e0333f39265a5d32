#include "platform/wayland/PipeReader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/MonotonicClock.h"

bool ReadPipes(std::vector<TPipeRead>& reads, const TReadLimits& limits, const std::atomic<bool>& cancel, bool* overCap) {
  if (overCap) *overCap = false;
  const int64_t start = MonotonicMs();
  int64_t lastByte = start;
  qint64 total = 0;
  bool ok = true;
  std::vector<pollfd> fds;
  std::vector<size_t> which;
  char buffer[65536];
  for (;;) {
    fds.clear();
    which.clear();
    for (size_t i = 0; i < reads.size(); ++i) {
      if (reads[i].Ended || reads[i].Fd < 0) continue;
      fds.push_back({reads[i].Fd, POLLIN, 0});
      which.push_back(i);
    }
    if (fds.empty()) break;
    const int64_t now = MonotonicMs();
    const int64_t deadline = start + limits.BaseMs + (total >> 20) * limits.PerMiBMs;
    const int64_t wait = std::min(deadline - now, lastByte + limits.SilenceMs - now);
    if (wait <= 0 || cancel.load()) { ok = false; break; }
    // Short waits, so a cancel is seen soon.
    const int r = poll(fds.data(), fds.size(), static_cast<int>(std::min<int64_t>(wait, 100)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) { ok = false; break; }
    for (size_t k = 0; k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      TPipeRead& read = reads[which[k]];
      const ssize_t n = ::read(read.Fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) { ok = false; break; }
      if (n == 0) {
        read.Ended = true;
        continue;
      }
      total += n;
      lastByte = MonotonicMs();
      if (total > limits.CapBytes) {
        if (overCap) *overCap = true;
        ok = false;
        break;
      }
      read.Data.append(buffer, n);
    }
    if (!ok) break;
  }
  for (TPipeRead& read : reads) {
    if (read.Fd >= 0) close(read.Fd);
    read.Fd = -1;
  }
  return ok;
}
