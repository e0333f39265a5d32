#include "cliplist/ClipWriter.h"

#include <QMetaObject>

TClipWriter::TClipWriter(QObject* context) : FContext(context), FThread([this] { Run(); }) {}

TClipWriter::~TClipWriter() {
  *FAlive = false;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
    FJobs.clear();
  }
  FWork.notify_all();
  FThread.join();
}

void TClipWriter::Post(std::function<TAnswer()> work) {
  ++FPending;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FJobs.push_back(std::move(work));
  }
  FWork.notify_one();
}

void TClipWriter::WaitIdle() {
  std::unique_lock<std::mutex> lock(FMutex);
  FIdle.wait(lock, [this] { return FStop || (FJobs.empty() && !FBusy); });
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
    // The flag is read on the GUI thread only: set false there before the
    // thread ends, it drops every answer still queued.
    QMetaObject::invokeMethod(
        FContext,
        [this, alive = FAlive, answer = std::move(answer)] {
          if (!*alive) return;
          --FPending;
          if (answer) answer();
        },
        Qt::QueuedConnection);
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FBusy = false;
    }
    FIdle.notify_all();
  }
}
