#pragma once
// Lets the clip history's writer finish what it was given (captures and
// their thumbnail files), answering through the event loop as the program does.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include "cliplist/ClipHistory.h"

inline bool FinishWrites(const TClipHistory* history) {
  QDeadlineTimer deadline(10000);
  while (history->Writing() > 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return history->Writing() == 0;
}
