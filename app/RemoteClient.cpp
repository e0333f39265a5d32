/*
 * Turns one parsed command into one blocking D-Bus call and its reply into an exit code. The
 * command picks a method name, the session bus must be up and the service registered, and only
 * then is the message built and sent. Only a List reply prints to out; reasons for failure go to
 * err.
 */
#include "app/RemoteClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include "app/RemoteTypes.h"

namespace {

// Well above the 2000 ms (kKeyWaitMs) that a copy, cut or paste may wait for held keys.
constexpr int kCallTimeoutMs = 10000;

QString NotRunning() { return QStringLiteral("pavlon: Pavlon is not running in this session"); }
QString NoAnswer() { return QStringLiteral("pavlon: the running Pavlon did not answer"); }

QString MethodOf(TCommand command) {
  switch (command) {
    case TCommand::List: return QStringLiteral("List");
    case TCommand::Paste: return QStringLiteral("Paste");
    case TCommand::Copy: return QStringLiteral("Copy");
    case TCommand::Cut: return QStringLiteral("Cut");
    case TCommand::Show: return QStringLiteral("Show");
    default: return QString();
  }
}

}  // namespace

int RunRemoteCommand(const TCommandLine& command, QTextStream& out, QTextStream& err) {
  RegisterRemoteTypes();
  // Plain matters for Paste alone: Copy with Plain set is still sent as Copy.
  const QString method =
      command.Command == TCommand::Paste && command.Plain ? QStringLiteral("PastePlain") : MethodOf(command.Command);
  // A command without a remote method ends here with 1 and no message, before the bus is touched.
  if (method.isEmpty()) return 1;

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    err << NotRunning() << QStringLiteral(" (no session D-Bus: ") << bus.lastError().message() << ")\n";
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
  // The arguments must match the method's signature, so List and Show go without a number. Its
  // range is not checked on this side.
  if (command.Command == TCommand::Paste || command.Command == TCommand::Copy || command.Command == TCommand::Cut)
    call << command.ClipNumber;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);

  // The instance can quit between the registration check and this call, so the two no-owner errors
  // give the same message as that check. Errors without a case of their own, such as a refused
  // clip number, are printed in the words of the reply.
  if (reply.type() == QDBusMessage::ErrorMessage) {
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
      err << NotRunning() << '\n';
    else if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
             name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
      err << NoAnswer() << '\n';
    else
      err << QStringLiteral("pavlon: ") << reply.errorMessage() << '\n';
    return 1;
  }
  if (reply.type() != QDBusMessage::ReplyMessage) {
    err << NoAnswer() << '\n';
    return 1;
  }

  if (command.Command == TCommand::List) {
    // The conversion needs the types registered at the top; a reply of another signature makes
    // clips invalid instead of giving an empty list.
    const QDBusReply<TListedClips> clips(reply);
    if (!clips.isValid()) {
      err << QStringLiteral("pavlon: unreadable answer: ") << clips.error().message() << '\n';
      return 1;
    }
    for (const TListedClip& clip : clips.value()) out << FormatListLine(clip.Number, clip.Type, clip.Text) << '\n';
  }
  out.flush();
  return 0;
}
