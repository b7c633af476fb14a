/*
 * Computes the sliced view's geometry. One scale makes XY plus the side thickness fit both across
 * and down, and the frames follow from that layout. The loop-axis stretch is solved back from a
 * wanted thickness, and a point maps to the nearest pixel or plane.
 */
#include "views/sliced_view_layout.h"

#include <algorithm>
#include <cmath>

SlicedLayout SlicedLayoutFor(const QSizeF& content, double top, int32_t x, int32_t y, int32_t z,
                             double zZoom, double zStep) {
  SlicedLayout layout;
  const double w = content.width();
  const double availH = content.height() - top;
  const double zExt = double(z) * zZoom * zStep;
  const double across = double(x) + zExt;
  const double down = double(y) + zExt;
  double s = 0;
  // Example: 750 x 500 free, X = Y = 100, 10 planes, stretch 1, step 4: zExt is 40 and the scale
  // is min(745/140, 495/140) ≈ 3.54, so the height limits it.
  if (across > 0 && down > 0) s = std::min((w - kSlicedGap) / across, (availH - kSlicedGap) / down);
  // Content smaller than the gap would give a negative scale; that and a non-finite scale become
  // 0, so every size is 0.
  if (!std::isfinite(s) || s < 0) s = 0;
  layout.sizes = {double(x) * s, double(y) * s, zExt * s};
  const auto& [sz0, sz1, sz2] = layout.sizes;
  layout.x0 = (w - sz0 - sz2 - kSlicedGap) * 0.5;
  // y0 is lifted by XZ and the gap, so XZ fills the bottom of the centred block; in the example,
  // y0 is top + 146.4.
  layout.y0 = (availH - sz1 - sz2 - kSlicedGap) * 0.5 + top + sz2 + kSlicedGap;
  return layout;
}

std::array<QRectF, 4> SlicedFrames(const SlicedLayout& l) {
  const auto& [sz0, sz1, sz2] = l.sizes;
  return {QRectF(l.x0, l.y0, sz0, sz1), QRectF(l.x0 + sz0 + kSlicedGap, l.y0, sz2, sz1),
          QRectF(l.x0, l.y0 - kSlicedGap - sz2, sz0, sz2),
          QRectF(l.x0 + sz0, l.y0 - kSlicedHandleSide, kSlicedHandleSide, kSlicedHandleSide)};
}

double SlicedClampedThickness(double thickness, const QSizeF& content, double top) {
  const double w5 = content.width() - kSlicedGap;
  const double h5 = content.height() - top - kSlicedGap;
  // Both sides hold the limit: a thickness allowed by the width alone may
  // not fit the height, which would ask for a negative stretch.
  return std::min({std::max(thickness, kSlicedMinThickness), w5 - kSlicedMinThickness,
                   h5 - kSlicedMinThickness});
}

double SlicedZoomForThickness(double thickness, const QSizeF& content, double top, int32_t x,
                              int32_t y, int32_t z, double zStep, double zoom) {
  const double w5 = content.width() - kSlicedGap;
  const double h5 = content.height() - top - kSlicedGap;
  const double t = thickness;
  if (z <= 0 || !(zStep > 0)) return zoom;
  // Wide enough: the width limits the scale, the side image takes t of it.
  double wanted = t * x / ((w5 - t) * zStep * z);
  const double zExt = z * wanted * zStep;
  // When the height limits the scale, t = zExt x h5 / (y + zExt) is solved instead. Example: t
  // 100, X = Y = 100, 10 planes, step 4, 745 x 495: the width gives 0.39, but 495/115.5 <
  // 745/115.5, so 0.63 is taken.
  if (h5 / (y + zExt) < w5 / (zExt + x)) wanted = y * t / (zStep * z * (h5 - t));
  return std::isfinite(wanted) && wanted > 0 ? wanted : zoom;
}

int32_t SlicedIndexAt(double p, double extent, int32_t count) {
  if (count <= 0) return 0;
  if (!(extent > 0) || !std::isfinite(p)) return 0;
  // trunc(v + 0.5) rounds to nearest for v ≥ 0; points just left of or above the image truncate
  // toward 0, and the clamp catches points past the end.
  const double at = std::trunc(double(count - 1) * p / extent + 0.5);
  return static_cast<int32_t>(std::clamp(at, 0.0, double(count - 1)));
}
