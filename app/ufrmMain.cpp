#include "app/ufrmMain.h"

#include <QCoreApplication>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QThreadPool>

#include "about/About.h"
#include "clipboard/ProgramKeys.h"
#include "clipboard/umgrClipboard.h"
#include "cliplist/ClipHistory.h"
#include "cliplist/HistoryRecorder.h"
#include "cliplist/ClipSync.h"
#include "cliplist/ufmeMainVST.h"
#include "diag/OperationLog.h"
#include "platform/IClipboardService.h"
#include "platform/MonotonicClock.h"
#include "platform/IHotKeyService.h"
#include "platform/ISystemInfo.h"
#include "platform/IKeyInjector.h"
#include "platform/Platform.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/ProfileFile.h"
#include "platform/toolkit/ApplicationTitle.h"
#include "app/MainNotices.h"
#include "app/TrayRecentClips.h"
#include "app/VMApplicationSizeLocation.h"
#include "app/ufrmpreferences.h"
#include "store/DataFolderSize.h"
#include "store/SyncFolder.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"
#include "sys/uVMSystem.h"
#include "tray/NotifyIcon.h"
#include "tray/ProgramIcon.h"
#include "cliplist/ClipListModel.h"
#include "platform/ITrayService.h"

namespace {
// A caption as read aloud: "파일(&F)" -> "파일", "&File" -> "File", "&&" -> "&".
QString WithoutMnemonic(QString caption) {
  static const QRegularExpression trailing(QStringLiteral("\\(&[^&]\\)$"));
  caption.remove(trailing);
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}
}  // namespace

TfrmMainPavlon::TfrmMainPavlon(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Pavlon"));
  setGeometry(355, 360, 810, 480);
  setMinimumSize(640, 480);
  QFont f(QStringLiteral("굴림"));  // i18n: not a text; a stand-in face is taken where it is missing
  f.setPixelSize(12);
  setFont(f);

  mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFileExit = mnuFile->addAction(QStringLiteral("Exit"), this, &TfrmMainPavlon::mnuFileExitClick);
  mnuOption = menuBar()->addMenu(QStringLiteral("&Option"));
  mnuOptionPrefrences = mnuOption->addAction(QStringLiteral("&Prefrences..."), this, &TfrmMainPavlon::mnuOptionPrefrencesClick);
  mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelpAbout = mnuHelp->addAction(QStringLiteral("&About..."), this, &TfrmMainPavlon::mnuHelpAboutClick);

  lblTotalCount = new QLabel(QStringLiteral("Total Count :"), this);
  statusBar()->addWidget(lblTotalCount);
  lblDataSize = new QLabel(this);
  statusBar()->addPermanentWidget(lblDataSize);
  // Every change of the folder (captures, deletions, leftovers) shows within
  // a few seconds while the window is shown; hidden, nothing wakes the
  // program for it (showEvent).
  FDataSizeTimer.setInterval(3000);
  connect(&FDataSizeTimer, &QTimer::timeout, this, &TfrmMainPavlon::UpdateDataSize);
  UpdateDataSize();

  History = new TClipHistory(this);
  History->SetUndoable(true);  // deleted clips can come back while the program runs
  FRecorder = std::make_unique<THistoryRecorder>(*History);
  fmeMainVST = new TfmeMainVST(this, History);
  fmeMainVST->lblTotalCount = lblTotalCount;
  fmeMainVST->UpdateTotalCount();
  fmeMainVST->OnHideMainWindow = [this] { hide(); };
  fmeMainVST->OnBeginCellEdit = [this](int row) {
    QMetaObject::invokeMethod(this, [this, row] { WMBeginCellEdit(row); }, Qt::QueuedConnection);
  };
  setCentralWidget(fmeMainVST);

  mnuTray = new QMenu(this);
  popVisible = mnuTray->addAction(QStringLiteral("Showing..."), this, &TfrmMainPavlon::popVisibleClick);
  popCancelCapture = mnuTray->addAction(QStringLiteral("Cancel Capture"), this, &TfrmMainPavlon::popCancelCaptureClick);
  popCancelCapture->setVisible(false);  // only while a capture is armed
  popPauseHistory = mnuTray->addAction(QStringLiteral("Pause History"), this, &TfrmMainPavlon::popPauseHistoryClick);
  popPauseHistory->setVisible(false);  // only with history on
  mnuTray->addSeparator();
  popExit = mnuTray->addAction(QStringLiteral("Exit"), this, &TfrmMainPavlon::mnuFileExitClick);
  // The last clips above Show; a click pastes one as its Paste shortcut does.
  new TTrayRecentClips(
      mnuTray, popVisible,
      [this] {
        std::vector<TRecentClip> clips;
        for (int p = 0; History && p < History->Count(); ++p) {
          const TPvClipListRec* clip = History->At(p);
          clips.push_back({clip->Id, p + 1, clip->ClipType == 1, clip->Content, clip->FileName + QStringLiteral(".bmp")});
        }
        return clips;
      },
      [this](uint64_t id) { PasteClip(id, false); });

  NotifyIcon = new TNotifyIcon(this);
  NotifyIcon->SetPopupMenu(mnuTray);
  NotifyIcon->InfoBalloon()->SetIcon(biInfo);
  NotifyIcon->InfoBalloon()->SetTimeout(10);
  NotifyIcon->OnDblClick = [this](QObject*) { popVisibleClick(); };
  NotifyIcon->OnBalloonClick = [this](QObject*) { NotifyIconBalloonClick(); };
  // A capture the disk could not take is told once, until one is stored again.
  connect(History, &TClipHistory::ClipCaptured, this, [this] { FStoreFailure.Stored(); });
  connect(History, &TClipHistory::CaptureNotStored, this, [this](const QString& error) {
    WriteLog(4, -42, StoreFailureText(error));
    if (!FStoreFailure.Failed()) return;
    TInfoBalloon* balloon = NotifyIcon->InfoBalloon();
    balloon->SetIcon(biWarning);
    balloon->SetText(QString());
    balloon->SetText(StoreFailureText(error));
    balloon->SetIcon(biInfo);  // for the next new clip
  });

  // Refusals found together (the start-up's registrations) share one balloon.
  FRefusedBalloon.setSingleShot(true);
  FRefusedBalloon.setInterval(300);
  connect(&FRefusedBalloon, &QTimer::timeout, this, &TfrmMainPavlon::ShowRefusedBalloon);
  FArmedWait.setSingleShot(true);
  connect(&FArmedWait, &QTimer::timeout, this, &TfrmMainPavlon::ArmedWaitEnded);

  InitMainWindow();  // FormCreate
}

TfrmMainPavlon::~TfrmMainPavlon() {
  // A capture still waiting for the clipboard stores nothing.
  if (FReading) {
    FReading = false;
    if (GetPlatform().Clipboard) GetPlatform().Clipboard->CancelRead();
  }
  delete Sync;  // its thread ends before the history goes
  Sync = nullptr;
  DoneMainWindow();  // FormDestroy
  // The list shows the history: it goes first.
  delete fmeMainVST;
  fmeMainVST = nullptr;
}

int8_t TfrmMainPavlon::InitMainWindow() {
  FTargetClip = 0;
  FCapturing = false;
  try {
    GetClipboardManager()->OnClipboardChange = [this](TPvClipboardManager* sender) { ClipboardChanged(sender); };
    GetClipboardManager()->SetViewerEnabled(true);
    SetGlobalHotKeyHandler([this](int id) { WMHotKey(id); });
    SetHotKeyRefusedHandler([this](int id, int shortCut) { HotKeyRefused(id, shortCut); });
    NotifyIcon->SetVisible(true);
    FPlacement = new TVMApplicationSizeLocation(this);
    FPlacement->DataFileName = TINIManager::GetDataFolder() + QStringLiteral("form.dat");
    FPlacement->Restore();
    fmeMainVST->OnNewClip = [this](TPvClipListRec* clip) { ShowNewClipBalloon(clip); };
    LoadHistorySettings();
  } catch (...) {
    WriteLog(2, -1, QCoreApplication::translate("ufrmMain", "초기화 중 에러가 발생하였습니다."));
    return -1;
  }
  WriteLog(0, 0, QCoreApplication::translate("ufrmMain", "초기화를 정상적으로 실행하였습니다."));
  return 0;
}

void TfrmMainPavlon::DoneMainWindow() {
  SetHotKeyRefusedHandler(nullptr);
  // Runs (and reports) also when a failed start-up left no placement.
  bool saved = true;
  try {
    if (FPlacement) FPlacement->SavePlacement();
  } catch (...) {
    saved = false;
  }
  delete FPlacement;
  FPlacement = nullptr;
  if (saved)
    WriteLog(0, 0, QCoreApplication::translate("ufrmMain", "소멸화를 정상적으로 실행하였습니다."));
  else
    WriteLog(2, -2, QCoreApplication::translate("ufrmMain", "소멸화 중 에러가 발생하였습니다."));
}

void TfrmMainPavlon::SaveStateNow() {
  try {
    if (FPlacement) FPlacement->SavePlacement();
  } catch (...) {
  }
}

int8_t TfrmMainPavlon::Localize() {
  try {
    const QString title = QStringLiteral("Pavlon ") + GetFileVersionText(GetPlatform().System->ExecutablePath()) + QStringLiteral(" Beta");
    SetApplicationTitle(title);
    setWindowTitle(title);
    FTrayTitle = title;
    NotifyIcon->SetTitle(title);
    NotifyIcon->InfoBalloon()->SetTitle(title);
    mnuFile->setTitle(QCoreApplication::translate("ufrmMain", "파일(&F)"));
    mnuFileExit->setText(QCoreApplication::translate("ufrmMain", "종료(&X)"));
    mnuOption->setTitle(QCoreApplication::translate("ufrmMain", "설정(&O)"));
    mnuOptionPrefrences->setText(QCoreApplication::translate("ufrmMain", "환경설정(&P)..."));
    mnuHelp->setTitle(QCoreApplication::translate("ufrmMain", "도움말(&H)"));
    mnuHelpAbout->setText(QCoreApplication::translate("ufrmMain", "대하여(&A)..."));
    // Each menu's popup window carries the menu's name, for window lists and
    // the tools that read window names.
    for (QMenu* menu : {mnuFile, mnuOption, mnuHelp}) menu->setWindowTitle(WithoutMnemonic(menu->title()));
    popVisible->setText(QCoreApplication::translate("ufrmMain", "보이기"));
    popCancelCapture->setText(QCoreApplication::translate("ufrmMain", "복사 대기 취소"));
    UpdateHistoryState();
    popExit->setText(QCoreApplication::translate("ufrmMain", "종료"));
    const QString columns[] = {QCoreApplication::translate("ufrmMain", "번호"), QCoreApplication::translate("ufrmMain", "내용"),
                               QCoreApplication::translate("ufrmMain", "복사하기"),
                               QCoreApplication::translate("ufrmMain", "잘라내기"),
                               QCoreApplication::translate("ufrmMain", "붙여넣기")};
    for (int column = 0; column < 5; ++column) fmeMainVST->SetColumnCaption(column, columns[column]);
    fmeMainVST->popAccept->setText(QCoreApplication::translate("ufrmMain", "적용"));
    fmeMainVST->popDelete->setText(QCoreApplication::translate("ufrmMain", "삭제"));
    fmeMainVST->popSelectAll->setText(QCoreApplication::translate("ufrmMain", "전체 선택"));
    fmeMainVST->popAcceptPlain->setText(QCoreApplication::translate("ufrmMain", "텍스트로 붙여넣기"));
    fmeMainVST->popUndoDelete->setText(QCoreApplication::translate("ufrmMain", "삭제 취소"));
  } catch (...) {
    WriteLog(2, -21, QCoreApplication::translate("ufrmMain", "지역화 중 에러가 발생하였습니다."));
    return -21;
  }
  WriteLog(0, 0, QCoreApplication::translate("ufrmMain", "지역화를 정상적으로 실행하였습니다."));
  return 0;
}

namespace {
// Runs its function when the scope ends, however it ends.
struct TAtExit {
  std::function<void()> F;
  ~TAtExit() { F(); }
};
}  // namespace

void TfrmMainPavlon::WMHotKey(int id) {
  const TAtExit shown{[this, id] {
    FArmedCut = id == GlobalHotKeyCut || (id >= MakeHotKeyId(0, 0) && id % 10 == 1);
    if (FCapturing) NoteArming();
    UpdateArmedState();
  }};
  FCapturing = false;
  // When the key was pressed, as the display server counts time.
  FArmedAt = GetPlatform().HotKeys ? GetPlatform().HotKeys->EventTime() : 0;
  // The keys go to the focused program as it copies and pastes: a
  // terminal never gets Ctrl+C, a select-to-copy program gives its PRIMARY
  // selection. SendHotKeyStroke lifts the hotkey's own key first and, when
  // keys were sent, presses back the modifiers the user still holds.
  if (id == GlobalHotKeyCopy || id == GlobalHotKeyCut) {
    // A global copy always means a new clip, even after a per-clip copy that
    // produced no clipboard change.
    FTargetClip = 0;
    // No copy key can be typed: the next change is nobody's copy.
    FCapturing = GetPlatform().Keyboard->CanType();
    const TKeyAction what = id == GlobalHotKeyCopy ? TKeyAction::Copy : TKeyAction::Cut;
    SendHotKeyStroke(GetINIManager()->ReadShortCutSetting(id == GlobalHotKeyCopy ? 0 : 1),
                     [what] { return SendCopyKeys(what); });
  } else if (id == GlobalHotKeyPaste) {
    // A terminal's own paste key (Ctrl+Shift+V) stays its paste; the window
    // is still reachable from the tray and from any other program.
    const int shortCut = GetINIManager()->ReadShortCutSetting(2);
    if (!SendHotKeyStroke(shortCut, [shortCut] { return PassOwnKey(shortCut); })) ShowAndRaise();
  } else {
    int clipIndex = 0;
    int action = 0;
    DecodeHotKeyId(id, clipIndex, action);
    const TPvClipListRec* target = clipIndex >= 0 ? History->FindByClipIndex(static_cast<uint32_t>(clipIndex)) : nullptr;
    FTargetClip = target ? target->Id : 0;
    if (!target) return;
    const int hotKey = action >= 0 && action <= 2 ? target->ShortCuts[static_cast<size_t>(action)] : 0;
    switch (action) {
      case 0:
        FCapturing = GetPlatform().Keyboard->CanType();
        SendHotKeyStroke(hotKey, [] { return SendCopyKeys(TKeyAction::Copy); });
        break;
      case 1:
        FCapturing = GetPlatform().Keyboard->CanType();
        SendHotKeyStroke(hotKey, [] { return SendCopyKeys(TKeyAction::Cut); });
        break;
      case 2:
        // Nothing is typed unless the clip is on the clipboard: a paste of
        // what the clipboard held before would be a wrong paste.
        if (History->Restore(FTargetClip))
          SendHotKeyStroke(hotKey, [] { return SendPasteKeys(); });
        else
          WriteLog(2, -13, QCoreApplication::translate("ufrmMain", "클립보드 복원 중 에러가 발생하였습니다."));
        FTargetClip = 0;
        break;
      default:
        break;
    }
  }
}

bool TfrmMainPavlon::PasteClip(uint64_t id, bool plain) {
  const TPvClipListRec* clip = History->Find(id);
  if (!clip) return false;
  const int hotKey = clip->ShortCuts[2];
  // Nothing is typed unless the clip is on the clipboard.
  if (!(plain ? History->RestorePlainText(id) : History->Restore(id))) {
    WriteLog(2, -13, QCoreApplication::translate("ufrmMain", "클립보드 복원 중 에러가 발생하였습니다."));
    return false;
  }
  SendHotKeyStroke(hotKey, [] { return SendPasteKeys(); });
  return true;
}

// A capture is armed by a hotkey and started by the next clipboard change;
// the clipboard is then read off the GUI thread (the owner may be slow, or
// never answer) and the clip is made when the reading ends. One capture runs
// at a time, and what happens while it waits is fixed:
// - a hotkey arms the next capture and lets this one finish into its clip;
// - a further clipboard change ends this one as a failed capture (it was
//   reading a clipboard that is gone) and, when armed, starts the next;
// - the end of the program drops it, storing nothing.
int8_t TfrmMainPavlon::ClipboardChanged(TPvClipboardManager*) {
  const TAtExit shown{[this] { UpdateArmedState(); }};
  int8_t result = 0;
  // A change the server made before the key press that armed the capture
  // (the last owner going away as the user pressed the hotkey) can come in
  // after it, over another connection: it is no answer to this copy, and the
  // arming (and a reading under way) wait for the next change.
  const uint32_t changed = GetPlatform().Clipboard ? GetPlatform().Clipboard->ChangeTime() : 0;
  const bool beforeArming = FArmedAt != 0 && changed != 0 && int32_t(changed - FArmedAt) < 0;
  // With history on, a shortcut waits for its own program, and not long.
  TClipboardChange change = DescribeChange(changed);
  change.Armed = FCapturing && !beforeArming;
  if (change.Armed && FRecorder->Rules().ChangeEndsArming(FArmedFocus, FArmedAtMs, change, MonotonicMs())) {
    EndArming(&change);
    change.Armed = false;
  }
  const THistoryAction action = FRecorder->Rules().Decide(change);
  try {
    if (FReading && !beforeArming) {
      const TClipId dropped = FReadTarget;
      FReading = false;
      FReadTarget = 0;
      GetClipboardManager()->CancelRead();
      TClipboardSnapshot gone;
      gone.Complete = false;
      FinishCapture(dropped, std::move(gone));
    }
    if (IsCapture(action)) {
      const TClipId target = change.Armed ? FTargetClip : 0;
      if (change.Armed) {
        FTargetClip = 0;
        FCapturing = false;
      }
      if (!History->CanStore()) {
        // clipdata.xml did not load: a capture could be written but never
        // listed, so nothing is captured until the store is readable.
        result = -12;
      } else {
        FReadAction = action;
        StartCapture(target);  // logs when the capture ends
        return 0;
      }
    } else if (action == THistoryAction::OfferLast) {
      FRecorder->OfferLast();
    } else if (action == THistoryAction::SkipSecretOwner) {
      WriteLog(6, 0, QCoreApplication::translate("ufrmMain", "기록하지 않는 프로그램의 클립보드는 읽지 않았습니다."));
    }
  } catch (...) {
    result = -12;
  }
  if (!beforeArming) {
    FTargetClip = 0;
    FCapturing = false;
  }
  if (result != 0)
    WriteLog(2, -12, QCoreApplication::translate("ufrmMain", "클립보드 추가 중 에러가 발생하였습니다."));
  else
    WriteLog(0, 0, QCoreApplication::translate("ufrmMain", "클립보드 추가를 정상적으로 실행하였습니다."));
  return result;
}

void TfrmMainPavlon::StartCapture(TClipId target) {
  FReading = true;
  FReadTarget = target;
  const uint64_t ticket = ++FReadTicket;
  QPointer<TfrmMainPavlon> self(this);
  GetClipboardManager()->ReadClipboard([self, ticket](TClipboardSnapshot snapshot) {
    if (self) self->CaptureRead(ticket, std::move(snapshot));
  });
}

void TfrmMainPavlon::CaptureRead(uint64_t ticket, TClipboardSnapshot snapshot) {
  if (!FReading || ticket != FReadTicket) return;
  const TClipId target = FReadTarget;
  FReading = false;
  FReadTarget = 0;
  FinishCapture(target, std::move(snapshot));
}

int8_t TfrmMainPavlon::FinishCapture(TClipId target, TClipboardSnapshot snapshot) {
  // Logged when the capture has ended: once the clip is stored, or at once
  // when it could not begin.
  QPointer<TfrmMainPavlon> self(this);
  const auto ended = [self](int8_t result, TClipId) {
    // The capture's memory goes back now that the clip is saved.
    TrimWorkingSet();
    if (self) self->UpdateDataSize();
    if (result != 0)
      WriteLog(2, -12, QCoreApplication::translate("ufrmMain", "클립보드 추가 중 에러가 발생하였습니다."));
    else
      WriteLog(0, 0, QCoreApplication::translate("ufrmMain", "클립보드 추가를 정상적으로 실행하였습니다."));
  };
  try {
    if (TPvClipboardManager::TooLarge(snapshot)) {
      // Over the user's limit: the capture refuses it whole, the clip keeps
      // what it held.
      WriteLog(6, 0, TPvClipboardManager::TooLargeText());
      ShowTooLargeBalloon();
      ended(-12, 0);
      return -12;
    }
    return FRecorder->Record(FReadAction, target, std::move(snapshot), ended);
  } catch (...) {
    ended(-12, 0);
    return -12;
  }
}

TPvClipListRec* TfrmMainPavlon::TargetClip() const { return FTargetClip ? History->Find(FTargetClip) : nullptr; }

void TfrmMainPavlon::ShowNewClipBalloon(TPvClipListRec* clip) {
  if (!clip || !GetINIManager()->ReadBoolSetting(2)) return;
  // Clearing first makes every capture a change, so equal texts still show.
  NotifyIcon->InfoBalloon()->SetText(QString());
  // A type that is neither text nor bitmap (from a hand-edited file) shows nothing.
  if (clip->ClipType == 0)
    NotifyIcon->InfoBalloon()->SetText(clip->Content);
  else if (clip->ClipType == 1)
    NotifyIcon->InfoBalloon()->SetText(QCoreApplication::translate("ufrmMain", "Bitmap 이미지 복사"));
}

QString TfrmMainPavlon::ClipNumber(int clipIndex) {
  const TPvClipListRec* clip = clipIndex >= 0 ? History->FindByClipIndex(static_cast<uint32_t>(clipIndex)) : nullptr;
  const int position = clip ? History->PositionOf(clip->Id) : -1;
  return position >= 0 ? QString::number(position + 1) : QString();
}

void TfrmMainPavlon::UpdateArmedState() {
  const bool armed = FCapturing;
  popCancelCapture->setVisible(armed);
  if (!armed && !FArmedShown) return;
  FArmedShown = armed;
  if (!armed) {
    NotifyIcon->SetIcon(ProgramIcon());
    NotifyIcon->SetTitle(FTrayTitle);
    return;
  }
  // No time-out: the sign stays until a clipboard change, another hotkey or
  // the cancel item ends the arming.
  NotifyIcon->SetIcon(ArmedProgramIcon());
  const int position = FTargetClip ? History->PositionOf(FTargetClip) : -1;
  const QString number = position >= 0 ? QString::number(position + 1) : QString();
  NotifyIcon->SetTitle(ArmedTip(FTrayTitle, FArmedCut, number));
}

void TfrmMainPavlon::popCancelCaptureClick() {
  if (!FCapturing) return;
  FCapturing = false;
  FTargetClip = 0;
  WriteLog(6, 0, QCoreApplication::translate("ufrmMain", "복사 대기를 취소하였습니다."));
  UpdateArmedState();
}

void TfrmMainPavlon::HotKeyRefused(int id, int shortCut) {
  FRefusedLines << RefusedHotKeyLine(id, shortCut, [this](int clipIndex) { return ClipNumber(clipIndex); });
  FRefusedTries = 0;
  FRefusedBalloon.start();
}

void TfrmMainPavlon::ShowRefusedBalloon() {
  if (FRefusedLines.isEmpty()) return;
  // A tray host that is not there yet (start-up) would swallow the balloon.
  if (!GetPlatform().Tray->IsAvailable() && ++FRefusedTries < 100) {
    FRefusedBalloon.start();
    return;
  }
  TInfoBalloon* balloon = NotifyIcon->InfoBalloon();
  balloon->SetIcon(biWarning);
  balloon->SetText(QString());
  balloon->SetText(RefusedHotKeysText(FRefusedLines));
  balloon->SetIcon(biInfo);  // for the next new clip
  FRefusedLines.clear();
}

void TfrmMainPavlon::ShowTooLargeBalloon() {
  TInfoBalloon* balloon = NotifyIcon->InfoBalloon();
  balloon->SetIcon(biWarning);
  balloon->SetText(QString());
  balloon->SetText(TPvClipboardManager::TooLargeText());
  balloon->SetIcon(biInfo);  // for the next new clip
}

// Counted off the GUI thread: a folder of thousands of clips takes a while.
void TfrmMainPavlon::UpdateDataSize() {
  if (FDataSizeBusy) return;
  FDataSizeBusy = true;
  QPointer<TfrmMainPavlon> self(this);
  QThreadPool::globalInstance()->start([self, folder = TINIManager::DataFolderPath()] {
    const qint64 bytes = DataFolderBytes(folder);
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
        app,
        [self, bytes] {
          if (!self) return;
          self->FDataSizeBusy = false;
          self->lblDataSize->setText(DataFolderSizeText(bytes));
        },
        Qt::QueuedConnection);
  });
}

void TfrmMainPavlon::WMBeginCellEdit(int row) {
  if (row >= 0 && row < fmeMainVST->RowCount()) fmeMainVST->BeginCellEdit(row);
}

void TfrmMainPavlon::ShowAndRaise() {
  if (!isVisible()) show();
  if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void TfrmMainPavlon::mnuFileExitClick() {
  FExiting = true;
  close();
}

void TfrmMainPavlon::mnuOptionPrefrencesClick() {
  auto frmPrefrences = std::make_unique<TfrmPrefrences>(nullptr);
  frmPrefrences->CheckClipShortCut = [this](int value) { return fmeMainVST->CheckDuplicateShortCut(value); };
  frmPrefrences->HistorySaved = [this] { LoadHistorySettings(); };
  frmPrefrences->exec();
  if (Sync) Sync->SetFolder(ReadSyncFolderSetting(TProfileFile(GetINIManager()->FileName())));
}

void TfrmMainPavlon::StartSync() {
  Sync = new TClipSync(*History, TINIManager::GetDataFolder(), this);
  connect(Sync, &TClipSync::Notice, this, [this](const QString& text) {
    TInfoBalloon* balloon = NotifyIcon->InfoBalloon();
    balloon->SetIcon(biWarning);
    balloon->SetText(QString());
    balloon->SetText(text);
    balloon->SetIcon(biInfo);  // for the next new clip
  });
  Sync->SetFolder(ReadSyncFolderSetting(TProfileFile(GetINIManager()->FileName())));
}

void TfrmMainPavlon::mnuHelpAboutClick() {
  TfrmAbout about(nullptr);
  about.exec();
}

void TfrmMainPavlon::popVisibleClick() { ShowAndRaise(); }
void TfrmMainPavlon::NotifyIconBalloonClick() { ShowAndRaise(); }

void TfrmMainPavlon::closeEvent(QCloseEvent* event) {
  // The close box and Alt+F4 only hide the window; Exit ends the program.
  if (!FExiting) {
    event->ignore();
    hide();
    return;
  }
  event->accept();
  QApplication::quit();
}

void TfrmMainPavlon::showEvent(QShowEvent* event) {
  UpdateDataSize();
  FDataSizeTimer.start();
  QMainWindow::showEvent(event);
}

void TfrmMainPavlon::hideEvent(QHideEvent* event) {
  FDataSizeTimer.stop();
  QMainWindow::hideEvent(event);
}

void TfrmMainPavlon::changeEvent(QEvent* event) {
  // Minimising hides the window instead.
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    QMetaObject::invokeMethod(this, [this] { hide(); }, Qt::QueuedConnection);
  }
  QMainWindow::changeEvent(event);
}
