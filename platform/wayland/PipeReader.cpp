#include "platform/wayland/PipeReader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/MonotonicClock.h"

namespace {

// What arrives is kept in blocks of this size, each read into directly: a
// growing array would be copied as it grows, holding twice what arrived.
constexpr qsizetype kBlockBytes = qsizetype(1) << 20;

struct TBlocks {
  std::vector<QByteArray> Full;
  QByteArray Last;  // being filled, kBlockBytes long
  qsizetype LastUsed = 0;
};

// The blocks as one array, each block freed once copied: at most one block
// more than what arrived is held.
QByteArray Joined(TBlocks& blocks) {
  qsizetype size = blocks.LastUsed;
  for (const QByteArray& b : blocks.Full) size += b.size();
  if (size == 0) return QByteArray();
  QByteArray out(size, Qt::Uninitialized);
  qsizetype at = 0;
  for (QByteArray& b : blocks.Full) {
    std::copy(b.constData(), b.constData() + b.size(), out.data() + at);
    at += b.size();
    b = QByteArray();
  }
  std::copy(blocks.Last.constData(), blocks.Last.constData() + blocks.LastUsed, out.data() + at);
  blocks = TBlocks();
  return out;
}

}  // namespace

bool ReadPipes(std::vector<TPipeRead>& reads, const TReadLimits& limits, const std::atomic<bool>& cancel, bool* overCap) {
  if (overCap) *overCap = false;
  const int64_t start = MonotonicMs();
  int64_t lastByte = start;
  qint64 total = 0;
  bool ok = true;
  std::vector<pollfd> fds;
  std::vector<size_t> which;
  std::vector<TBlocks> blocks(reads.size());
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
      TBlocks& b = blocks[which[k]];
      if (b.Last.isEmpty()) {
        b.Last = QByteArray(kBlockBytes, Qt::Uninitialized);
        b.LastUsed = 0;
      }
      // Never more than the cap allows, so what is held stays within it.
      const qsizetype room = std::min<qint64>(kBlockBytes - b.LastUsed, limits.CapBytes - total + 1);
      const ssize_t n = ::read(read.Fd, b.Last.data() + b.LastUsed, static_cast<size_t>(room));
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
      b.LastUsed += n;
      if (b.LastUsed == kBlockBytes) {
        b.Full.push_back(std::move(b.Last));
        b.Last = QByteArray();
        b.LastUsed = 0;
      }
    }
    if (!ok) break;
  }
  for (size_t i = 0; i < reads.size(); ++i) {
    TPipeRead& read = reads[i];
    if (read.Fd >= 0) close(read.Fd);
    read.Fd = -1;
    read.Data.append(Joined(blocks[i]));
  }
  return ok;
}
