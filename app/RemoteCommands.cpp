/*
 * Carries out remote commands on the main window and its history. Listing reads the history
 * directly, while copy, cut and paste first resolve the 1-based number to a lasting identifier and
 * then pass a closure to WhenKeysAreUp. That closure may run before the method returns or later
 * from a timer, so it holds the window weakly and looks the clip up again by identifier.
 */
#include "app/RemoteCommands.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "app/ufrmMain.h"
#include "clipboard/PlainText.h"
#include "clipboard/ProgramKeys.h"
#include "clipboard/umgrGlobalHotKey.h"
#include "cliplist/ClipFilter.h"
#include "cliplist/ClipHistory.h"
#include "platform/IKeyInjector.h"
#include "platform/Platform.h"

QString TRemoteCommands::TypeName(int clipType) {
  switch (clipType) {
    case 0: return QStringLiteral("text");
    case 1: return QStringLiteral("bitmap");
    default: return QStringLiteral("other");
  }
}

TListedClips TRemoteCommands::List() const {
  TListedClips clips;
  const TClipHistory* history = FWindow->History;
  clips.reserve(history->Count());
  for (int p = 0; p < history->Count(); ++p) {
    const TPvClipListRec* entry = history->At(p);
    TListedClip clip;
    // Position 0 is listed as 1; the two methods that take a number undo this with number - 1.
    clip.Number = p + 1;
    clip.Type = TypeName(entry->ClipType);
    // A picture is listed with the text copied with it, when there is one.
    clip.Text = entry->ClipType == 0 || entry->ClipType == 1 ? TClipFilter::SearchText(*entry) : QString();
    clips.push_back(clip);
  }
  return clips;
}

// Same order as List, so the id of clip n is at index n - 1.
QList<qulonglong> TRemoteCommands::Ids() const {
  QList<qulonglong> ids;
  const TClipHistory* history = FWindow->History;
  ids.reserve(history->Count());
  for (int p = 0; p < history->Count(); ++p) ids.push_back(history->At(p)->Id);
  return ids;
}

bool TRemoteCommands::RunClipAction(int number, int action, QString& error, std::function<void()> done) {
  // Zero and negative numbers are stopped here, so At never gets a negative position; for one past
  // the end the check below relies on At giving null.
  const TPvClipListRec* row = number >= 1 ? FWindow->History->At(number - 1) : nullptr;
  if (!row) {
    error = QStringLiteral("there is no clip %1 (the list has %2)").arg(number).arg(FWindow->History->Count());
    return false;
  }
  // Exactly what the clip's own shortcut does, whether it has one or not;
  // by its hotkey identifier, so a clip deleted while waiting is not touched.
  const int id = MakeHotKeyId(static_cast<int>(row->ClipIndex), action);
  // The window can be destroyed during the wait. The action is then dropped, but done still runs,
  // so a caller waiting for it is not left hanging.
  QPointer<TfrmMainPavlon> window = FWindow;
  WhenKeysAreUp([window, id, done] {
    if (window) window->WMHotKey(id);
    if (done) done();
  });
  // True means accepted: with keys held, the action has yet to run.
  return true;
}

bool TRemoteCommands::RunPlainPaste(int number, QString& errorName, QString& error, std::function<void(QString)> done) {
  const TPvClipListRec* row = number >= 1 ? FWindow->History->At(number - 1) : nullptr;
  if (!row) {
    errorName = QLatin1String(kErrorNoSuchClip);
    error = QStringLiteral("there is no clip %1 (the list has %2)").arg(number).arg(FWindow->History->Count());
    return false;
  }
  if (row->ClipType != 0) {
    errorName = QLatin1String(kErrorNoText);
    error = QStringLiteral("clip %1 holds no text").arg(number);
    return false;
  }
  // By its id, so a clip deleted while waiting is not touched.
  const TClipId id = row->Id;
  QPointer<TfrmMainPavlon> window = FWindow;
  // The number is kept for the message only, since positions can shift during the wait. A window
  // that has gone counts as a failed paste.
  WhenKeysAreUp([window, id, number, done] {
    QString failed;
    if (!window || !window->PastePlain(id)) failed = QStringLiteral("clip %1 could not be pasted as text").arg(number);
    if (done) done(failed);
  });
  return true;
}

void TRemoteCommands::WhenKeysAreUp(std::function<void()> run) {
  if (!GetPlatform().Keyboard->AnyKeyHeld()) {
    run();
    return;
  }
  // The start time is copied into each poll, so the limit covers the whole wait: at 10 ms a poll,
  // about 200 polls, after which run goes ahead even with keys still held.
  QElapsedTimer waited;
  waited.start();
  // The function holds a pointer to itself, which keeps it alive between timers. Each timer runs
  // its own copy, so clearing the shared one at the end does not destroy the code being run.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [poll, waited, run] {
    if (GetPlatform().Keyboard->AnyKeyHeld() && waited.elapsed() < kKeyWaitMs) {
      QTimer::singleShot(kKeyPollMs, *poll);
      return;
    }
    run();
    *poll = nullptr;  // ends the cycle of the shared function and itself
  };
  QTimer::singleShot(kKeyPollMs, *poll);
}

void TRemoteCommands::Show() { FWindow->popVisibleClick(); }
