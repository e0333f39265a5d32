#pragma once
// The clipboard read the way a capture reads it: through the manager's
// asynchronous reading, which the recording double ends at once.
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
  // A reading the double holds back (a slow owner) is no reading yet.
  if (!ended) GetClipboardManager()->CancelRead();
  return snapshot;
}
