// The main window's part in keeping every copy: what each clipboard change is
// (its owner, our own, a cleared clipboard), the bounded wait of a Copy or
// Cut shortcut with history on, the tray's pause item, and the clipboard
// manager's hand-over.
#include <QAction>
#include <QCoreApplication>
#include <QPointer>

#include "app/ufrmMain.h"
#include "cliplist/ClipHistory.h"
#include "cliplist/HistoryRecorder.h"
#include "diag/OperationLog.h"
#include "platform/IClipboardOwners.h"
#include "platform/IFocusedWindow.h"
#include "platform/MonotonicClock.h"
#include "platform/Platform.h"
#include "store/umgrIni.h"

namespace {
// Where the platform names no owner, the program focused at the change
// stands for it.
TProgramIdentity FocusedProgram() {
  TProgramIdentity program = GetPlatform().ClipboardOwners->FocusedProgram();
  if (!program.IsEmpty()) return program;
  const TWindowClass window = GetPlatform().FocusedWindow->FocusedWindowClass();
  if (!window.Instance.isEmpty()) program.Names << window.Instance;
  // Instance and class are often the same word; the test keeps that name from being listed twice.
  // With neither name known, the identity stays empty.
  if (!window.Class.isEmpty() && window.Class != window.Instance) program.Names << window.Class;
  return program;
}
}  // namespace

THistoryRecorder* TfrmMainPavlon::Recorder() const { return FRecorder.get(); }

void TfrmMainPavlon::LoadHistorySettings() {
  THistoryRules& rules = FRecorder->Rules();
  rules.SetSettings(GetINIManager()->ReadHistorySettings());
  // A pause does not outlive the history setting: switching history off clears it, so switching it
  // on again later starts out recording, not paused.
  if (!rules.Enabled()) rules.SetPaused(false);
  UpdateHistoryState();
  // Runs after the new settings are in: an armed wait begun under the old rules must not end a
  // capture that no longer times out.
  if (!rules.ArmingTimesOut()) FArmedWait.stop();
}

void TfrmMainPavlon::UpdateHistoryState() {
  const THistoryRules& rules = FRecorder->Rules();
  popPauseHistory->setVisible(rules.Enabled());
  popPauseHistory->setText(rules.Paused() ? QCoreApplication::translate("ufrmMain", "기록 다시 시작")
                                          : QCoreApplication::translate("ufrmMain", "기록 일시 중지"));
  IClipboardOwners& owners = *GetPlatform().ClipboardOwners;
  // Watching follows Enabled, while keeping below follows Active, so the two can differ. The pause
  // item is likewise shown by Enabled, or a paused user could not resume.
  owners.SetWatching(rules.Enabled());
  if (!FRecorder->Active()) {
    owners.StopKeeping();
    return;
  }
  // The two callbacks stay with the platform object, which may call them after this window is
  // destroyed; the QPointer then reads null, the first answers false and the second drops the
  // snapshot.
  QPointer<TfrmMainPavlon> self(this);
  owners.StartKeeping(
      [self](const TProgramIdentity& owner) {
        // The ignore list is read at each call, so a changed list counts without handing over a
        // new callback.
        return self && !IsListedProgram(owner, self->FRecorder->Rules().Settings().Ignore);
      },
      [self](TClipboardSnapshot snapshot) {
        if (self) self->FRecorder->HandOver(std::move(snapshot));
      });
}

void TfrmMainPavlon::popPauseHistoryClick() {
  THistoryRules& rules = FRecorder->Rules();
  if (!rules.Enabled()) return;
  rules.SetPaused(!rules.Paused());
  WriteLog(6, 0, rules.Paused() ? QCoreApplication::translate("ufrmMain", "기록을 일시 중지하였습니다.")
                                : QCoreApplication::translate("ufrmMain", "기록을 다시 시작하였습니다."));
  UpdateHistoryState();
}

TClipboardChange TfrmMainPavlon::DescribeChange(uint32_t changeTime) {
  TClipboardChange change;
  // With history off the change stays at its defaults and the platform is not asked for an owner.
  if (!FRecorder->Rules().Enabled()) return change;
  const TClipboardChangeOwner owner = GetPlatform().ClipboardOwners->OwnerOfChange(changeTime);
  change.Own = owner.Own;
  change.OwnerGone = owner.Gone;
  // A known owner is used as given. The focused program is a guess, made just for a change that is
  // neither our own nor from an owner that has gone; in those cases Owner stays empty and the
  // flags tell the story.
  if (owner.Known)
    change.Owner = owner.Program;
  else if (!owner.Own && !owner.Gone)
    change.Owner = FocusedProgram();
  return change;
}

void TfrmMainPavlon::NoteArming() {
  // EndArming measures the wait from this moment, so arming again restarts both the time and the
  // timer.
  FArmedAtMs = MonotonicMs();
  FArmedFocus = FRecorder->Rules().Enabled() ? FocusedProgram() : TProgramIdentity();
  if (FRecorder->Rules().ArmingTimesOut())
    FArmedWait.start(int(THistoryRules::kArmedWaitMs));
  else
    FArmedWait.stop();
}

// A null change means the timer ran out. The capture state is reset first, so UpdateArmedState at
// the end sees nothing armed.
void TfrmMainPavlon::EndArming(const TClipboardChange* change) {
  FCapturing = false;
  FTargetClip = 0;
  FArmedWait.stop();
  // The null test comes first and makes timedOut true, which keeps the change->OwnerGone below
  // from being reached without a change.
  const bool timedOut = !change || FRecorder->Rules().ArmingExpired(FArmedAtMs, MonotonicMs());
  WriteLog(6, 0,
           timedOut            ? QCoreApplication::translate("ufrmMain", "복사할 내용이 없어 복사 대기를 끝냈습니다.")
           : change->OwnerGone ? QCoreApplication::translate("ufrmMain", "클립보드의 프로그램이 끝나 복사 대기를 끝냈습니다.")
                               : QCoreApplication::translate("ufrmMain", "다른 프로그램의 복사가 있어 복사 대기를 끝냈습니다."));
  UpdateArmedState();
}

void TfrmMainPavlon::ArmedWaitEnded() {
  // The capture may have finished, or the rules changed, before the timer fired; both are checked
  // again so that a late tick ends nothing.
  if (FCapturing && FRecorder->Rules().ArmingTimesOut()) EndArming(nullptr);
}
