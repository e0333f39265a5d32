#pragma once
// The commands a client sends to the running instance, on the main window:
// list the clips, paste/copy/cut clip N through the same road as its
// shortcuts, show the window. Free of D-Bus, so tests drive it directly.
#include <QString>

#include "app/RemoteTypes.h"

class TfrmMainPavlon;

class TRemoteCommands {
public:
  explicit TRemoteCommands(TfrmMainPavlon* window) : FWindow(window) {}

  TListedClips List() const;
  // Action 0 copy, 1 cut, 2 paste, on the clip the list shows as number.
  // False, with the message for the user, when there is no such clip.
  bool RunClipAction(int number, int action, QString& error);
  void Show();

  // "text" or "bitmap" (anything else from a hand-edited store: "other").
  static QString TypeName(int clipType);

private:
  TfrmMainPavlon* FWindow;
};
