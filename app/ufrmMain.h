#pragma once
// The main window: menus, the clip list, the tray icon, and the hub that turns
// hotkeys into synthesised copy, cut and paste and captures clipboard changes.
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "app/MainNotices.h"
#include "clipboard/HistoryRules.h"
#include "clipboard/umgrGlobalHotKey.h"

class QLabel;
class QMenu;
class QAction;
class TfmeMainVST;
class TNotifyIcon;
class TPvClipboardManager;
class TVMApplicationSizeLocation;
class TClipHistory;
class THistoryRecorder;
class TClipSync;
struct TClipboardSnapshot;
struct TPvClipListRec;

class TfrmMainPavlon : public QMainWindow {
  Q_OBJECT
public:
  explicit TfrmMainPavlon(QWidget* parent = nullptr);
  ~TfrmMainPavlon() override;

  int8_t Localize();
  void WMHotKey(int id);
  // The clip into the focused program, whole as its Paste shortcut does, or
  // as text only (its text targets, nothing else). False when it could not
  // be put on the clipboard (nothing is typed then).
  bool PasteClip(uint64_t id, bool plain);
  bool PastePlain(uint64_t id) { return PasteClip(id, true); }
  int8_t ClipboardChanged(TPvClipboardManager* sender);
  void ShowNewClipBalloon(TPvClipListRec* clip);
  void WMBeginCellEdit(int row);

  void mnuFileExitClick();
  void mnuOptionPrefrencesClick();
  void mnuHelpAboutClick();
  void popVisibleClick();
  void NotifyIconBalloonClick();
  // Tray item: the armed capture ends without capturing anything.
  void popCancelCaptureClick();
  // A hotkey the system refused (another program holds it): told once in
  // a balloon, together with the others refused at the same time.
  void HotKeyRefused(int id, int shortCut);
  // Tray item: the history pauses, or runs again.
  void popPauseHistoryClick();
  // The [History] settings read again (start-up, a save of Preferences).
  void LoadHistorySettings();
  THistoryRecorder* Recorder() const;

  TClipHistory* History = nullptr;  // the clips; the list and the tray show it
  TClipSync* Sync = nullptr;        // the clips of the other machines, when [Sync] Folder is set
  // Starts sync with the folder config.ini names (after the clips are loaded).
  void StartSync();
  TfmeMainVST* fmeMainVST = nullptr;
  TNotifyIcon* NotifyIcon = nullptr;
  QLabel* lblTotalCount = nullptr;
  QLabel* lblDataSize = nullptr;  // how much the data folder holds

  // Capture arming, exposed for tests.
  TPvClipListRec* TargetClip() const;
  bool Capturing() const { return FCapturing; }
  // True while a capture waits for the clipboard's owner to hand over its data.
  bool Reading() const { return FReading; }
  // Writes what Exit would have saved, touching no window: for an end the
  // message loop never sees (the X server went away).
  void SaveStateNow();
  // True once File > Exit (or a signal) asked the program to end.
  bool Exiting() const { return FExiting; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  int8_t InitMainWindow();
  void DoneMainWindow();
  void ShowAndRaise();
  // Shows on the tray whether a capture is armed, and for which clip.
  void UpdateArmedState();
  void ShowRefusedBalloon();
  void ShowTooLargeBalloon();
  void UpdateDataSize();
  QString ClipNumber(int clipIndex);
  void StartCapture(uint64_t target);
  void CaptureRead(uint64_t ticket, TClipboardSnapshot snapshot);
  // The capture's work once the clipboard has been read; the log line of the
  // clipboard change that started it. The snapshot is let go before a
  // picture's thumbnail is made.
  int8_t FinishCapture(uint64_t target, TClipboardSnapshot snapshot);
  // Keeping every copy: what a change is, the bounded wait of an armed
  // shortcut, the tray item and the clipboard manager (app/MainHistory.cpp).
  TClipboardChange DescribeChange(uint32_t changeTime);
  void UpdateHistoryState();
  void NoteArming();
  // The wait ends: run out (no change), or ended by this change.
  void EndArming(const TClipboardChange* change);
  void ArmedWaitEnded();
  std::unique_ptr<THistoryRecorder> FRecorder;
  THistoryAction FReadAction = THistoryAction::Nothing;  // what the reading under way is for
  int64_t FArmedAtMs = 0;          // when the arming key was pressed (monotonic)
  TProgramIdentity FArmedFocus;    // the program that had the focus then
  QTimer FArmedWait;               // ends the wait with history on
  QAction* popPauseHistory = nullptr;

  uint64_t FTargetClip = 0;  // the armed clip's id; 0: a new clip
  bool FCapturing = false;
  // The capture whose clipboard is being read.
  bool FReading = false;
  uint64_t FReadTarget = 0;  // 0: a new clip
  uint64_t FReadTicket = 0;
  uint32_t FArmedAt = 0;  // the display server's time of the arming key press (0: unknown)
  bool FExiting = false;
  TVMApplicationSizeLocation* FPlacement = nullptr;
  bool FArmedCut = false;      // the armed capture came from a cut
  bool FArmedShown = false;    // the tray shows an armed capture
  QString FTrayTitle;
  QStringList FRefusedLines;   // waiting for their balloon
  QTimer FRefusedBalloon;
  QTimer FDataSizeTimer;
  bool FDataSizeBusy = false;
  TStoreFailureNotice FStoreFailure;  // a capture that could not be stored, told once
  int FRefusedTries = 0;

  QMenu* mnuFile = nullptr;
  QAction* mnuFileExit = nullptr;
  QMenu* mnuOption = nullptr;
  QAction* mnuOptionPrefrences = nullptr;
  QMenu* mnuHelp = nullptr;
  QAction* mnuHelpAbout = nullptr;
  QMenu* mnuTray = nullptr;
  QAction* popVisible = nullptr;
  QAction* popCancelCapture = nullptr;
  QAction* popExit = nullptr;
};
