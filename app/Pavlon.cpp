// The program's entry routine: one instance per session, a hidden main
// window, the message loop until Exit, then the single objects in order.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTextStream>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/CommandLine.h"
#include "app/Language.h"
#include "app/PavlonService.h"
#include "app/RemoteClient.h"
#include "app/StartChecks.h"
#include "app/ufrmMain.h"
#include "app/umgrMain.h"
#include "clipboard/umgrClipboard.h"
#include "cliplist/ufmeMainVST.h"
#include "diag/VMDebugManager.h"
#include "diag/ufrmLog.h"
#include "platform/IInstanceGuard.h"
#include "platform/Platform.h"
#include "app/RealPlatform.h"
#include "platform/posix/InstanceGuard.h"
#include "platform/posix/SystemInfo.h"
#include "platform/toolkit/ApplicationTitle.h"
#include "platform/x11/X11Display.h"
#include "store/DataFolderGuard.h"
#include "store/umgrIni.h"
#include "store/JournaledStore.h"
#include "store/umgrXML.h"
#include "tray/ProgramIcon.h"

namespace {
int g_signalPipe[2] = {-1, -1};
TfrmMainPavlon* g_mainWindow = nullptr;  // set while the message loop may run

// Qt ends the process with exit() when the X connection breaks (end of the
// session): save what Exit would have saved, and end as Exit ends.
void OnExitWithoutShutdown() {
  if (!g_mainWindow) return;
  g_mainWindow->SaveStateNow();
  _exit(0);
}

// Qt ends a Wayland client whose compositor went away (the end of the
// session, sway quitting) with a message and _exit(1): that end is the X11
// one, with what Exit would have saved and status 0.
QtMessageHandler g_nextMessageHandler = nullptr;
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_nextMessageHandler) g_nextMessageHandler(type, context, message);
  if (type != QtDebugMsg && type != QtInfoMsg && message.startsWith(QLatin1String("The Wayland connection broke"))) {
    // The placement is saved from the GUI thread only; Qt may say this on its event thread.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
      OnExitWithoutShutdown();
    _exit(0);
  }
}

void OnTerminateSignal(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &c, 1);
}

// SIGTERM, SIGINT and SIGHUP end the program the way File > Exit does.
void InstallTerminateSignals() {
  // A write to a peer that went away (the X server at the end of the
  // session, a debug viewer) must fail with EPIPE, not kill the program
  // before the end of the session saves what Exit would.
  signal(SIGPIPE, SIG_IGN);
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnTerminateSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}
}  // namespace

// clipdata.xml from this size on (about 20,000 clips) is loaded after the
// main window is made.
constexpr qint64 kLoadAfterTheWindow = qint64(4) << 20;

int main(int argc, char* argv[]) {
  // Memory freed after start-up goes back to the system: blocks from 256 KiB
  // up (a large store's file and save buffers) are mapped on their own, not
  // kept in a heap, and the helper threads share one heap beside the main
  // thread's instead of one each.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_ARENA_MAX, 2);
  // --help, --version and usage errors are answered before the instance
  // guard and before any display is opened.
  const TCommandLine commandLine = ReadCommandLine(argc, argv);
  if (const std::optional<int> answered = AnswerCommandLine(commandLine)) return *answered;
  // A clip command goes to the running instance; this process never becomes one.
  if (IsRemoteCommand(commandLine.Command)) {
    QCoreApplication client(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunRemoteCommand(commandLine, out, err);
  }

  InstallDebugAssertHandler();
  g_nextMessageHandler = qInstallMessageHandler(OnQtMessage);
  // From here on an ending signal waits in the pipe until the message loop
  // takes it: a SIGTERM during start-up ends the program as Exit does too.
  InstallTerminateSignals();

  // Without a display the toolkit would abort with a core dump.
  if (const QString missing = MissingDisplayLine([](const char* name) { return QString::fromLocal8Bit(qgetenv(name)); },
                                                 X11DisplayOpens);
      !missing.isEmpty()) {
    std::fprintf(stderr, "%s\n", missing.toLocal8Bit().constData());
    return 1;
  }

  // Never write somewhere other than where the user's folders point.
  if (const QString source = PathSourceThatIsNotExact(); !source.isEmpty()) {
    std::fprintf(stderr, "pavlon: %s holds a path that is not valid UTF-8; Pavlon would store its data in another folder, so it does not start.\n",
                 source.toUtf8().constData());
    return 1;
  }

  // What Pavlon stores it later types into programs: never into, or out of,
  // a folder or file that another user owns or a link points at.
  const QString dataFolder = TINIManager::DataFolderPath(*CreatePosixSystemInfo());
  if (const QString problem = DataFolderProblem(dataFolder); !problem.isEmpty()) {
    std::fprintf(stderr, "pavlon: %s; Pavlon does not start.\n", problem.toUtf8().constData());
    return 1;
  }
  SetPrivateRuntimeFolder(dataFolder + QStringLiteral("run"));

  // A second start in the same session ends at once: no window, no signal,
  // one line for a terminal.
  std::shared_ptr<IInstanceGuard> guard = CreatePosixInstanceGuard();
  const IInstanceGuard::TResult guarded = guard->Acquire(QStringLiteral("Pavlon"));
  if (guarded == IInstanceGuard::TResult::AlreadyRunning) {
    QCoreApplication words(argc, argv);
    InstallInterfaceTranslation(QCoreApplication::applicationFilePath());
    std::fprintf(stderr, "%s\n", AlreadyRunningLine().toLocal8Bit().constData());
    return 0;
  }
  if (guarded == IInstanceGuard::TResult::NoGuard) {
    // Two copies at once would each write clipdata.xml over the other's.
    QString problem;
    RuntimeFolder(&problem);
    if (problem.isEmpty()) problem = QStringLiteral("the lock file cannot be opened");
    std::fprintf(stderr, "pavlon: cannot take the instance lock: %s; Pavlon does not start.\n", problem.toUtf8().constData());
    return 1;
  }

  // The store is read on a thread of its own while the toolkit and the
  // windows are made (the load checks that the folder is the one it loads).
  // The installed platform is not touched yet: its objects must be made
  // after the application's, to go before them at exit.
  QThread::currentThread();  // Qt's main thread is this one, whatever the reader touches
  StartJournaledStorePreload(dataFolder);

  QApplication app(argc, argv);  // words such as " Tray" have no effect
  // English under every language but Korean (and the C locale), before the
  // first text is made.
  if (!InstallInterfaceTranslation(QCoreApplication::applicationFilePath()))
    fputs("pavlon: the English translation (pavlon_en.qm) is missing; the interface stays Korean\n", stderr);
  QApplication::setQuitOnLastWindowClosed(false);
  InstallRealPlatform(guard);

  QApplication::setApplicationName(QStringLiteral("Pavlon"));
  SetApplicationTitle(QStringLiteral("Pavlon"));
  QApplication::setWindowIcon(ProgramIcon());
  // The log window is made when it is first asked for: it shows the
  // operation log's rows from the start whenever that is.

  auto* frmMainPavlon = new TfrmMainPavlon();  // created hidden
  QSocketNotifier terminate(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&terminate, &QSocketNotifier::activated, frmMainPavlon, [frmMainPavlon] {
    char buf[16];
    while (read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
    frmMainPavlon->mnuFileExitClick();
  });

  g_mainWindow = frmMainPavlon;
  std::atexit(OnExitWithoutShutdown);
  int rc = 0;
  std::unique_ptr<TPavlonService> service;
  try {
    frmMainPavlon->Localize();
    GetMainManager();
    GetMainManager()->ReRegisterGlobalHotKeys();
    service = std::make_unique<TPavlonService>(frmMainPavlon);
    const QFileInfo store(TINIManager::GetDataFolder() + QStringLiteral("clipdata.xml"));
    if (store.size() < kLoadAfterTheWindow) {
      frmMainPavlon->fmeMainVST->LoadClips();
      frmMainPavlon->StartSync();
      // Scripts and window-manager bindings reach the instance from here on.
      service->Start();
      // The native (still hidden) window appears once start-up is complete,
      // which is what session tools and tests can wait for.
      frmMainPavlon->winId();
    } else {
      // A large list: the window comes first, and the list once the start-up
      // thread has read it, without the event loop waiting for the thread.
      frmMainPavlon->winId();
      auto* poll = new QTimer(frmMainPavlon);
      poll->setInterval(5);
      QObject::connect(poll, &QTimer::timeout, frmMainPavlon, [poll, frmMainPavlon, &service] {
        if (!JournaledStorePreloadDone()) return;
        poll->stop();
        poll->deleteLater();
        frmMainPavlon->fmeMainVST->LoadClips();
        frmMainPavlon->StartSync();
        if (service) service->Start();
      });
      poll->start();
    }
    // A session that cannot give Pavlon the clipboard or keys says so once,
    // from the running loop so that start-up is not held by the box.
    if (const QString problem = RealPlatformProblem(); !problem.isEmpty())
      QTimer::singleShot(0, frmMainPavlon, [problem] { WriteLog(3, -40, problem); });
    rc = app.exec();
  } catch (...) {
    FreeLogForm();
    guard->Release();
    throw;
  }
  g_mainWindow = nullptr;  // the normal shutdown below saves everything
  service.reset();  // no command may reach a window being torn down
  FreeLogForm();
  guard->Release();

  FreeMainManager();
  FreeXMLManager();
  FreeINIManager();
  FreeClipboardManager();
  delete frmMainPavlon;  // stores the placement, unregisters every clip's hotkeys
  FreeLogForm();
  return rc;
}
