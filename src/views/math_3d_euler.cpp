// Euler angles, look-at and tangent-space bases: the members of the 3-D
// math that build or take apart orientations.

#include <cmath>
#include <numbers>

#include "views/math_3d.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A zero divisor is replaced by a small one, so that atan keeps a sign.
float NonZero(float v) {
  return v == 0.0f ? 0.001f : v;
}

}  // namespace

Vec4f Matrix4fToEuler(const Matrix4f& m) {
  const float m5 = NonZero(m[5]), m10 = NonZero(m[10]);
  // atan covers only half a turn, so adding pi when the divisor is not positive moves the angle
  // into the other half; m[8] = 0 with m[10] = -1 gives pi. A zero divisor becomes 0.001 and
  // counts as positive.
  return {-std::asin(m[9]), std::atan(m[8] / m10) + (m10 <= 0.0f ? kPi : 0.0f),
          std::atan(m[1] / m5) + (m5 <= 0.0f ? kPi : 0.0f), 0.0f};
}

Vec4f EulerFromDirection(Vec4f f, Vec4f u) {
  Vec4fNormalize3(f);
  Vec4fNormalize3(u);
  const Vec4f s = Vec4fCross(f, u);
  // s is the side direction, and t is the up direction made perpendicular to f.
  const Vec4f t = Vec4fCross(s, f);
  const float fz = NonZero(f.z), ty = NonZero(t.y);
  // Here pi is added when f.z is positive: f = (0, 0, -1) gives a heading of 0, and f = (0, 0, 1)
  // gives pi.
  return {std::asin(f.y), std::atan(f.x / fz) + (fz > 0.0f ? kPi : 0.0f),
          std::atan(s.y / ty) + (ty <= 0.0f ? kPi : 0.0f), 0.0f};
}

void Matrix4fLookAt(Matrix4f& out, Vec4f f, Vec4f u) {
  Vec4fNormalize3(f);
  Vec4fNormalize3(u);
  const Vec4f s = Vec4fCross(f, u);
  const Vec4f t = Vec4fCross(s, f);
  // The basis goes in as columns, so the matrix takes camera x, y, z to s, t and -f; the
  // translation is zero.
  Matrix4fSetVector(out, {s.x, s.y, s.z, 0.0f}, 0, false);
  Matrix4fSetVector(out, {t.x, t.y, t.z, 0.0f}, 1, false);
  Matrix4fSetVector(out, {-f.x, -f.y, -f.z, 0.0f}, 2, false);
  Matrix4fSetVector(out, {0.0f, 0.0f, 0.0f, 1.0f}, 3, false);
}

void Matrix4fFromEuler(Matrix4f& m, float x, float y, float z) {
  constexpr double kToDeg = 180.0 / std::numbers::pi;
  Matrix4fIdentity(m);
  // Post-multiplying in the order y, x, z gives Ry Rx Rz; radians become degrees because the axis
  // rotations take degrees.
  Matrix4fRotateY(m, static_cast<float>(y * kToDeg));
  Matrix4fRotateX(m, static_cast<float>(x * kToDeg));
  Matrix4fRotateZ(m, static_cast<float>(z * kToDeg));
}

void Matrix4fTangentSpace(Matrix4f& out, const Vec4f& p0, const Vec4f& p1, const Vec4f& p2,
                          const Vec4f& t0, const Vec4f& t1, const Vec4f& t2) {
  const Vec4f e1 = Vec4fSub(p1, p0), e2 = Vec4fSub(p2, p0);
  const Vec4f d1 = Vec4fSub(t1, t0), d2 = Vec4fSub(t2, t0);
  const float det = d1.x * d2.y - d2.x * d1.y;
  // Degenerate texture coordinates give det 0 and inv 0, which makes tangent, bitangent and normal
  // zero; every row is then zero and only out[15] is 1.
  const float inv = det != 0.0f ? 1.0f / det : 0.0f;
  const Vec4f tangent = Vec4fScale(Vec4fSub(Vec4fScale(e1, d2.y), Vec4fScale(e2, d1.y)), inv);
  const Vec4f bitangent = Vec4fScale(Vec4fSub(Vec4fScale(e2, d1.x), Vec4fScale(e1, d2.x)), inv);
  const Vec4f normal = Vec4fCross(tangent, bitangent);

  // The basis (tangent, bitangent, normal as rows) inverted through its
  // adjugate over its determinant.
  const float a[3][3] = {{tangent.x, tangent.y, tangent.z},
                         {bitangent.x, bitangent.y, bitangent.z},
                         {normal.x, normal.y, normal.z}};
  float adj[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      // The cyclic indices give each cofactor its sign with no sign term, and taking c for the
      // rows and r for the columns stores the transpose, the adjugate.
      adj[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
    }
  const float determinant = a[0][0] * adj[0][0] + a[0][1] * adj[1][0] + a[0][2] * adj[2][0];
  const float scale = determinant != 0.0f ? 1.0f / determinant : 0.0f;
  Matrix4fIdentity(out);
  for (int r = 0; r < 3; ++r) {
    Vec4f row = {adj[r][0] * scale, adj[r][1] * scale, adj[r][2] * scale, 0.0f};
    // Each row of the inverse is set to unit length; a zero row stays zero.
    Vec4fNormalize3(row);
    Matrix4fSetVector(out, row, r, true);
  }
  out[15] = 1.0f;
}

float SignedAcos(float a, float b) {
  const float angle = std::acos(b);
  // The sign comes from a alone, and a == 0 counts as negative.
  return a <= 0.0f ? -angle : angle;
}

Vec4f AxisAngleToEuler(const Vec4f& v) {
  const float c = std::cos(v.w), s = std::sin(v.w), t = 1.0f - c;
  // For a unit axis these terms are entries of the axis-angle rotation matrix R, so the result is
  // (atan2(-R12, R11), atan2(-R20, R00), asin(R10)).
  return {std::atan2(v.x * s - v.y * v.z * t, 1.0f - (v.x * v.x + v.z * v.z) * t),
          std::atan2(v.y * s - v.x * v.z * t, 1.0f - (v.y * v.y + v.z * v.z) * t),
          std::asin(v.z * s + v.x * v.y * t), 0.0f};
}
