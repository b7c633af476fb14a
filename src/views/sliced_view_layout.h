#pragma once

// Where the sliced view puts its three images and its handle, and how the
// thickness of the side images and the stretch of the loop axis follow
// each other. The content view is framed from its bottom-left corner (y
// upwards); the images' own coordinates count from their top-left corner.
//
// The third axis is Z planes of zStep x zZoom pixels each: XY is X x Y
// pixels, ZY Z x Y and XZ X x Z, all at one scale chosen so that XY, the
// gap and the side image fit the area above the loop bar, centred.

#include <QRectF>
#include <QSizeF>
#include <array>
#include <cstdint>

inline constexpr double kSlicedGap = 5;            // between XY and the side images
inline constexpr double kSlicedHandleSide = 15;    // the thickness handle
inline constexpr double kSlicedMinThickness = 25;  // the side images, and what stays beside them

struct SlicedLayout {
  // Displayed sizes in points: width of XY (and XZ), height of XY (and ZY),
  // thickness of ZY and XZ.
  std::array<double, 3> sizes{};
  // Lower-left corner of XY in the content view.
  double x0 = 0;
  double y0 = 0;
};

// The layout for a content size, the top of the loop bar (where the free
// area starts), the image's X x Y pixels, Z planes and the axis stretch.
SlicedLayout SlicedLayoutFor(const QSizeF& content, double top, int32_t x, int32_t y, int32_t z,
                             double zZoom, double zStep);

// Frames of XY, ZY, XZ and the handle in the content view. Plane 0 is the
// column of ZY and the row of XZ nearest to XY.
std::array<QRectF, 4> SlicedFrames(const SlicedLayout& layout);

// The thickness clamp: the side images at least 25 points thick and at
// least 25 points left beside them, across and down. The thickness it
// gives: thickness when it needs no clamp.
double SlicedClampedThickness(double thickness, const QSizeF& content, double top);

// The axis stretch that gives the side images that thickness in the
// content area; zoom unchanged when none does (no planes, no room).
double SlicedZoomForThickness(double thickness, const QSizeF& content, double top, int32_t x,
                              int32_t y, int32_t z, double zStep, double zoom);

// The pixel (or plane) under a point p of an image extent points long
// showing count of them: trunc((count - 1) x p / extent + 0.5), held to
// 0 .. count - 1.
int32_t SlicedIndexAt(double p, double extent, int32_t count);
