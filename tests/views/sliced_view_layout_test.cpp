// The sliced view's layout rules apart from the window: the index under a
// point, the thickness clamp and the stretch that gives a thickness.

#include <gtest/gtest.h>

#include <cmath>

#include "views/sliced_view_layout.h"

namespace {

TEST(SlicedViewLayout, IndexUnderAPoint) {
  struct Case {
    double p, extent;
    int32_t count, index;
  };
  for (const Case& c :
       {Case{0, 100, 10, 0}, Case{100, 100, 10, 9}, Case{55, 100, 10, 5}, Case{5, 100, 10, 0},
        Case{95, 100, 10, 9}, Case{-20, 100, 10, 0}, Case{400, 100, 10, 9}, Case{50, 100, 1, 0},
        Case{50, 100, 0, 0}, Case{50, 0, 10, 0}, Case{NAN, 100, 10, 0}, Case{50, INFINITY, 10, 0}})
    EXPECT_EQ(SlicedIndexAt(c.p, c.extent, c.count), c.index) << c.p << " of " << c.extent;
  // The middle of every displayed pixel selects that pixel.
  for (int32_t k = 0; k < 37; ++k) EXPECT_EQ(SlicedIndexAt((k + 0.5) * 300.0 / 37, 300, 37), k);
}

TEST(SlicedViewLayout, ThicknessAndStretch) {
  const QSizeF content(745 + 5, 400 + 5 + 50);
  EXPECT_EQ(SlicedClampedThickness(80, content, 50), 80);
  EXPECT_EQ(SlicedClampedThickness(3, content, 50), 25);
  EXPECT_EQ(SlicedClampedThickness(900, content, 50), 375);  // the height is the tighter
  EXPECT_EQ(SlicedClampedThickness(900, QSizeF(305, 900), 50), 275);
  // The stretch that gives a thickness gives it back through the layout.
  for (const double t : {25.0, 80.0, 300.0, 375.0}) {
    const double zoom = SlicedZoomForThickness(t, content, 50, 200, 100, 7, 4, 1);
    const SlicedLayout l = SlicedLayoutFor(content, 50, 200, 100, 7, zoom, 4);
    EXPECT_NEAR(l.sizes[2], t, 1e-9) << t;
  }
  // No planes, no room: the stretch stays.
  EXPECT_EQ(SlicedZoomForThickness(80, content, 50, 200, 100, 0, 4, 1.5), 1.5);
  EXPECT_EQ(SlicedZoomForThickness(745, content, 50, 200, 100, 7, 4, 1.5), 1.5);
  // A layout without room has no negative sizes.
  const SlicedLayout tiny = SlicedLayoutFor(QSizeF(3, 3), 50, 200, 100, 7, 1, 4);
  EXPECT_EQ(tiny.sizes, (std::array<double, 3>{0, 0, 0}));
}

}  // namespace
