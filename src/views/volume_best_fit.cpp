/*
 * Computes a camera distance along z at which the rotated volume box fits the view. It rotates the
 * box corners, projects them through a frustum sized from the box, and keeps the corner farthest
 * from the view centre vertically and the one farthest horizontally. The returned distance is the
 * base distance minus the larger offset those two corners need.
 */
#include "views/volume_best_fit.h"

#include <algorithm>
#include <cmath>

#include "views/gl_matrices.h"

namespace {

// This is the tangent of 15°, used as the frustum's half-height over its near distance.
constexpr double kTan15 = 0.26794919243112336;
constexpr double kFit = 0.2400317486183614;

}  // namespace

double VolumeBestFitDistance(const VolumeBoxSizes& sizes, const float volumeRot[4],
                             double viewWidth, double viewHeight) {
  Matrix4f r;
  Matrix4fIdentity(r);
  Matrix4fRotateAngleAxis(r, volumeRot);
  const auto d = static_cast<float>(-std::max(2.0, 2.0 * std::max({sizes.x, sizes.y, sizes.z})));
  // A view with no positive size uses an aspect of 1.
  const double aspect = viewWidth > 0.0 && viewHeight > 0.0 ? viewWidth / viewHeight : 1.0;
  // For example, sizes 3, 1, 1 give d = -6, a near plane at 3, a far plane at 9 and t = 3·tan 15°.
  const double n = -0.5 * d, t = kTan15 * n, f = -1.5 * d;
  const Matrix4f projection = Matrix4fFrustum(-aspect * t, aspect * t, -t, t, n, f);
  // The clamp keeps the view size within int range for the viewport.
  const int viewport[4] = {0, 0, static_cast<int>(std::clamp(viewWidth, 0.0, 1e9)),
                           static_cast<int>(std::clamp(viewHeight, 0.0, 1e9))};

  const VolumeBox box = ComputeVolumeBox(sizes, 1.0);
  Vec4f cornerX{}, cornerY{};
  double farthestX = -1, farthestY = -1;
  for (const Vec3f& corner : box.vertices) {
    Vec4f rotated = {corner.x, corner.y, corner.z, 1.0f};
    Matrix4fTransform(rotated, r);
    double win[3];
    if (!Matrix4fProject({corner.x, corner.y, corner.z, 1.0f}, r, projection, viewport, win))
      continue;
    const double dy = std::fabs(std::trunc(win[1] - viewport[3] * 0.5));
    const double dx = std::fabs(std::trunc(win[0] - viewport[2] * 0.5));
    // Distances are whole pixels, and the strict comparison keeps the first corner on a tie.
    if (dy > farthestY) farthestY = dy, cornerY = rotated;
    if (dx > farthestX) farthestX = dx, cornerX = rotated;
  }
  return d - std::max(cornerY.z + std::fabs(cornerY.y) / kFit,
                      cornerX.z + std::fabs(cornerX.x) / (aspect * kFit));
}
