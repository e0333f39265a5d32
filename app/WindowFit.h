#pragma once
// Where a window goes so that it stays on a screen: the rules, apart from
// any widget, for the placement component to apply.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

// A top-level window's normal placement as Qt moves and sizes it: the
// frame's top-left corner and the client area's size.
struct TWindowPlace {
  QPoint FramePos;
  QSize ClientSize;
  bool operator==(const TWindowPlace&) const = default;
};

// The area (of areas, the screens' work areas) a frame lands on: the one
// holding its centre, else the one it overlaps most, else the nearest.
// An empty rectangle when there is none.
QRect AreaOfFrame(const QRect& frame, const std::vector<QRect>& areas);

// place moved, and shrunk where it must be, so that its frame (the client
// area plus margins) lies inside area; never below minimum. A window too big
// even at its minimum keeps its title bar (the top-left corner) in the area.
TWindowPlace FitToArea(const TWindowPlace& place, const QMargins& margins, const QSize& minimum, const QRect& area);

// Both together; place unchanged when there are no areas.
TWindowPlace FitToScreens(const TWindowPlace& place, const QMargins& margins, const QSize& minimum,
                          const std::vector<QRect>& areas);
