#pragma once
// The running instance's D-Bus object: /Pavlon under the name
// org.example.Pavlon on the session bus, interface org.example.Pavlon.
// Only callers running as this user are served.
#include <QDBusContext>
#include <QList>
#include <QObject>

#include "app/ClipChanges.h"

#include "app/RemoteCommands.h"

class TfrmMainPavlon;

class TPavlonService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.example.Pavlon")
public:
  explicit TPavlonService(TfrmMainPavlon* window, QObject* parent = nullptr);
  ~TPavlonService() override;

  // Puts the object and the name on the session bus; false when either
  // cannot be had (no bus, name taken), which the log tells.
  bool Start();
  void Stop();

signals:
  // The list changed: the ids of the clips added (captures, an undone
  // delete), removed and moved, gathered over one turn of the event loop.
  void ClipsChanged(const QList<qulonglong>& added, const QList<qulonglong>& removed, const QList<qulonglong>& moved);

public slots:
  TListedClips List();
  // The clips' ids in the list's order (List's numbers are positions).
  QList<qulonglong> Ids();
  void Paste(int number);
  // The clip's text only: its text targets, nothing else.
  void PastePlain(int number);
  void Copy(int number);
  void Cut(int number);
  void Show();

private:
  // False, with an error reply sent, when the caller is another user.
  bool CallerAllowed();
  void ClipAction(int number, int action);

  void Changed();

  TRemoteCommands FCommands;
  bool FStarted = false;
  TClipChangeBatch FChanges;
  bool FChangePosted = false;
};
