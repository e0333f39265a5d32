/*
 * Moves a window's stored placement onto one of the given screen areas and shrinks it if needed,
 * using plain geometry and no shared state. FitToScreens first bounds the raw values, then
 * AreaOfFrame picks an area from the resulting frame, and FitToArea settles the client size before
 * the position, because the position limits depend on the final frame size.
 */
#include "app/WindowFit.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Distance between two rectangles (0 when they touch or overlap), squared.
int64_t GapSquared(const QRect& a, const QRect& b) {
  const int64_t dx = std::max<int64_t>({0, int64_t(b.left()) - a.right(), int64_t(a.left()) - b.right()});
  const int64_t dy = std::max<int64_t>({0, int64_t(b.top()) - a.bottom(), int64_t(a.top()) - b.bottom()});
  return dx * dx + dy * dy;
}

// Clamps in 64 bits: stored values may be anything a file can hold.
int Clamp(int64_t value, int64_t low, int64_t high) {
  // The low bound wins when the range is inverted, which FitToArea relies on for oversized frames;
  // std::clamp is undefined with high below low.
  if (high < low) high = low;
  return static_cast<int>(std::clamp(value, low, high));
}

}  // namespace

QRect AreaOfFrame(const QRect& frame, const std::vector<QRect>& areas) {
  if (areas.empty()) return QRect();
  const QPoint centre(Clamp(int64_t(frame.left()) + frame.width() / 2, INT32_MIN, INT32_MAX),
                      Clamp(int64_t(frame.top()) + frame.height() / 2, INT32_MIN, INT32_MAX));
  // Where areas overlap, the first in the list that holds the centre wins.
  for (const QRect& a : areas)
    if (a.contains(centre)) return a;
  const QRect* best = nullptr;
  int64_t bestOverlap = 0;
  for (const QRect& a : areas) {
    const QRect common = a.intersected(frame);
    const int64_t overlap = common.isEmpty() ? 0 : int64_t(common.width()) * common.height();
    // Strictly greater, so equal overlaps keep the earlier area and a zero overlap never counts.
    if (overlap > bestOverlap) {
      bestOverlap = overlap;
      best = &a;
    }
  }
  if (best) return *best;
  best = &areas.front();
  int64_t bestGap = std::numeric_limits<int64_t>::max();
  for (const QRect& a : areas) {
    // Reached only when the frame overlaps no area; distance is measured from the frame's centre,
    // taken as a one-pixel rectangle.
    const int64_t gap = GapSquared(a, QRect(centre, QSize(1, 1)));
    if (gap < bestGap) {
      bestGap = gap;
      best = &a;
    }
  }
  return *best;
}

TWindowPlace FitToArea(const TWindowPlace& place, const QMargins& m, const QSize& minimum, const QRect& area) {
  if (area.isEmpty()) return place;
  const int extraW = m.left() + m.right();
  const int extraH = m.top() + m.bottom();
  const int minW = std::max(minimum.width(), 1);
  const int minH = std::max(minimum.height(), 1);
  TWindowPlace fit;
  // With an area 1920 wide and side margins of 8 each, a client width of 2500 becomes 1904.
  fit.ClientSize.setWidth(Clamp(place.ClientSize.width(), minW, std::max(minW, area.width() - extraW)));
  fit.ClientSize.setHeight(Clamp(place.ClientSize.height(), minH, std::max(minH, area.height() - extraH)));
  const int64_t frameW = int64_t(fit.ClientSize.width()) + extraW;
  const int64_t frameH = int64_t(fit.ClientSize.height()) + extraH;
  // Left and top last: a frame wider or taller than the area keeps its
  // title bar and its left edge on the screen.
  fit.FramePos.setX(Clamp(place.FramePos.x(), area.left(), int64_t(area.left()) + area.width() - frameW));
  // In an area from 0 with height 1080, a frame 500 high at y 900 moves to 580; one 1200 high
  // gives an upper limit of -120, so y becomes 0.
  fit.FramePos.setY(Clamp(place.FramePos.y(), area.top(), int64_t(area.top()) + area.height() - frameH));
  return fit;
}

TWindowPlace FitToScreens(const TWindowPlace& place, const QMargins& margins, const QSize& minimum,
                          const std::vector<QRect>& areas) {
  // Far beyond any screen, and small enough that no edge overflows.
  constexpr int kFar = 1 << 24;
  const TWindowPlace sane{QPoint(Clamp(place.FramePos.x(), -kFar, kFar), Clamp(place.FramePos.y(), -kFar, kFar)),
                          QSize(Clamp(place.ClientSize.width(), 1, kFar), Clamp(place.ClientSize.height(), 1, kFar))};
  const QRect frame(sane.FramePos, sane.ClientSize.grownBy(margins));
  return FitToArea(sane, margins, minimum, AreaOfFrame(frame, areas));
}
