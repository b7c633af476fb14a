#include "app/windows/window_placement.h"

#include <algorithm>

QPoint CascadedWindowCorner(const QPoint& from, int steps, const QSize& size, const QRect& area) {
  QPoint at = from;
  for (int i = 0; i < steps; ++i) {
    at += QPoint(kWindowCascadeStep, kWindowCascadeStep);
    if (at.x() + size.width() > area.right() + 1 || at.y() + size.height() > area.bottom() + 1)
      at = area.topLeft();
  }
  return at;
}

QRect WindowFrameFittedToArea(const QRect& frame, const QRect& area) {
  // A frame larger than the area keeps its size from the area's top-left
  // corner on.
  const int x = std::max(area.left(), std::min(frame.x(), area.right() + 1 - frame.width()));
  const int y = std::max(area.top(), std::min(frame.y(), area.bottom() + 1 - frame.height()));
  return QRect(QPoint(x, y), frame.size());
}
