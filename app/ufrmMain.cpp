#include "app/ufrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "about/About.h"
#include "clipboard/umgrClipboard.h"
#include "cliplist/ufmeMainVST.h"
#include "diag/ufrmLog.h"
#include "platform/ISystemInfo.h"
#include "platform/Platform.h"
#include "store/VMApplicationSizeLocation.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"
#include "sys/uVMSystem.h"
#include "tray/NotifyIcon.h"

TfrmMainPavlon::TfrmMainPavlon(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Pavlon"));
  setGeometry(355, 360, 810, 480);
  setMinimumSize(640, 480);
  QFont f(QStringLiteral("Gulim"));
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

  fmeMainVST = new TfmeMainVST(this);
  fmeMainVST->lblTotalCount = lblTotalCount;
  fmeMainVST->UpdateTotalCount();
  fmeMainVST->OnHideMainWindow = [this] { hide(); };
  fmeMainVST->OnBeginCellEdit = [this](int row) {
    QMetaObject::invokeMethod(this, [this, row] { WMBeginCellEdit(row); }, Qt::QueuedConnection);
  };
  setCentralWidget(fmeMainVST);

  mnuTray = new QMenu(this);
  popVisible = mnuTray->addAction(QStringLiteral("Showing..."), this, &TfrmMainPavlon::popVisibleClick);
  mnuTray->addSeparator();
  popExit = mnuTray->addAction(QStringLiteral("Exit"), this, &TfrmMainPavlon::mnuFileExitClick);

  NotifyIcon = new TNotifyIcon(this);
  NotifyIcon->SetPopupMenu(mnuTray);
  NotifyIcon->InfoBalloon()->SetIcon(biInfo);
  NotifyIcon->InfoBalloon()->SetTimeout(10);
  NotifyIcon->OnDblClick = [this](QObject*) { popVisibleClick(); };
  NotifyIcon->OnBalloonClick = [this](QObject*) { NotifyIconBalloonClick(); };

  InitMainWindow();  // FormCreate
}

TfrmMainPavlon::~TfrmMainPavlon() { DoneMainWindow(); }  // FormDestroy

int8_t TfrmMainPavlon::InitMainWindow() {
  FTargetClip = nullptr;
  FCapturing = false;
  try {
    GetClipboardManager()->OnClipboardChange = [this](TPvClipboardManager* sender) { ClipboardChanged(sender); };
    GetClipboardManager()->SetViewerEnabled(true);
    NotifyIcon->SetVisible(true);
    FPlacement = new TVMApplicationSizeLocation(this);
    FPlacement->DataFileName = TINIManager::GetDataFolder() + QStringLiteral("form.dat");
    FPlacement->Restore();
    fmeMainVST->OnNewClip = [this](TPvClipListRec* clip) { ShowNewClipBalloon(clip); };
  } catch (...) {
    WriteLog(2, -1, QStringLiteral("초기화 중 에러가 발생하였습니다."));
    return -1;
  }
  WriteLog(0, 0, QStringLiteral("초기화를 정상적으로 실행하였습니다."));
  return 0;
}

void TfrmMainPavlon::DoneMainWindow() {
  try {
    delete FPlacement;
    FPlacement = nullptr;
  } catch (...) {
    WriteLog(2, -2, QStringLiteral("소멸화 중 에러가 발생하였습니다."));
    return;
  }
  WriteLog(0, 0, QStringLiteral("소멸화를 정상적으로 실행하였습니다."));
}

int8_t TfrmMainPavlon::Localize() {
  try {
    const QString title = QStringLiteral("Pavlon ") + GetFileVersionText(GetPlatform().System->ExecutablePath()) + QStringLiteral(" Beta");
    QApplication::setApplicationDisplayName(title);
    setWindowTitle(title);
    NotifyIcon->SetTitle(title);
    NotifyIcon->InfoBalloon()->SetTitle(title);
    mnuFile->setTitle(QStringLiteral("파일(&F)"));
    mnuFileExit->setText(QStringLiteral("종료(&X)"));
    mnuOption->setTitle(QStringLiteral("설정(&O)"));
    mnuOptionPrefrences->setText(QStringLiteral("환경설정(&P)..."));
    mnuHelp->setTitle(QStringLiteral("도움말(&H)"));
    mnuHelpAbout->setText(QStringLiteral("대하여(&A)..."));
    popVisible->setText(QStringLiteral("보이기"));
    popExit->setText(QStringLiteral("종료"));
  } catch (...) {
    WriteLog(2, -21, QStringLiteral("지역화 중 에러가 발생하였습니다."));
    return -21;
  }
  WriteLog(0, 0, QStringLiteral("지역화를 정상적으로 실행하였습니다."));
  return 0;
}

void TfrmMainPavlon::WMHotKey(int) {}
int8_t TfrmMainPavlon::ClipboardChanged(TPvClipboardManager*) { return 0; }
void TfrmMainPavlon::ShowNewClipBalloon(TPvClipListRec*) {}
void TfrmMainPavlon::WMBeginCellEdit(int row) { fmeMainVST->BeginCellEdit(row); }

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

void TfrmMainPavlon::mnuOptionPrefrencesClick() {}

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

void TfrmMainPavlon::changeEvent(QEvent* event) {
  // Minimising hides the window instead.
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    QMetaObject::invokeMethod(this, [this] { hide(); }, Qt::QueuedConnection);
  }
  QMainWindow::changeEvent(event);
}
