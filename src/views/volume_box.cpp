/*
 * Builds the volume box as plain vertex data from the unit-cube tables: corners are centred on the
 * origin and scaled by the edge lengths, and each point gets its texture coordinate from
 * VolumeBoxTexCoord. The renderer takes face triangles, an edge split for the outline and a
 * near-plane cut from here, and the functions share no state.
 */
#include "views/volume_box.h"

#include <cmath>

#include "views/gl_matrices.h"

namespace {

// The near-plane polygon numbers the unit corners its own way.
constexpr int kLocalCorners[8][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0},
                                     {1, 0, 1}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}};
// Per front corner, the local corners in the order the paths visit them.
constexpr int kCornerSequences[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 4, 5, 0, 3, 7, 2, 6}, {2, 5, 6, 0, 1, 7, 3, 4},
    {3, 0, 6, 4, 1, 2, 7, 5}, {4, 3, 7, 1, 0, 6, 5, 2}, {5, 2, 1, 7, 6, 0, 4, 3},
    {6, 7, 3, 2, 5, 4, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0}};
// Four edges per polygon vertex, as positions in the sequence row.
constexpr int kEdgeStarts[6][4] = {{0, 0, 1, 4}, {1, 0, 1, 4}, {0, 0, 2, 5},
                                   {2, 0, 2, 5}, {0, 0, 3, 6}, {3, 0, 3, 6}};
// Read in pairs with kEdgeStarts: polygon vertex j tries the edges from sequence position
// kEdgeStarts[j][k] to kEdgeEnds[j][k] in turn.
constexpr int kEdgeEnds[6][4] = {{0, 1, 4, 7}, {5, 1, 4, 7}, {0, 2, 5, 7},
                                 {6, 2, 5, 7}, {0, 3, 6, 7}, {4, 3, 6, 7}};

Vec4f Point(const Vec3f& p) {
  return {p.x, p.y, p.z, 1.0f};
}

// A corner of the unit box, centred and scaled.
Vec4f CentredCorner(const int c[3], const VolumeBoxSizes& s) {
  // Each c is 0 or 1, so (c - 0.5) x size is -size/2 or +size/2; for x = 100 that is -50 or 50.
  return {static_cast<float>((c[0] - 0.5) * s.x), static_cast<float>((c[1] - 0.5) * s.y),
          static_cast<float>((c[2] - 0.5) * s.z), 1.0f};
}

double Ratio(double v, double size) {
  return size != 0.0 ? v / size : 0.0;
}

}  // namespace

bool VolumeBoxIsDrawable(const VolumeBoxSizes& s) {
  return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && s.x > 0.0 &&
         s.y > 0.0 && s.z > 0.0;
}

// The range -X/2 .. X/2 maps to 0 .. 1, so x = -50 with X = 100 gives s = 0. Ratio makes a zero
// edge give 0.5 instead of dividing by zero.
Vec3f VolumeBoxTexCoord(const Vec3f& p, const VolumeBoxSizes& s, double twMul) {
  return {static_cast<float>(Ratio(p.x, s.x) + 0.5), static_cast<float>(Ratio(p.z, s.z) + 0.5),
          static_cast<float>(Ratio(p.y * twMul, s.y) + 0.5)};
}

VolumeBox ComputeVolumeBox(const VolumeBoxSizes& sizes, double twMul) {
  VolumeBox box;
  for (int i = 0; i < 8; ++i) {
    const Vec4f v = CentredCorner(kVolumeBoxCorners[i].data(), sizes);
    box.vertices[i] = {v.x, v.y, v.z};
    box.texCoords[i] = VolumeBoxTexCoord(box.vertices[i], sizes, twMul);
  }
  return box;
}

std::vector<BoxVertex> VolumeBoxFaceTriangles(const VolumeBox& box) {
  std::vector<BoxVertex> out;
  out.reserve(36);
  for (const auto& face : kVolumeBoxFaces)
    for (const int k : {0, 1, 2, 0, 2, 3})
      out.push_back({box.vertices[face[k]], box.texCoords[face[k]]});
  return out;
}

void ClassifyBoxEdges(const Matrix4f& modelView, const VolumeBox& box, std::vector<int>& front,
                      std::vector<int>& back) {
  front.clear();
  back.clear();
  Matrix4f rotation = modelView;
  // Without the translation the matrix only turns the normals, which are directions and not
  // points.
  rotation[12] = rotation[13] = rotation[14] = 0.0f;
  for (int e = 0; e < 12; ++e) {
    const BoxEdge& edge = kVolumeBoxEdges[e];
    Vec4f p = Point(box.vertices[edge.corners[0]]);
    Matrix4fTransform(p, modelView);
    Vec4f na = Point(kVolumeBoxFaceNormals[edge.faces[0]]);
    Vec4f nb = Point(kVolumeBoxFaceNormals[edge.faces[1]]);
    Matrix4fTransform(na, rotation);
    Matrix4fTransform(nb, rotation);
    // The eye sits at the origin of eye space: a face whose normal points
    // the way of p faces away from it.
    if (Vec4fDot3(na, p) > 0.0f && Vec4fDot3(nb, p) > 0.0f)
      back.push_back(e);
    else
      front.push_back(e);
  }
}

std::vector<BoxVertex> NearPlanePolygon(const Matrix4f& modelView, const VolumeBoxSizes& sizes,
                                        double twMul) {
  Matrix4f inverse = modelView;
  Matrix4fInvertRigid(inverse);
  // With the translation in elements 12 to 14, v is the eye's z axis and e is the eye position,
  // both in box coordinates.
  const Vec4f v = {inverse[8], inverse[9], inverse[10], 0.0f};
  const Vec4f e = {inverse[12], inverse[13], inverse[14], 0.0f};

  // The front corner: the one nearest the eye (largest eye-space z).
  int frontCorner = 0;
  float maxZ = -1000000.0f;
  for (int k = 0; k < 8; ++k) {
    const int* c = kLocalCorners[k];
    Vec4f p = {static_cast<float>(c[0] * sizes.x), static_cast<float>(c[1] * sizes.y),
               static_cast<float>(c[2] * sizes.z), 1.0f};
    Matrix4fTransform(p, modelView);
    if (p.z > maxZ) {
      maxZ = p.z;
      frontCorner = k;
    }
  }
  // Box points p with v·p = d satisfy v·(p - e) = -10.1. They lie 10.1 units ahead of the eye,
  // which looks down -z, just past the projection's near plane at 10.
  const auto d = static_cast<float>(double(Vec4fDot3(v, e)) - 10.0 - 0.1);

  std::vector<BoxVertex> polygon;
  const int* sequence = kCornerSequences[frontCorner];
  for (int j = 0; j < 6; ++j)
    for (int k = 0; k < 4; ++k) {
      // The edge runs from b to a, and lambda is the fraction along it where v·p = d. Only 0 .. 1
      // lies on the edge, and a parallel edge (den 0) is skipped.
      const Vec4f b = CentredCorner(kLocalCorners[sequence[kEdgeStarts[j][k]]], sizes);
      const Vec4f a = CentredCorner(kLocalCorners[sequence[kEdgeEnds[j][k]]], sizes);
      const Vec4f dir = Vec4fSub(a, b);
      const float den = Vec4fDot3(v, dir);
      if (den == 0.0f) continue;
      const float lambda = (d - Vec4fDot3(v, b)) / den;
      if (lambda < 0.0f || lambda > 1.0f) continue;
      const Vec3f p = {b.x + lambda * dir.x, b.y + lambda * dir.y, b.z + lambda * dir.z};
      polygon.push_back({p, VolumeBoxTexCoord(p, sizes, twMul)});
      // Only the first crossing edge gives vertex j, so the polygon has at most six vertices, in
      // sequence order.
      break;
    }
  return polygon;
}

Vec4f OutlineColor(int32_t renderMode) {
  return renderMode == 2 ? Vec4f{0, 0, 0, 1} : Vec4f{1, 1, 1, 1};
}

std::vector<LineVertex> OutlineLines(const VolumeBox& box, const std::vector<int>& edges,
                                     int32_t renderMode) {
  const Vec4f color = OutlineColor(renderMode);
  std::vector<LineVertex> lines;
  lines.reserve(edges.size() * 2);
  for (const int e : edges)
    for (const int corner : kVolumeBoxEdges[e].corners)
      lines.push_back({box.vertices[corner], color});
  return lines;
}

AxesGizmo MakeAxesGizmo(double viewWidth, double viewHeight, const float trackBallRot[4],
                        const float volumeRot[4]) {
  AxesGizmo gizmo;
  // A pixel projection with the origin at the bottom left; depth -40 .. 40 holds the 40-unit axes
  // whichever way they turn.
  gizmo.projection = Matrix4fOrtho(0, viewWidth, 0, viewHeight, -40, 40);
  Matrix4fIdentity(gizmo.modelView);
  // The gizmo is centred 60 pixels in from the bottom-left corner. The rotations follow
  // VolumeModelView's order, so the axes turn with the box.
  Matrix4fTranslate(gizmo.modelView, 60, 60, 0);
  if (trackBallRot[0] != 0.0f) Matrix4fRotateAngleAxis(gizmo.modelView, trackBallRot);
  Matrix4fRotateAngleAxis(gizmo.modelView, volumeRot);
  const Vec3f origin = {0, 0, 0};
  gizmo.lines = {{origin, {1, 0, 0, 0}}, {{40, 0, 0}, {1, 0, 0, 0}},
                 {origin, {0, 1, 0, 0}}, {{0, 40, 0}, {0, 1, 0, 0}},
                 {origin, {0, 0, 1, 0}}, {{0, 0, 40}, {0, 0, 1, 0}}};
  return gizmo;
}
