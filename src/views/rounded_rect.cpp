#include <algorithm>

#include "views/gl_string.h"

void AppendRoundedRect(QPainterPath& path, const QRectF& rect, float radius) {
  if (rect.isEmpty()) return;
  if (radius <= 0.0f) {
    path.addRect(rect);
    return;
  }
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  const auto r = static_cast<double>(std::min(radius, static_cast<float>(std::min(w, h) * 0.5)));
  const double d = 2 * r;
  // From the middle of the edge at y + h round the four corners, each arc
  // tangent to the two edges that meet there.
  path.moveTo(x + w * 0.5, y + h);
  path.lineTo(x + r, y + h);
  path.arcTo(QRectF(x, y + h - d, d, d), 270, -90);
  path.lineTo(x, y + r);
  path.arcTo(QRectF(x, y, d, d), 180, -90);
  path.lineTo(x + w - r, y);
  path.arcTo(QRectF(x + w - d, y, d, d), 90, -90);
  path.lineTo(x + w, y + h - r);
  path.arcTo(QRectF(x + w - d, y + h - d, d, d), 0, -90);
  path.closeSubpath();
}

QPainterPath RoundedRectPath(const QRectF& rect, float radius) {
  QPainterPath path;
  AppendRoundedRect(path, rect, radius);
  return path;
}
