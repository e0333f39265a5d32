#include "cliplist/ClipWriter.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>

TClipWriter::TClipWriter(QObject* context) : FContext(context), FWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Answers are handed over under the lock and the thread only wakes the
  // event loop: nothing of theirs travels through the loop's own queue.
  if (FWake >= 0) {
    FNotifier = new QSocketNotifier(FWake, QSocketNotifier::Read, context);
    QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier, [this] {
      uint64_t count = 0;
      while (::read(FWake, &count, sizeof count) < 0 && errno == EINTR) {
      }
      Deliver();
    });
  }
  FThread = std::thread([this] { Run(); });
}

TClipWriter::~TClipWriter() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
    FJobs.clear();
  }
  FWork.notify_all();
  FThread.join();
  delete FNotifier;
  if (FWake >= 0) ::close(FWake);
}

void TClipWriter::Post(std::function<TAnswer()> work) {
  ++FPending;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FJobs.push_back(std::move(work));
  }
  FWork.notify_one();
}

void TClipWriter::Deliver() {
  for (;;) {
    TAnswer answer;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (FAnswers.empty()) return;
      answer = std::move(FAnswers.front());
      FAnswers.pop_front();
    }
    --FPending;
    if (answer) answer();
  }
}

void TClipWriter::Finish() {
  {
    std::unique_lock<std::mutex> lock(FMutex);
    FIdle.wait(lock, [this] { return FStop || (FJobs.empty() && !FBusy); });
  }
  Deliver();
}

void TClipWriter::Run() {
  for (;;) {
    std::function<TAnswer()> work;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FWork.wait(lock, [this] { return FStop || !FJobs.empty(); });
      if (FStop) return;
      work = std::move(FJobs.front());
      FJobs.pop_front();
      FBusy = true;
    }
    TAnswer answer = work();
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FAnswers.push_back(std::move(answer));
      FBusy = false;
    }
    FIdle.notify_all();
    const uint64_t one = 1;
    if (FWake < 0) {
      // No eventfd: the loop's own queue wakes it instead.
      QMetaObject::invokeMethod(FContext, [this] { Deliver(); }, Qt::QueuedConnection);
      continue;
    }
    while (::write(FWake, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
}
