#include <gtest/gtest.h>

#include <cmath>

#include "views/trackball.h"
#include "views/volume_best_fit.h"
#include "views/volume_move_tracker.h"

namespace {

TEST(Trackball, RollFromTheCentre) {
  // A 200 x 200 view: sphere of radius 100 about (100, 100). From the
  // centre 50 points to the right the drag turns 30 degrees about y.
  TrackballStart(100, 100, 0, 0, 200, 200);
  float rot[4] = {0, 0, 0, 0};
  TrackballRoll(150, 100, rot);
  EXPECT_NEAR(rot[0], 30, 1e-3);
  EXPECT_NEAR(rot[1], 0, 1e-6);
  EXPECT_NEAR(rot[2], 1, 1e-6);
  EXPECT_NEAR(rot[3], 0, 1e-6);
  // No movement: the output stays as it was.
  float same[4] = {7, 1, 0, 0};
  TrackballRoll(100, 100, same);
  EXPECT_EQ(same[0], 7);
  // Start and end on one line through the centre, both outside the sphere:
  // no axis, nothing written (never a NaN rotation).
  TrackballStart(250, 100, 0, 0, 200, 200);
  float none[4] = {5, 0, 1, 0};
  TrackballRoll(300, 100, none);
  EXPECT_EQ(none[0], 5);
  EXPECT_EQ(none[2], 1);
}

TEST(Trackball, AddRotation) {
  const float quarter[4] = {90, 0, 0, 1};
  float a[4] = {90, 0, 0, 2};  // the axis needs no unit length
  TrackballAddRotation(quarter, a);
  EXPECT_NEAR(a[0], 180, 1e-3);
  EXPECT_NEAR(a[3], 1, 1e-5);
  const float back[4] = {-180, 0, 0, 1};
  TrackballAddRotation(back, a);
  EXPECT_EQ(a[0], 0);  // no turn left: (0, 1, 0, 0)
  EXPECT_EQ(a[1], 1);
  // A zero axis counts as x.
  const float zero[4] = {60, 0, 0, 0};
  float b[4] = {0, 1, 0, 0};
  TrackballAddRotation(zero, b);
  EXPECT_NEAR(b[0], 60, 1e-3);
  EXPECT_NEAR(b[1], 1, 1e-6);
}

TEST(VolumeMoveTracker, PositionSomeTimeAgo) {
  CVolumeMoveTracker tracker;
  CVolumeMoveTracker::Point p;
  EXPECT_FALSE(tracker.PositionAt(0.05, 1.0, p));
  tracker.Add(0, 0, 1.0);
  tracker.Add(10, 20, 1.125);
  tracker.Add(30, 40, 1.25);
  // 0.0625 s before 1.25 lies half way between the second and the third.
  ASSERT_TRUE(tracker.PositionAt(0.0625, 1.25, p));
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 30);
  // After holding still, the newest entry is older than the time asked.
  ASSERT_TRUE(tracker.PositionAt(0.0625, 1.5, p));
  EXPECT_EQ(p.x, 30);
  // History older than 5 dt before the time asked does not count.
  EXPECT_FALSE(tracker.PositionAt(0.0625, 1.75, p));
  // A full ring keeps the last 64 entries.
  for (int i = 0; i < 100; ++i) tracker.Add(i, i, 2.0 + i * 0.01);
  EXPECT_EQ(tracker.m_nFilledCount, 64u);
  ASSERT_TRUE(tracker.PositionAt(0.015, 2.0 + 99 * 0.01, p));
  EXPECT_EQ(p.x, 97);
  EXPECT_FALSE(tracker.PositionAt(1.0, 2.0 + 99 * 0.01, p));  // older than the ring
}

TEST(VolumeBestFit, DependsOnlyOnRotationSizesAndAspect) {
  const VolumeBoxSizes box = {100, 15.625, 50};
  const float rot[4] = {45, 1, 0, 0};
  const double z = VolumeBestFitDistance(box, rot, 700, 450);
  EXPECT_LT(z, -200);  // back beyond twice the box
  EXPECT_EQ(VolumeBestFitDistance(box, rot, 700, 450), z);
  // A narrower view needs more distance for the same box.
  EXPECT_LT(VolumeBestFitDistance(box, rot, 300, 450), z);
}

}  // namespace
