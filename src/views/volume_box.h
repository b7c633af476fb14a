#pragma once

// The geometry of the volume box: its corners and texture coordinates, its
// faces, the split of its outline into the edges behind the volume and the
// others, the polygon in which a plane just beyond the near clipping plane
// cuts it, and the axes gizmo. Everything here is plain data for the
// renderer to draw; nothing touches OpenGL.
//
// The box is centred on the origin. Its x axis runs along the image width,
// its y axis along the stack and its z axis along the image height; the
// texture's s, t and r axes are the image column, row and slice.

#include <array>
#include <cstdint>
#include <vector>

#include "views/math_3d.h"

// Edge lengths of the box in scene units (the longest is 100).
struct VolumeBoxSizes {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// A vertex of the box or of the near-plane polygon: its position and the
// texture coordinate that is also its colour.
struct BoxVertex {
  Vec3f position;
  Vec3f texCoord;
};

// A coloured line end.
struct LineVertex {
  Vec3f position;
  Vec4f color;
};

inline constexpr std::array<std::array<int, 3>, 8> kVolumeBoxCorners = {
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
// Corners of each face in drawing order, wound clockwise seen from outside.
inline constexpr std::array<std::array<int, 4>, 6> kVolumeBoxFaces = {
    {{4, 0, 3, 7}, {1, 5, 6, 2}, {0, 1, 2, 3}, {5, 4, 7, 6}, {1, 0, 4, 5}, {3, 2, 6, 7}}};
// Each edge: its two corners and its two faces (in the normal table).
struct BoxEdge {
  int corners[2];
  int faces[2];
};
inline constexpr std::array<BoxEdge, 12> kVolumeBoxEdges = {{{{3, 2}, {2, 4}},
                                                             {{2, 6}, {1, 4}},
                                                             {{7, 6}, {3, 4}},
                                                             {{3, 7}, {0, 4}},
                                                             {{0, 1}, {2, 5}},
                                                             {{1, 5}, {1, 5}},
                                                             {{4, 5}, {3, 5}},
                                                             {{0, 4}, {0, 5}},
                                                             {{0, 3}, {0, 2}},
                                                             {{1, 2}, {2, 1}},
                                                             {{5, 6}, {1, 3}},
                                                             {{4, 7}, {3, 0}}}};
inline constexpr std::array<Vec3f, 6> kVolumeBoxFaceNormals = {
    {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}}};

// Whether every edge length is a positive finite number: only such a box
// can be drawn (a box of depth 0 has no texture coordinate along it).
bool VolumeBoxIsDrawable(const VolumeBoxSizes& sizes);

// The texture coordinate of a box point: (x / X + 0.5, z / Z + 0.5,
// y x twMul / Y + 0.5).
Vec3f VolumeBoxTexCoord(const Vec3f& p, const VolumeBoxSizes& sizes, double twMul);

// The eight corners, centred and scaled, and their texture coordinates.
struct VolumeBox {
  std::array<Vec3f, 8> vertices;
  std::array<Vec3f, 8> texCoords;
};
VolumeBox ComputeVolumeBox(const VolumeBoxSizes& sizes, double twMul);

// The six faces as triangles (two per quad, winding kept), each vertex with
// its texture coordinate.
std::vector<BoxVertex> VolumeBoxFaceTriangles(const VolumeBox& box);

// Splits the twelve edges, for the modelview matrix of the frame, into
// those whose two faces both turn away from the eye (back) and the others
// (front), each in table order.
void ClassifyBoxEdges(const Matrix4f& modelView, const VolumeBox& box, std::vector<int>& front,
                      std::vector<int>& back);

// The polygon (at most six vertices, none when the plane misses the box) in
// which the plane 10.1 units ahead of the eye cuts the box.
std::vector<BoxVertex> NearPlanePolygon(const Matrix4f& modelView, const VolumeBoxSizes& sizes,
                                        double twMul);

// The outline's colour: black in render mode 2 (minimum intensity, on
// white), else white.
Vec4f OutlineColor(int32_t renderMode);
// The two ends of each listed edge, in the outline colour.
std::vector<LineVertex> OutlineLines(const VolumeBox& box, const std::vector<int>& edges,
                                     int32_t renderMode);

// The axes gizmo: its projection and modelview for a view of the given
// size, and its three coloured axes.
struct AxesGizmo {
  Matrix4f projection;
  Matrix4f modelView;
  std::vector<LineVertex> lines;
};
AxesGizmo MakeAxesGizmo(double viewWidth, double viewHeight, const float trackBallRot[4],
                        const float volumeRot[4]);
