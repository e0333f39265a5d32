#pragma once
// The clip history's file writer: content files and thumbnails are written
// and flushed on a thread of its own, one job at a time in the order given,
// so that the GUI thread never waits for a large file to reach the disk.
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QSocketNotifier;

class TClipWriter {
public:
  // Each job's answer runs on the thread that makes the writer, through its
  // event loop, in the order of the jobs, and never once the writer is gone.
  explicit TClipWriter(QObject* context);
  // Drops the jobs not yet begun and waits for the one under way; answers
  // still to come are dropped.
  ~TClipWriter();
  TClipWriter(const TClipWriter&) = delete;
  TClipWriter& operator=(const TClipWriter&) = delete;

  // work runs on the writer's thread; the function it returns is its answer.
  using TAnswer = std::function<void()>;
  void Post(std::function<TAnswer()> work);
  // Jobs given whose answers have not run yet.
  int Pending() const { return FPending; }
  // Waits until every job given so far has run, and runs their answers now.
  void Finish();

private:
  void Run();
  void Deliver();
  QObject* FContext;
  int FPending = 0;  // GUI thread only
  int FWake = -1;    // an eventfd: answers are waiting
  QSocketNotifier* FNotifier = nullptr;
  std::mutex FMutex;
  std::condition_variable FWork;
  std::condition_variable FIdle;
  std::deque<std::function<TAnswer()>> FJobs;
  std::deque<TAnswer> FAnswers;
  bool FBusy = false;
  bool FStop = false;
  std::thread FThread;
};
