// The tray menu's lines for the last clips.
#include <gtest/gtest.h>

#include "tray/RecentClips.h"

namespace {

TRecentClip Text(int number, const QString& text) {
  TRecentClip c;
  c.Id = uint64_t(100 + number);
  c.Number = number;
  c.Text = text;
  return c;
}

TEST(RecentClips, TheLastTenNewestFirst) {
  std::vector<TRecentClip> clips;
  for (int n = 1; n <= 13; ++n) clips.push_back(Text(n, QString::number(n)));
  const auto last = LastClips(clips);
  ASSERT_EQ(last.size(), 10u);
  for (size_t i = 0; i < last.size(); ++i) EXPECT_EQ(last[i].Number, 13 - int(i));
  EXPECT_EQ(LastClips({clips[0], clips[1]}).size(), 2u);
  EXPECT_TRUE(LastClips({}).empty());
}

TEST(RecentClips, EachClipIsOneShortLine) {
  const QString forty = QString(40, QLatin1Char('x'));
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
  TRecentClip picture;
  picture.Number = 7;
  picture.Picture = true;
  picture.Text = QStringLiteral("ignored");
  const struct {
    TRecentClip Clip;
    QString Label;
  } cases[] = {
      {Text(1, QStringLiteral("hello")), QStringLiteral("1  hello")},
      {Text(2, QStringLiteral("  two\r\n\tlines  ")), QStringLiteral("2  two lines")},
      {Text(3, forty), QStringLiteral("3  ") + forty},
      {Text(4, forty + QStringLiteral("y")), QStringLiteral("4  ") + forty + QChar(0x2026)},
      {Text(5, QString(39, QLatin1Char('x')) + face + QStringLiteral("z")),
       QStringLiteral("5  ") + QString(39, QLatin1Char('x')) + face + QChar(0x2026)},
      {Text(6, QStringLiteral("Tom & Jerry")), QStringLiteral("6  Tom && Jerry")},
      {Text(8, QStringLiteral(" \n ")), QStringLiteral("8")},
      {Text(9, QStringLiteral("한글 클립")), QStringLiteral("9  한글 클립")},
      {picture, QStringLiteral("7")},
  };
  for (const auto& c : cases) EXPECT_EQ(RecentClipLabel(c.Clip), c.Label) << c.Label.toStdString();
}

}  // namespace
