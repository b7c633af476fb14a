#include <gtest/gtest.h>

#include "views/gl_string.h"

namespace {

TEST(RoundedRect, CornersAndRadii) {
  const QRectF rect(10, 20, 40, 20);
  // Radius 5: the corner points lie outside, the edge middles inside.
  const QPainterPath rounded = RoundedRectPath(rect, 5);
  EXPECT_EQ(rounded.boundingRect(), rect);
  EXPECT_FALSE(rounded.contains(QPointF(10.5, 20.5)));
  EXPECT_TRUE(rounded.contains(QPointF(30, 20.5)));
  EXPECT_TRUE(rounded.contains(QPointF(14, 24)));
  // A radius past half the shorter side gives fully rounded ends: the
  // point a quarter of the height in from the left end is outside.
  const QPainterPath ends = RoundedRectPath(rect, 50);
  EXPECT_EQ(ends.boundingRect(), rect);
  EXPECT_FALSE(ends.contains(QPointF(11, 22)));
  EXPECT_TRUE(ends.contains(QPointF(11, 30)));
  // No radius: the plain rectangle; an empty rectangle: nothing.
  EXPECT_TRUE(RoundedRectPath(rect, 0).contains(QPointF(10.2, 20.2)));
  EXPECT_TRUE(RoundedRectPath(QRectF(0, 0, 0, 5), 3).isEmpty());
}

}  // namespace
