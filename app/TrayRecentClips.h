#pragma once
// The last clips at the top of the tray menu, made anew each time the menu
// opens; a click pastes the clip into the program that has the focus (the
// menu never takes it).
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "tray/RecentClips.h"

class QAction;
class QMenu;

class TTrayRecentClips : public QObject {
  Q_OBJECT
public:
  // clips: the whole list in order (LastClips picks from it); paste: the
  // clip by id, once the menu has closed.
  TTrayRecentClips(QMenu* menu, QAction* first, std::function<std::vector<TRecentClip>()> clips,
                   std::function<void(uint64_t id)> paste);

  // Makes the entries now (the menu does it as it opens).
  void Refresh();
  // The entries shown, in menu order (the separator after them left out).
  std::vector<QAction*> Entries() const;

private:
  QPointer<QMenu> FMenu;
  QPointer<QAction> FFirst;
  std::function<std::vector<TRecentClip>()> FClips;
  std::function<void(uint64_t)> FPaste;
  std::vector<QPointer<QAction>> FActions;  // the entries and their separator
};
