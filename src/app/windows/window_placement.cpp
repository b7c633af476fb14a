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
  const QSize size = frame.size().boundedTo(area.size());
  const int x = std::clamp(frame.x(), area.left(), area.right() + 1 - size.width());
  const int y = std::clamp(frame.y(), area.top(), area.bottom() + 1 - size.height());
  return QRect(QPoint(x, y), size);
}
