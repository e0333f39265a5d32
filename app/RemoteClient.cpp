#include "app/RemoteClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include "app/RemoteTypes.h"

namespace {

constexpr int kCallTimeoutMs = 10000;

QString NotRunning() { return QStringLiteral("Pavlon이 실행 중이 아닙니다."); }

QString MethodOf(TCommandLine::TAction action) {
  switch (action) {
    case TCommandLine::TAction::List: return QStringLiteral("List");
    case TCommandLine::TAction::Paste: return QStringLiteral("Paste");
    case TCommandLine::TAction::Copy: return QStringLiteral("Copy");
    case TCommandLine::TAction::Cut: return QStringLiteral("Cut");
    case TCommandLine::TAction::Show: return QStringLiteral("Show");
    default: return QString();
  }
}

}  // namespace

int RunRemoteCommand(const TCommandLine& command, QTextStream& out, QTextStream& err) {
  RegisterRemoteTypes();
  const QString method = MethodOf(command.Action);
  if (method.isEmpty()) return 1;

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    err << NotRunning() << QStringLiteral(" (세션 D-Bus에 연결할 수 없습니다: ") << bus.lastError().message() << ")\n";
    return 1;
  }
  // Asked first, so that nothing on the bus starts a program for the call.
  const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(QLatin1String(kPavlonService));
  if (!registered.isValid() || !registered.value()) {
    err << NotRunning() << '\n';
    return 1;
  }

  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPavlonService), QLatin1String(kPavlonObject),
                                                     QLatin1String(kPavlonInterface), method);
  call.setAutoStartService(false);
  if (command.Action == TCommandLine::TAction::Paste || command.Action == TCommandLine::TAction::Copy ||
      command.Action == TCommandLine::TAction::Cut)
    call << command.ClipNumber;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);

  if (reply.type() == QDBusMessage::ErrorMessage) {
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
      err << NotRunning() << '\n';
    else if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
             name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
      err << QStringLiteral("Pavlon이 응답하지 않습니다.") << '\n';
    else
      err << reply.errorMessage() << '\n';
    return 1;
  }
  if (reply.type() != QDBusMessage::ReplyMessage) {
    err << QStringLiteral("Pavlon이 응답하지 않습니다.") << '\n';
    return 1;
  }

  if (command.Action == TCommandLine::TAction::List) {
    const QDBusReply<TListedClips> clips(reply);
    if (!clips.isValid()) {
      err << QStringLiteral("Pavlon의 응답을 읽을 수 없습니다: ") << clips.error().message() << '\n';
      return 1;
    }
    for (const TListedClip& clip : clips.value()) out << FormatListLine(clip.Number, clip.Type, clip.Text) << '\n';
  }
  out.flush();
  return 0;
}
