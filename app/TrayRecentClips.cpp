/*
 * Rebuilds a block of clip entries and a closing separator in front of a given menu action
 * whenever the menu is about to show. A click carries only the clip's id to the paste callback,
 * through the event loop.
 */
#include "app/TrayRecentClips.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

TTrayRecentClips::TTrayRecentClips(QMenu* menu, QAction* first, std::function<std::vector<TRecentClip>()> clips,
                                   std::function<void(uint64_t id)> paste)
    : QObject(menu), FMenu(menu), FFirst(first), FClips(std::move(clips)), FPaste(std::move(paste)) {
  connect(menu, &QMenu::aboutToShow, this, &TTrayRecentClips::Refresh);
}

void TTrayRecentClips::Refresh() {
  // Weak pointers, because the menu owns the actions and may have deleted them already; deleting
  // null does nothing.
  for (const QPointer<QAction>& action : FActions) delete action.data();
  FActions.clear();
  if (!FMenu) return;
  const std::vector<TRecentClip> last = LastClips(FClips ? FClips() : std::vector<TRecentClip>());
  // With no clips the separator is left out too.
  if (last.empty()) return;
  for (const TRecentClip& clip : last) {
    auto* action = new QAction(RecentClipLabel(clip), FMenu);
    // A missing or unreadable thumbnail leaves the entry without an icon. A 64 x 32 picture is
    // scaled to 16 x 8.
    if (clip.Picture && !clip.Thumbnail.isEmpty() && QFileInfo(clip.Thumbnail).isFile()) {
      const QImage thumbnail(clip.Thumbnail);
      if (!thumbnail.isNull())
        action->setIcon(QIcon(QPixmap::fromImage(thumbnail.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    }
    // Copied because the clip belongs to a local vector that is gone by the time of a click.
    const uint64_t id = clip.Id;
    // After the menu has gone and let go of the keyboard.
    connect(action, &QAction::triggered, this, [this, id] {
      QTimer::singleShot(0, this, [this, id] {
        if (FPaste) FPaste(id);
      });
    });
    // Each insertion goes directly before FFirst, so the entries keep the order of last and the
    // separator ends up after them.
    FMenu->insertAction(FFirst, action);
    FActions.emplace_back(action);
  }
  auto* separator = new QAction(FMenu);
  separator->setSeparator(true);
  FMenu->insertAction(FFirst, separator);
  FActions.emplace_back(separator);
}

std::vector<QAction*> TTrayRecentClips::Entries() const {
  std::vector<QAction*> entries;
  for (const QPointer<QAction>& action : FActions)
    if (action && !action->isSeparator()) entries.push_back(action.data());
  return entries;
}
