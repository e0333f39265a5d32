#pragma once
// The tray menu's recent clips: the last clips of the list, newest first,
// each as one short line (a picture as its number beside a small icon).
#include <QString>
#include <cstdint>
#include <vector>

struct TRecentClip {
  uint64_t Id = 0;      // the clip, as the list knows it
  int Number = 0;       // as the list shows it, from 1
  bool Picture = false;
  QString Text;         // a text clip's text
  QString Thumbnail;    // a picture's thumbnail file, empty when none
};

// What the menu shows of the clips, of which the last count (newest last in
// clips, first in the result).
std::vector<TRecentClip> LastClips(const std::vector<TRecentClip>& clips, size_t count = 10);

// One menu line: "N  text" with every run of blanks and line breaks one
// space, cut at kRecentTextLength characters (never inside a surrogate pair)
// with "…" after a cut, and '&' doubled so that it is no mnemonic.
QString RecentClipLabel(const TRecentClip& clip);
inline constexpr int kRecentTextLength = 40;
