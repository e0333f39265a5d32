// The tray menu's section of recent clips, made each time the menu opens.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include "app/TrayRecentClips.h"

namespace {

// Drives one menu through three Refresh calls, with 14 clips, with one and with none, checking
// entries, icons, order and the delayed paste.
TEST(TrayRecentClips, TheMenuListsTheLastClipsAboveItsItemsAndAClickPastesByTheClipsId) {
  QTemporaryDir dir;
  const QString thumbnail = dir.filePath(QStringLiteral("p.bmp"));
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(thumbnail, "BMP"));

  std::vector<TRecentClip> clips;
  // Clip n gets the id 1000 + n, so an id cannot pass for the number shown: entry 12 has to hand
  // back 1012.
  for (int n = 1; n <= 12; ++n) clips.push_back({uint64_t(1000 + n), n, false, QStringLiteral("text %1").arg(n), {}});
  clips.push_back({77, 13, true, {}, thumbnail});
  clips.push_back({78, 14, true, {}, dir.filePath(QStringLiteral("missing.bmp"))});

  QMenu menu;
  QAction* show = menu.addAction(QStringLiteral("Show"));
  menu.addSeparator();
  menu.addAction(QStringLiteral("Exit"));
  std::vector<uint64_t> pasted;
  // The clips are captured by reference, so the next Refresh sees the vector as it is cut down
  // below.
  TTrayRecentClips recent(&menu, show, [&] { return clips; }, [&](uint64_t id) { pasted.push_back(id); });

  recent.Refresh();
  auto entries = recent.Entries();
  // Of the 14 clips the last ten are listed, newest first: 14 down to 5.
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries[0]->text(), QStringLiteral("14"));
  EXPECT_TRUE(entries[0]->icon().isNull()) << "no thumbnail file, no icon";
  EXPECT_EQ(entries[1]->text(), QStringLiteral("13"));
  EXPECT_FALSE(entries[1]->icon().isNull()) << "a picture shows as a small icon";
  EXPECT_EQ(entries[2]->text(), QStringLiteral("12  text 12"));
  EXPECT_EQ(entries[9]->text(), QStringLiteral("5  text 5"));
  // Above the menu's own items, then a separator.
  const QList<QAction*> actions = menu.actions();
  // Ten entries, their separator, and the three actions added above: Show, a separator and Exit.
  ASSERT_EQ(actions.size(), 10 + 1 + 3);
  EXPECT_TRUE(actions[10]->isSeparator());
  EXPECT_EQ(actions[11], show);

  entries[2]->trigger();
  EXPECT_TRUE(pasted.empty()) << "the paste waits until the menu is gone";
  // The trigger leaves the paste waiting in the event loop; this run of the loop delivers it.
  QApplication::processEvents();
  EXPECT_EQ(pasted, std::vector<uint64_t>{1012});

  // Opened again, the section is made anew; with no clips it goes away.
  clips.resize(1);
  recent.Refresh();
  ASSERT_EQ(recent.Entries().size(), 1u);
  EXPECT_EQ(menu.actions().size(), 1 + 1 + 3);
  clips.clear();
  recent.Refresh();
  EXPECT_TRUE(recent.Entries().empty());
  // Not even the section's separator stays behind.
  EXPECT_EQ(menu.actions().size(), 3);
}

}  // namespace
