#pragma once
// Keeps every copy: what a clipboard change read for the history becomes in
// the clip history (a new clip at the end, a repeat moved to the end, the
// oldest clips without shortcuts deleted beyond the limit), and the
// clipboard kept alive when its program goes (the last clip offered again).
#include <QString>
#include <cstdint>
#include <memory>

#include "clipboard/HistoryRules.h"
#include "cliplist/ClipHistory.h"

class THistoryRecorder {
public:
  explicit THistoryRecorder(TClipHistory& history) : FHistory(history) {}

  THistoryRules& Rules() { return FRules; }
  const THistoryRules& Rules() const { return FRules; }
  // The history runs: on, and not paused.
  bool Active() const { return FRules.Enabled() && !FRules.Paused(); }

  // A reading made for action (one that IsCapture) ends: the snapshot goes
  // to target (ToArmed) or to the history; a clipboard found empty makes no
  // history clip. ended runs once it has ended (at once for a repeat or
  // nothing to keep, else when the history's writer is done), with 0 or -12
  // and the clip that took it (0: none). Returns -12 when it could not
  // begin, else 0.
  int8_t Record(THistoryAction action, TClipId target, TClipboardSnapshot snapshot,
                TClipHistory::TCaptureEnded ended = nullptr);

  // A program handed its clipboard over as it exits: kept as any copy, and
  // offered at once so that it outlives its program.
  void HandOver(TClipboardSnapshot snapshot);

  // The last clip back on the clipboard; false when there is none or it
  // could not be offered.
  bool OfferLast();

private:
  void ApplyLimit();
  TClipHistory& FHistory;
  THistoryRules FRules;
  TRepeatFinder FRepeats;
  bool FOffering = false;
  // Captures end later: they reach the recorder only while it exists.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
