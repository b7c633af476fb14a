#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "views/gl_matrices.h"
#include "views/volume_box.h"
#include "views/volume_renderer.h"

namespace {

const VolumeBoxSizes kBox = {100, 15.625, 50};

TEST(VolumeBox, CornersAndTextureCoordinates) {
  const VolumeBox box = ComputeVolumeBox(kBox, 1.0);
  // Corner 6 is (1, 1, 1), corner 3 is (0, 1, 0).
  EXPECT_FLOAT_EQ(box.vertices[6].x, 50);
  EXPECT_FLOAT_EQ(box.vertices[6].y, 7.8125f);
  EXPECT_FLOAT_EQ(box.vertices[6].z, 25);
  EXPECT_FLOAT_EQ(box.vertices[3].x, -50);
  EXPECT_FLOAT_EQ(box.vertices[3].z, -25);
  // s along x, t along z, r along y.
  const Vec3f t3 = box.texCoords[3];
  EXPECT_FLOAT_EQ(t3.x, 0);
  EXPECT_FLOAT_EQ(t3.y, 0);
  EXPECT_FLOAT_EQ(t3.z, 1);
  const Vec3f t4 = box.texCoords[4];  // (0, 0, 1)
  EXPECT_FLOAT_EQ(t4.y, 1);
  EXPECT_FLOAT_EQ(t4.z, 0);

  const std::vector<BoxVertex> triangles = VolumeBoxFaceTriangles(box);
  ASSERT_EQ(triangles.size(), 36u);
  // Face {4, 0, 3, 7} as (4, 0, 3) and (4, 3, 7).
  EXPECT_FLOAT_EQ(triangles[0].position.z, 25);
  EXPECT_FLOAT_EQ(triangles[5].texCoord.y, 1);
  EXPECT_FLOAT_EQ(triangles[5].texCoord.z, 1);
}

TEST(VolumeBox, OnlyBoxesOfPositiveFiniteSizeAreDrawn) {
  EXPECT_TRUE(VolumeBoxIsDrawable(kBox));
  EXPECT_FALSE(VolumeBoxIsDrawable({100, 0, 50}));
  EXPECT_FALSE(VolumeBoxIsDrawable({100, -1, 50}));
  EXPECT_FALSE(VolumeBoxIsDrawable({100, NAN, 50}));
  EXPECT_FALSE(VolumeBoxIsDrawable({INFINITY, 1, 50}));
  // A box of depth 0 has a texture coordinate in the middle, not 0/0.
  const VolumeBox flat = ComputeVolumeBox({100, 0, 50}, 1.0);
  EXPECT_FLOAT_EQ(flat.texCoords[0].z, 0.5f);
}

TEST(VolumeBox, EdgesSplitIntoFrontAndBack) {
  const VolumeBox box = ComputeVolumeBox(kBox, 1.0);
  std::vector<int> front, back;
  // The initial view: 45 degrees about x, 200 units ahead.
  ClassifyBoxEdges(VolumeModelView(VolumeCamera{}), box, front, back);
  EXPECT_FALSE(front.empty());
  EXPECT_FALSE(back.empty());
  std::set<int> all(front.begin(), front.end());
  all.insert(back.begin(), back.end());
  EXPECT_EQ(all.size(), 12u);
  EXPECT_EQ(front.size() + back.size(), 12u);

  // Straight at the middle of the +z face: its four edges are in front.
  VolumeCamera straight;
  straight.volumeRot[0] = 0;
  ClassifyBoxEdges(VolumeModelView(straight), box, front, back);
  EXPECT_EQ(front, (std::vector<int>{2, 6, 10, 11}));
  EXPECT_EQ(back, (std::vector<int>{0, 1, 3, 4, 5, 7, 8, 9}));

  const std::vector<LineVertex> lines = OutlineLines(box, front, 2);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].color.x, 0);  // black on the white of minimum intensity
  EXPECT_EQ(OutlineLines(box, front, 0)[0].color.x, 1);
  EXPECT_FLOAT_EQ(lines[0].position.x, box.vertices[7].x);
}

TEST(VolumeBox, NearPlanePolygon) {
  // Eye outside, plane in front of the box: nothing.
  EXPECT_TRUE(NearPlanePolygon(VolumeModelView(VolumeCamera{}), kBox, 1.0).empty());

  // Eye at the centre of a 100-unit cube looking down -z: the plane
  // z = -10.1 cuts a square.
  const VolumeBoxSizes cube = {100, 100, 100};
  Matrix4f identity;
  Matrix4fIdentity(identity);
  const std::vector<BoxVertex> square = NearPlanePolygon(identity, cube, 1.0);
  // Paths through the cut's corners find them twice: four distinct points.
  std::set<std::pair<float, float>> corners;
  for (const BoxVertex& v : square) corners.insert({v.position.x, v.position.y});
  EXPECT_EQ(corners.size(), 4u);
  for (const BoxVertex& v : square) {
    EXPECT_FLOAT_EQ(v.position.z, -10.1f);
    EXPECT_FLOAT_EQ(std::abs(v.position.x), 50);
    EXPECT_FLOAT_EQ(std::abs(v.position.y), 50);
    EXPECT_FLOAT_EQ(v.texCoord.y, v.position.z / 100 + 0.5f);
  }

  // Turned about an oblique axis the cut has three to six vertices, all on
  // the plane and inside the box.
  for (const float angle : {20.0f, 55.0f, 130.0f, 250.0f}) {
    VolumeCamera inside;
    inside.posZ = -20;
    inside.volumeRot[0] = angle;
    inside.volumeRot[1] = 1, inside.volumeRot[2] = 2, inside.volumeRot[3] = 0.5f;
    const Matrix4f mv = VolumeModelView(inside);
    const std::vector<BoxVertex> polygon = NearPlanePolygon(mv, cube, 1.0);
    EXPECT_GE(polygon.size(), 3u) << angle;
    EXPECT_LE(polygon.size(), 6u) << angle;
    for (const BoxVertex& v : polygon) {
      Vec4f eye = {v.position.x, v.position.y, v.position.z, 1};
      Matrix4fTransform(eye, mv);
      EXPECT_NEAR(eye.z, -10.1f, 1e-3) << angle;
      EXPECT_LE(std::abs(v.position.x), 50.001f);
      EXPECT_GE(v.texCoord.x, -1e-5f);
      EXPECT_LE(v.texCoord.x, 1 + 1e-5f);
    }
  }
}

TEST(VolumeBox, AxesGizmo) {
  const float none[4] = {0, 0, 0, 0};
  const float rot[4] = {90, 0, 0, 1};
  const AxesGizmo g = MakeAxesGizmo(400, 300, none, rot);
  ASSERT_EQ(g.lines.size(), 6u);
  EXPECT_EQ(g.lines[1].position.x, 40);
  EXPECT_EQ(g.lines[1].color.x, 1);
  EXPECT_EQ(g.lines[5].color.z, 1);
  // The x axis, turned 90 degrees about z, points up from (60, 60).
  Vec4f tip = {40, 0, 0, 1};
  Matrix4fTransform(tip, g.modelView);
  EXPECT_NEAR(tip.x, 60, 1e-4);
  EXPECT_NEAR(tip.y, 100, 1e-4);
  Matrix4fTransform(tip, g.projection);
  EXPECT_NEAR(tip.x, 60.0 / 200 - 1, 1e-6);
}

}  // namespace
