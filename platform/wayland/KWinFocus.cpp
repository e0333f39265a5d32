/*
 * Tracks which program has the focus under KWin by having a script inside KWin call back over the
 * session bus. Init exports a receiver object, writes the script to a temporary file and has KWin
 * load and start it; each call then overwrites the receiver's stored window class.
 * FocusedWindowClass just returns that last report, so asking costs no bus traffic, and it is
 * empty until the first call has been handled. Unloading the script and withdrawing the object are
 * left to the destructor.
 */
#include "platform/wayland/KWinFocus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QObject>
#include <QTemporaryFile>

#include "platform/wayland/KdeShortcuts.h"

namespace {
const QString KWinService = QStringLiteral("org.kde.KWin");
const QString ScriptingPath = QStringLiteral("/Scripting");
const QString ScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString PluginName = QStringLiteral("pavlon-focus");
const QString ReportPath = QStringLiteral("/org/example/Pavlon/KWinFocus");
const QString ReportInterface = QStringLiteral("org.example.Pavlon.KWinFocus");
constexpr int kReplyMs = 2000;
}  // namespace

// The object the script calls; only KWin's own calls count.
class TKWinFocusReceiver : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.example.Pavlon.KWinFocus")
public:
  TWindowClass Active;
public slots:
  Q_SCRIPTABLE void Activated(const QString& resourceName, const QString& resourceClass, const QString& pid) {
    (void)pid;
    if (!calledFromDBus()) return;
    const QDBusConnection bus = connection();
    // Other programs on the bus can call an exported slot too, so the sender's unique name is
    // compared with the current owner of KWin's well-known name.
    if (!bus.interface() || message().service() != bus.interface()->serviceOwner(KWinService).value()) return;
    Active = {resourceName, resourceClass};
  }
};

namespace {

class TKWinFocusedWindow final : public IFocusedWindow {
public:
  TKWinFocusedWindow() : FBus(QDBusConnection::sessionBus()) {}
  ~TKWinFocusedWindow() override {
    if (FLoaded) Scripting(QStringLiteral("unloadScript"), {PluginName});
    FBus.unregisterObject(ReportPath);
  }

  bool Init() {
    if (!FBus.isConnected() || !FBus.interface()) return false;
    if (!FBus.interface()->isServiceRegistered(KWinService).value()) return false;
    // Exported before the script is started, because the script reports the active window once
    // right away.
    if (!FBus.registerObject(ReportPath, &FReceiver, QDBusConnection::ExportScriptableSlots)) return false;
    FFile.setFileTemplate(QDir::tempPath() + QStringLiteral("/pavlon-kwin-XXXXXX.js"));
    if (!FFile.open()) return false;
    FFile.write(KWinFocusScript(FBus.baseService(), ReportPath, ReportInterface, QStringLiteral("Activated")).toUtf8());
    // KWin opens the file by its name, so the buffered text has to be written out before
    // loadScript.
    FFile.flush();
    // A script of a run that did not end cleanly still holds the name.
    Scripting(QStringLiteral("unloadScript"), {PluginName});
    const QDBusMessage loaded = Scripting(QStringLiteral("loadScript"), {FFile.fileName(), PluginName});
    // An error or timeout is not a ReplyMessage, and a negative script number means KWin refused
    // to load it.
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
        loaded.arguments().first().toInt() < 0)
      return false;
    FLoaded = true;
    Scripting(QStringLiteral("start"), {});
    return true;
  }

  TWindowClass FocusedWindowClass() override { return FReceiver.Active; }

private:
  QDBusMessage Scripting(const QString& method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(KWinService, ScriptingPath, ScriptingInterface, method);
    m.setArguments(args);
    return FBus.call(m, QDBus::Block, kReplyMs);
  }

  QDBusConnection FBus;
  TKWinFocusReceiver FReceiver;
  // Removes the file from disk when this object goes away.
  QTemporaryFile FFile;
  bool FLoaded = false;
};

}  // namespace

std::shared_ptr<IFocusedWindow> CreateKWinFocusedWindow() {
  auto f = std::make_shared<TKWinFocusedWindow>();
  if (!f->Init()) return nullptr;
  return f;
}

#include "KWinFocus.moc"
