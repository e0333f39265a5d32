#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/wayland/PipeReader.h"

namespace {

// Both ends stay -1 if pipe() fails. The tests close the write ends themselves, because the moment
// of closing is part of what they check.
struct TPipe {
  int Read = -1, Write = -1;
  TPipe() {
    int fds[2];
    if (pipe(fds) == 0) Read = fds[0], Write = fds[1];
  }
};

TPipeRead Reading(int fd) {
  TPipeRead r;
  r.Fd = fd;
  return r;
}

void Put(int fd, const QByteArray& data) { ASSERT_EQ(write(fd, data.constData(), data.size()), data.size()); }

TEST(PipeReader, ReadsEveryPipeWhateverOrderTheOwnerFillsThem) {
  TPipe a, b;
  std::vector<TPipeRead> reads{Reading(a.Read), Reading(b.Read)};
  // The owner fills the second before the first, each beyond a pipe's buffer.
  std::thread owner([&] {
    const QByteArray big(200000, 'b');
    // 48 writes of 4096 bytes and a last one of 3392. A write blocks once the pipe is full, so a
    // reader that waited for the first pipe before draining this one would hang both threads.
    for (int i = 0; i < big.size(); i += 4096) Put(b.Write, big.mid(i, 4096));
    close(b.Write);
    Put(a.Write, "first");
    close(a.Write);
  });
  std::atomic<bool> cancel{false};
  EXPECT_TRUE(ReadPipes(reads, TReadLimits{}, cancel));
  owner.join();
  EXPECT_EQ(reads[0].Data, "first");
  EXPECT_EQ(reads[1].Data, QByteArray(200000, 'b'));
  EXPECT_EQ(reads[0].Fd, -1);
}

TEST(PipeReader, EndsAtEveryLimitWithoutWaitingForTheOwner) {
  struct TCase {
    const char* What;
    TReadLimits Limits;
    bool Cancel;
    QByteArray Sent;
  } cases[] = {
      {"silence", {60000, 0, 100, 1 << 30}, false, "a few bytes, then nothing"},
      {"deadline", {150, 0, 60000, 1 << 30}, false, "trickle"},
      {"size cap", {60000, 0, 60000, 10}, false, "more than ten bytes"},
      {"cancel", {60000, 0, 60000, 1 << 30}, true, ""},
  };
  for (const TCase& c : cases) {
    TPipe p;
    std::vector<TPipeRead> reads{Reading(p.Read)};
    std::atomic<bool> cancel{c.Cancel};
    std::atomic<bool> stop{false};
    std::thread owner([&] {  // never ends its pipe; trickles a byte now and then
      Put(p.Write, c.Sent);
      while (!stop) {
        // A byte about every 20 ms keeps the pipe from falling silent, so only the overall limit
        // of 150 can end this case.
        if (!std::string(c.What).compare("deadline")) Put(p.Write, "x");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    EXPECT_FALSE(ReadPipes(reads, c.Limits, cancel)) << c.What;
    stop = true;
    owner.join();
    close(p.Write);
  }
}

// A reading that a silent pipe ended still tells which pipes arrived whole:
// the primary selection's copy keeps those types.
TEST(PipeReader, AnIncompleteReadingMarksThePipesThatEnded) {
  TPipe whole, silent;
  std::vector<TPipeRead> reads{Reading(whole.Read), Reading(silent.Read)};
  // Both strings fit in a pipe's buffer, so the writes return without a reader and no thread is
  // needed.
  Put(whole.Write, "complete");
  close(whole.Write);
  Put(silent.Write, "part");
  std::atomic<bool> cancel{false};
  EXPECT_FALSE(ReadPipes(reads, {60000, 0, 100, 1 << 30}, cancel));
  EXPECT_TRUE(reads[0].Ended);
  EXPECT_EQ(reads[0].Data, "complete");
  EXPECT_FALSE(reads[1].Ended);
  close(silent.Write);
}

}  // namespace

namespace {

// The size cap counts every pipe together and ends the reading before
// anything beyond it is kept; whole readings keep every byte in order.
TEST(PipeReader, TheCapCountsEveryPipeAndNothingBeyondItIsKept) {
  const struct {
    const char* What;
    qint64 Cap;
    std::vector<int> Sizes;  // what each owner writes before it ends its pipe
    bool Whole;
  } cases[] = {
      {"one pipe over the cap", 3 << 20, {5 << 20}, false},
      {"two pipes together over it", 3 << 20, {2 << 20, 2 << 20}, false},
      {"exactly the cap", 2 << 20, {1 << 20, 1 << 20}, true},
      {"blocks and a bit", 64 << 20, {(3 << 20) + 7, 1, 0}, true},
  };
  signal(SIGPIPE, SIG_IGN);  // as in Pavlon: an owner whose reader gave up sees EPIPE
  for (const auto& c : cases) {
    std::vector<TPipe> pipes(c.Sizes.size());
    std::vector<TPipeRead> reads;
    for (const TPipe& p : pipes) reads.push_back(Reading(p.Read));
    std::vector<std::thread> owners;
    for (size_t i = 0; i < pipes.size(); ++i)
      owners.emplace_back([&, i] {
        QByteArray data(c.Sizes[i], Qt::Uninitialized);
        for (int k = 0; k < data.size(); ++k) data[k] = char(k * 7 + int(i));
        for (qsizetype at = 0; at < data.size();) {
          const ssize_t n = write(pipes[i].Write, data.constData() + at, size_t(data.size() - at));
          if (n <= 0) break;  // the reader gave up
          at += n;
        }
        close(pipes[i].Write);
      });
    std::atomic<bool> cancel{false};
    EXPECT_EQ(ReadPipes(reads, {60000, 0, 60000, c.Cap}, cancel), c.Whole) << c.What;
    for (auto& o : owners) o.join();
    qint64 kept = 0;
    for (size_t i = 0; i < reads.size(); ++i) {
      kept += reads[i].Data.size();
      if (c.Whole) {
        ASSERT_EQ(reads[i].Data.size(), c.Sizes[i]) << c.What;
        for (int k = 0; k < c.Sizes[i]; k += 4093) ASSERT_EQ(reads[i].Data[k], char(k * 7 + int(i))) << c.What;
      }
    }
    EXPECT_LE(kept, c.Cap) << c.What;
  }
}

}  // namespace
