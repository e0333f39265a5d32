#include "platform/wayland/KGlobalAccelHotKeys.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QThread>

#include "platform/wayland/KdeShortcuts.h"
#include "platform/wayland/WaylandConnection.h"

namespace {

const QString Service = QStringLiteral("org.kde.kglobalaccel");
const QString Path = QStringLiteral("/kglobalaccel");
const QString Interface = QStringLiteral("org.kde.KGlobalAccel");
const QString ComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
// The desktop file's name, so that System Settings shows our icon and name.
const QString Component = QStringLiteral("org.example.Pavlon");
const QString ComponentName = QStringLiteral("Pavlon");
constexpr int kReplyMs = 2000;
constexpr int kReleaseWaitMs = 50;
// setShortcut's flags: take the keys given now (not saved ones), in use now.
constexpr uint SetPresent = 2, NoAutoloading = 4;

}  // namespace

// Receives the component's signals (QtDBus connects them to named slots).
class TKGlobalAccelReceiver : public QObject {
  Q_OBJECT
public:
  std::function<void(const QString&, const QString&)> Pressed;
public slots:
  void OnPressed(const QString& component, const QString& action, qlonglong) {
    if (Pressed) Pressed(component, action);
  }
};

// The releases, on an object of their own: their queued signals can be taken
// in the middle of a stroke without running a press's handler there.
class TKGlobalAccelReleases : public QObject {
  Q_OBJECT
public:
  bool Released = false;
  bool Waited = false;  // for the release of the last press
public slots:
  void OnReleased(const QString& component, const QString&, qlonglong) {
    if (component == Component) Released = true;
  }
};

namespace {
TKGlobalAccelReleases* TheReleases = nullptr;
}  // namespace

bool KGlobalAccelShortcutReleased() {
  if (!TheReleases) return false;
  QCoreApplication::sendPostedEvents(TheReleases, QEvent::MetaCall);
  // A quick tap's release follows its press at once, but may still be on
  // its way to this thread: worth a short wait, once per press. A person's
  // release comes later, and then lifts what we pressed.
  if (!TheReleases->Released && !TheReleases->Waited) {
    TheReleases->Waited = true;
    QElapsedTimer clock;
    clock.start();
    while (!TheReleases->Released && clock.elapsed() < kReleaseWaitMs) {
      QThread::msleep(2);
      QCoreApplication::sendPostedEvents(TheReleases, QEvent::MetaCall);
    }
  }
  return TheReleases->Released;
}

namespace {

class TKGlobalAccelHotKeys final : public IHotKeyService {
public:
  explicit TKGlobalAccelHotKeys(std::shared_ptr<TWaylandConnection> link)
      : FLink(std::move(link)), FBus(QDBusConnection::sessionBus()) {
    FReceiver.Pressed = [this](const QString& component, const QString& action) {
      if (component != Component) return;
      const int id = HotKeyOfKGlobalAccelAction(action);
      if (!id || !FBound.contains(id)) return;
      FReleases.Released = false;
      FReleases.Waited = false;
      if (FHandler) FHandler(id);
    };
    TheReleases = &FReleases;
  }

  ~TKGlobalAccelHotKeys() override {
    if (TheReleases == &FReleases) TheReleases = nullptr;
    // A shortcut left registered would keep the key from every program.
    if (FSuspended) Call(QStringLiteral("blockGlobalShortcuts"), {false});
    for (auto it = FBound.cbegin(); it != FBound.cend(); ++it)
      Call(QStringLiteral("unregister"), {Component, KGlobalAccelAction(it.key())});
  }

  bool Init() {
    if (!FBus.isConnected() || !FBus.interface()) return false;
    if (!FBus.interface()->isServiceRegistered(Service).value()) return false;
    // The stand-alone KGlobalAccel daemon (started for KDE programs on other
    // compositors) grabs nothing on Wayland: only KWin's delivers presses.
    if (!FBus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value()) return false;
    // Actions left by a run that ended without unregistering would hold
    // keys as another action's.
    const QDBusMessage component = Call(QStringLiteral("getComponent"), {Component});
    if (component.type() == QDBusMessage::ReplyMessage && !component.arguments().isEmpty()) {
      const QString path = component.arguments().first().value<QDBusObjectPath>().path();
      QDBusMessage names = QDBusMessage::createMethodCall(Service, path, ComponentInterface, QStringLiteral("shortcutNames"));
      names = FBus.call(names, QDBus::Block, kReplyMs);
      if (names.type() == QDBusMessage::ReplyMessage && !names.arguments().isEmpty())
        for (const QString& action : names.arguments().first().toStringList())
          if (HotKeyOfKGlobalAccelAction(action)) Call(QStringLiteral("unregister"), {Component, action});
    }
    return true;
  }

  void SetHandler(std::function<void(int)> handler) override { FHandler = std::move(handler); }

  bool Register(int id, uint32_t modifiers, uint32_t virtualKey) override {
    const int key = KGlobalAccelKey(modifiers, virtualKey);
    if (!key) return false;
    for (auto it = FBound.cbegin(); it != FBound.cend(); ++it)
      if (it.key() != id && it.value() == key) return false;
    const QStringList action = ActionId(id);
    if (Call(QStringLiteral("doRegister"), {action}).type() != QDBusMessage::ReplyMessage) return false;
    Listen();
    const QDBusMessage reply =
        Call(QStringLiteral("setShortcut"), {action, QVariant::fromValue(QList<int>{key}), SetPresent | NoAutoloading});
    QList<int> keys;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      keys = qdbus_cast<QList<int>>(reply.arguments().first());
    if (!keys.contains(key)) {
      // Another program's action has the key: ours must not stay behind empty.
      Call(QStringLiteral("unregister"), {Component, KGlobalAccelAction(id)});
      FBound.remove(id);
      return false;
    }
    FBound.insert(id, key);
    return true;
  }

  bool Unregister(int id) override {
    if (!FBound.remove(id)) return false;
    Call(QStringLiteral("unregister"), {Component, KGlobalAccelAction(id)});
    return true;
  }

  // KDE's own shortcut fields block every global shortcut while recording.
  void SetSuspended(bool suspended) override {
    if (suspended == FSuspended) return;
    FSuspended = suspended;
    Call(QStringLiteral("blockGlobalShortcuts"), {suspended});
  }

  // Registrations are checked when made; nothing is grabbed again later.
  void SetRefusedHandler(std::function<void(int)>) override {}

  // KWin's shortcuts see fake input too: a stroke equal to one of ours
  // (Ctrl+Shift+C to a terminal under the global Copy) goes out with the
  // shortcuts blocked, and they come back once KWin has handled the keys.
  void PassThrough(uint32_t modifiers, uint32_t virtualKey, const std::function<void()>& send) override {
    const int key = KGlobalAccelKey(modifiers, virtualKey);
    bool ours = false;
    for (int bound : FBound) ours = ours || (key && bound == key);
    if (!ours || FSuspended || !FLink) {
      send();
      return;
    }
    Call(QStringLiteral("blockGlobalShortcuts"), {true});
    send();
    FLink->Roundtrip();
    Call(QStringLiteral("blockGlobalShortcuts"), {false});
  }

private:
  static QStringList ActionId(int id) {
    // Unique and friendly names of the component, then of the action.
    return {Component, KGlobalAccelAction(id), ComponentName, ComponentName + QStringLiteral(" ") + QString::number(id)};
  }

  QDBusMessage Call(const QString& method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    m.setArguments(args);
    return FBus.call(m, QDBus::Block, kReplyMs);
  }

  // The component exists once it has an action.
  void Listen() {
    if (FListening) return;
    const QDBusMessage reply = Call(QStringLiteral("getComponent"), {Component});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    const QString path = reply.arguments().first().value<QDBusObjectPath>().path();
    FListening = FBus.connect(Service, path, ComponentInterface, QStringLiteral("globalShortcutPressed"), &FReceiver,
                              SLOT(OnPressed(QString, QString, qlonglong)));
    FBus.connect(Service, path, ComponentInterface, QStringLiteral("globalShortcutReleased"), &FReleases,
                 SLOT(OnReleased(QString, QString, qlonglong)));
  }

  std::shared_ptr<TWaylandConnection> FLink;
  QDBusConnection FBus;
  TKGlobalAccelReceiver FReceiver;
  TKGlobalAccelReleases FReleases;
  QHash<int, int> FBound;  // identifier -> key
  std::function<void(int)> FHandler;
  bool FSuspended = false;
  bool FListening = false;
};

}  // namespace

std::shared_ptr<IHotKeyService> CreateKGlobalAccelHotKeyService(std::shared_ptr<TWaylandConnection> link) {
  auto s = std::make_shared<TKGlobalAccelHotKeys>(std::move(link));
  if (!s->Init()) return nullptr;
  return s;
}

#include "KGlobalAccelHotKeys.moc"
