#include "cliplist/HistoryRecorder.h"

#include <QCoreApplication>
#include <QStringList>

#include "clipboard/umgrClipboard.h"
#include "diag/OperationLog.h"

namespace {
bool HasData(const TClipboardSnapshot& snapshot) {
  for (const TClipboardItem& item : snapshot.Items)
    if (item.Data) return true;
  return false;
}
}  // namespace

int8_t THistoryRecorder::Record(THistoryAction action, TClipId target, TClipboardSnapshot snapshot,
                                TClipHistory::TCaptureEnded ended) {
  const auto done = [&ended](int8_t result, TClipId id) {
    if (ended) ended(result, id);
    return result;
  };
  const bool armed = action == THistoryAction::ToArmed;
  // A reading that found nothing is no copy. (An owner that went away is
  // told by the platform before any reading: the last clip is offered then,
  // never on an empty reading, which can also be a reading that went wrong.)
  if (!armed && snapshot.Complete && !HasData(snapshot)) return done(0, 0);
  if (!armed && snapshot.Complete && HasData(snapshot) && !TPvClipboardManager::IsSecret(snapshot)) {
    QStringList files;
    std::vector<TClipId> ids;
    for (int p = 0; p < FHistory.Count(); ++p) {
      files << FHistory.At(p)->FileName;
      ids.push_back(FHistory.At(p)->Id);
    }
    const int repeat = FRepeats.Find(snapshot, files);
    if (repeat >= 0) {
      // The clip keeps its id, its file and its shortcuts; only its place changes.
      FHistory.Move(ids[size_t(repeat)], FHistory.Count() - 1);
      return done(0, ids[size_t(repeat)]);
    }
  }
  const std::weak_ptr<bool> alive = FAlive;
  return FHistory.Capture(armed ? target : 0, std::move(snapshot),
                          [this, alive, armed, target, ended](int8_t result, TClipId captured) {
                            if (!alive.expired() && captured) {
                              if (const TPvClipListRec* clip = FHistory.Find(captured)) FRepeats.Forget(clip->FileName);
                              if (!armed || target == 0) ApplyLimit();
                            }
                            if (ended) ended(result, captured);
                          });
}

void THistoryRecorder::ApplyLimit() {
  if (!FRules.Enabled()) return;
  std::vector<bool> hasShortCut;
  for (int p = 0; p < FHistory.Count(); ++p) {
    const TPvClipListRec* clip = FHistory.At(p);
    hasShortCut.push_back(clip->ShortCuts[0] != 0 || clip->ShortCuts[1] != 0 || clip->ShortCuts[2] != 0);
  }
  const std::vector<size_t> over = FRules.OverLimit(hasShortCut);
  if (over.empty()) return;
  std::vector<TClipId> ids;
  for (const size_t p : over) {
    const TPvClipListRec* clip = FHistory.At(int(p));
    FRepeats.Forget(clip->FileName);
    ids.push_back(clip->Id);
  }
  // For good: the limit is what keeps the data folder from growing, and an
  // undo of the user's own deletions must not bring these back.
  FHistory.Delete(ids, false);
}

void THistoryRecorder::HandOver(TClipboardSnapshot snapshot) {
  if (!Active()) return;
  const std::weak_ptr<bool> alive = FAlive;
  Record(THistoryAction::Add, 0, std::move(snapshot), [this, alive](int8_t, TClipId kept) {
    if (!alive.expired() && kept) OfferLast();
  });
}

bool THistoryRecorder::OfferLast() {
  // A platform that reports the offer itself at once as an owner gone would
  // otherwise offer again and again.
  if (FHistory.Count() == 0 || FOffering) return false;
  FOffering = true;
  const bool offered = FHistory.Restore(FHistory.At(FHistory.Count() - 1)->Id);
  FOffering = false;
  if (offered)
    WriteLog(0, 0, QCoreApplication::translate("HistoryRecorder", "클립보드를 비운 프로그램 대신 마지막 클립을 다시 올렸습니다."));
  return offered;
}
