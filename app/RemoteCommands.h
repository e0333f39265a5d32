#pragma once
// The commands a client sends to the running instance, on the main window:
// list the clips, paste/copy/cut clip N through the same road as its
// shortcuts, show the window. Free of D-Bus, so tests drive it directly.
#include <QList>
#include <QString>
#include <functional>

#include "app/RemoteTypes.h"

class TfrmMainPavlon;

class TRemoteCommands {
public:
  explicit TRemoteCommands(TfrmMainPavlon* window) : FWindow(window) {}

  TListedClips List() const;
  // The clips' ids, first to last.
  QList<qulonglong> Ids() const;
  // Action 0 copy, 1 cut, 2 paste, on the clip the list shows as number.
  // False, with the message for the user, when there is no such clip.
  // A command from a window manager's key binding arrives while the user
  // still holds the binding's keys, and the manager keeps the keyboard
  // grabbed until they are up: the action then waits for the keys (at most
  // kKeyWaitMs). done runs once the action ran (at once when nothing is held).
  bool RunClipAction(int number, int action, QString& error, std::function<void()> done = {});
  // Pastes the clip as text only (its text targets, nothing else), after
  // the same wait for held keys. False with errorName and error at once
  // when there is no such clip or it holds no text; done gets an empty
  // text once pasted, or what went wrong.
  bool RunPlainPaste(int number, QString& errorName, QString& error, std::function<void(QString)> done = {});
  static constexpr int kKeyWaitMs = 2000;
  static constexpr int kKeyPollMs = 10;
  void Show();

  // "text" or "bitmap" (anything else from a hand-edited store: "other").
  static QString TypeName(int clipType);

private:
  // Runs action once no key is held any more (at most kKeyWaitMs).
  static void WhenKeysAreUp(std::function<void()> action);

  TfrmMainPavlon* FWindow;
};
