/*
 * Offers the clip list to other processes over D-Bus and tells them when it changes. Incoming
 * calls pass a check of the caller's user id and then go to FCommands, which does the work;
 * pastes, copies and cuts are answered later, through a callback. In the other direction, the
 * history's signals are gathered in FChanges and sent as one ClipsChanged per turn of the event
 * loop. Changes are gathered from construction on, but nothing is emitted until Start has
 * succeeded.
 */
#include "app/PavlonService.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

#include <QTimer>

#include "app/CommandLine.h"
#include "app/ufrmMain.h"
#include "cliplist/ClipHistory.h"
#include "diag/OperationLog.h"

TPavlonService::TPavlonService(TfrmMainPavlon* window, QObject* parent) : QObject(parent), FCommands(window) {
  RegisterRemoteTypes();
  // Without a window or a history the object can still be started; it just never announces
  // changes.
  if (!window || !window->History) return;
  TClipHistory* history = window->History;
  connect(history, &TClipHistory::ClipAdded, this, [this](TClipId id) {
    FChanges.Added(id);
    Changed();
  });
  connect(history, &TClipHistory::ClipsRestored, this, [this](const QList<TClipId>& ids) {
    // Clips brought back by an undone delete are announced as added, like new captures.
    for (TClipId id : ids) FChanges.Added(id);
    Changed();
  });
  connect(history, &TClipHistory::ClipsRemoved, this, [this](const QList<TClipId>& ids) {
    for (TClipId id : ids) FChanges.Removed(id);
    Changed();
  });
  connect(history, &TClipHistory::ClipMoved, this, [this](TClipId id) {
    FChanges.Moved(id);
    Changed();
  });
}

void TPavlonService::Changed() {
  if (FChangePosted) return;
  FChangePosted = true;
  // One signal for all the changes of this turn (a Select All + Delete).
  QTimer::singleShot(0, this, [this] {
    // Cleared before the signal goes out, so a change made while it is being emitted posts a new
    // turn and is not lost.
    FChangePosted = false;
    // The batch is taken before FStarted is tested, so changes made while the service is stopped
    // are not announced after a later start.
    const TClipChanges changes = FChanges.Take();
    if (!FStarted || changes.IsEmpty()) return;
    // The ids are uint64_t, which on 64-bit Linux is a different type from the qulonglong in the
    // signal's signature, so the lists are copied element by element.
    const auto list = [](const QList<uint64_t>& ids) { return QList<qulonglong>(ids.begin(), ids.end()); };
    emit ClipsChanged(list(changes.Added), list(changes.Removed), list(changes.Moved));
  });
}

QList<qulonglong> TPavlonService::Ids() {
  if (!CallerAllowed()) return {};
  return FCommands.Ids();
}

TPavlonService::~TPavlonService() { Stop(); }

bool TPavlonService::Start() {
  if (FStarted) return true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    WriteLog(6, 0, QCoreApplication::translate("TPavlonService", "세션 D-Bus에 연결할 수 없어 명령줄 제어를 쓸 수 없습니다: %1")
                       .arg(bus.lastError().message()));
    return false;
  }
  // The object goes up before the name: a client that waits for the name to appear finds the
  // object already there.
  if (!bus.registerObject(QLatin1String(kPavlonObject), this,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
    WriteLog(6, 0, QCoreApplication::translate("TPavlonService", "D-Bus 개체 /Pavlon 을(를) 등록하지 못했습니다."));
    return false;
  }
  if (!bus.registerService(QLatin1String(kPavlonService))) {
    // Undoes the first step, so a failed Start leaves nothing registered and can be tried again.
    bus.unregisterObject(QLatin1String(kPavlonObject));
    WriteLog(6, 0, QCoreApplication::translate("TPavlonService", "D-Bus 이름 org.example.Pavlon 을(를) 얻지 못했습니다: %1")
                       .arg(bus.lastError().message()));
    return false;
  }
  FStarted = true;
  return true;
}

void TPavlonService::Stop() {
  if (!FStarted) return;
  FStarted = false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The reverse of Start: the name goes first, so no client finds the name without its object.
  bus.unregisterService(QLatin1String(kPavlonService));
  bus.unregisterObject(QLatin1String(kPavlonObject));
}

// When this returns false the error reply has already been sent, so callers just return and their
// empty result is not used. A call from within the program has no D-Bus sender and passes.
bool TPavlonService::CallerAllowed() {
  if (!calledFromDBus()) return true;
  // A session bus is the user's own, but one set up to let others connect
  // must still not let them paste into this user's programs.
  const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
  // The bus reports the sender's user id; if that lookup fails, the call is refused as well.
  if (uid.isValid() && uid.value() == static_cast<uint>(getuid())) return true;
  sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Pavlon serves only the user who runs it"));
  return false;
}

TListedClips TPavlonService::List() {
  if (!CallerAllowed()) return {};
  return FCommands.List();
}

void TPavlonService::ClipAction(int number, int action) {
  if (!CallerAllowed()) return;
  // The answer goes once the action ran, which may wait for the user's keys:
  // a script that pastes twice gets its pastes in order.
  setDelayedReply(true);
  // Copies are kept because message() and connection() are valid only while the slot runs, and the
  // reply may go out long after.
  const QDBusMessage call = message();
  QDBusConnection bus = connection();
  QString error;
  // On success the callback sends the reply; a false result means the action was not accepted, and
  // the error is sent here instead. Actions are 0 copy, 1 cut and 2 paste, the same digits as in
  // the clips' hotkey identifiers.
  if (!FCommands.RunClipAction(number, action, error, [call, bus]() mutable { bus.send(call.createReply()); }))
    bus.send(call.createErrorReply(QLatin1String(kErrorNoSuchClip), error));
}

void TPavlonService::Paste(int number) { ClipAction(number, 2); }
void TPavlonService::PastePlain(int number) {
  if (!CallerAllowed()) return;
  setDelayedReply(true);
  const QDBusMessage call = message();
  QDBusConnection bus = connection();
  QString errorName, error;
  // Unlike ClipAction, a plain paste can fail after it was accepted: done gets an empty string for
  // success, otherwise the reason, sent as kErrorFailed. A refusal up front carries its own error
  // name.
  const auto done = [call, bus](const QString& failed) mutable {
    bus.send(failed.isEmpty() ? call.createReply() : call.createErrorReply(QLatin1String(kErrorFailed), failed));
  };
  if (!FCommands.RunPlainPaste(number, errorName, error, done)) bus.send(call.createErrorReply(errorName, error));
}

void TPavlonService::Copy(int number) { ClipAction(number, 0); }
void TPavlonService::Cut(int number) { ClipAction(number, 1); }

void TPavlonService::Show() {
  if (!CallerAllowed()) return;
  FCommands.Show();
}
