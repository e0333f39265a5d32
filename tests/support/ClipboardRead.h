#pragma once
// The clipboard read the way a capture reads it: through the manager's
// asynchronous reading (the recording double answers at once; a large
// clipboard is planned on a worker first), waited for through the event loop.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include "clipboard/umgrClipboard.h"
#include "platform/IClipboardService.h"

inline TClipboardSnapshot ReadClipboardNow() {
  TClipboardSnapshot snapshot;
  snapshot.Complete = false;
  bool ended = false;
  GetClipboardManager()->ReadClipboard([&](TClipboardSnapshot read) {
    snapshot = std::move(read);
    ended = true;
  });
  QDeadlineTimer deadline(10000);
  while (!ended && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // A reading still held back (a slow owner) is no reading.
  if (!ended) GetClipboardManager()->CancelRead();
  return snapshot;
}
