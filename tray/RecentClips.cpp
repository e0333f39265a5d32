#include "tray/RecentClips.h"

std::vector<TRecentClip> LastClips(const std::vector<TRecentClip>& clips, size_t count) {
  std::vector<TRecentClip> last;
  for (auto it = clips.rbegin(); it != clips.rend() && last.size() < count; ++it) last.push_back(*it);
  return last;
}

QString RecentClipLabel(const TRecentClip& clip) {
  QString text;
  if (!clip.Picture) {
    const QString simple = clip.Text.simplified();  // runs of blanks, tabs and line breaks: one space
    qsizetype kept = 0;
    qsizetype i = 0;
    for (; i < simple.size() && kept < kRecentTextLength; ++i, ++kept) {
      text += simple[i];
      if (simple[i].isHighSurrogate() && i + 1 < simple.size()) text += simple[++i];
    }
    if (i < simple.size()) text += QChar(0x2026);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  }
  return text.isEmpty() ? QString::number(clip.Number) : QString::number(clip.Number) + QStringLiteral("  ") + text;
}
