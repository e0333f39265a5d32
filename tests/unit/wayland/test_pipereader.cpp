/*
 * Runs ReadPipes on real pipes whose write ends play the clipboard owner, usually from a second
 * thread. Each test wraps the read ends in TPipeRead records, passes limits and a cancel flag,
 * then looks at the result and at what the records hold. Closing a write end is what ends a pipe,
 * so a test that wants an unfinished one keeps it open until ReadPipes has returned.
 */
#include <gtest/gtest.h>

#include <unistd.h>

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
