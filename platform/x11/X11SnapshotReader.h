#pragma once
// Reads the whole CLIPBOARD selection on a thread and an X connection of its
// own, so that no other X client can hold up the GUI thread: every offered
// target is asked for once, within the limits of TReadLimits.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/IClipboardService.h"
#include "platform/x11/X11Selection.h"

class TX11SnapshotReader {
public:
  explicit TX11SnapshotReader(const TReadLimits& limits = TReadLimits());
  ~TX11SnapshotReader();  // ends a reading under way and the thread
  TX11SnapshotReader(const TX11SnapshotReader&) = delete;
  TX11SnapshotReader& operator=(const TX11SnapshotReader&) = delete;

  // Connects to the display of $DISPLAY; false when it cannot.
  bool Init();

  // Starts a reading of CLIPBOARD, or of PRIMARY; one under way is abandoned
  // (its done never runs). done runs on the reader's thread.
  void Start(std::function<void(TClipboardSnapshot)> done, bool primary = false);
  void Cancel();

  // Told of every change of the selection's owner: an owner that did not
  // answer is not waited for again until the clipboard changes.
  void OwnerChanged();

private:
  struct TState;
  std::unique_ptr<TState> F;
};
