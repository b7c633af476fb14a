/*
 * Works on column-major 4x4 float matrices (element at index 4c + r) and four-float vectors. Axis
 * rotations mix two columns in place through RotatePlane, which equals post-multiplying by the
 * rotation. The free-axis rotation instead composes five axis rotations into its own matrix and
 * multiplies m by it. Angles stay in degrees until RotatePlane converts them.
 */
#include "views/math_3d.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

float Radians(float degrees) {
  return static_cast<float>(degrees * kDegToRad);
}

// m = m R, R a rotation in the plane of axes a and b (counter-clockwise
// from a towards b): column a' = c a + s b, column b' = -s a + c b.
void RotatePlane(Matrix4f& m, int a, int b, float angle) {
  const float r = Radians(angle);
  const float c = std::cos(r), s = std::sin(r);
  for (int row = 0; row < 4; ++row) {
    // Both old values are read first because each new column needs both; RotateZ by 90 on the
    // identity (c = 0, s = 1) makes column 0 (0, 1, 0, 0) and column 1 (-1, 0, 0, 0).
    const float ma = m[4 * a + row], mb = m[4 * b + row];
    m[4 * a + row] = ma * c + mb * s;
    m[4 * b + row] = mb * c - ma * s;
  }
}

}  // namespace

void Matrix4fIdentity(Matrix4f& m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Matrix4fTranspose(Matrix4f& m) {
  // Only pairs above the diagonal are visited, so each pair is swapped exactly once.
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) {
      const float t = m[4 * c + r];
      m[4 * c + r] = m[4 * r + c];
      m[4 * r + c] = t;
    }
}

void Matrix4fSetVector(Matrix4f& m, const Vec4f& v, int i, bool row) {
  const float values[4] = {v.x, v.y, v.z, v.w};
  // With row set, i + 4k steps across row i; otherwise 4i + k runs down column i.
  for (int k = 0; k < 4; ++k) m[row ? i + 4 * k : 4 * i + k] = values[k];
}

Vec4f Matrix4fTranslation(const Matrix4f& m) {
  return {m[12], m[13], m[14], 1.0f};
}

void Matrix4fGetPosition(const Matrix4f& m, Vec4f& out) {
  out = {m[12], m[13], m[14], 0.0f};
}

void Matrix4fRotateX(Matrix4f& m, float angle) {
  RotatePlane(m, 1, 2, angle);
}

void Matrix4fRotateY(Matrix4f& m, float angle) {
  RotatePlane(m, 2, 0, angle);
}

void Matrix4fRotateZ(Matrix4f& m, float angle) {
  RotatePlane(m, 0, 1, angle);
}

void Matrix4fRotate(Matrix4f& m, float x, float y, float z, float angle) {
  // Turn the axis onto the x axis, rotate about x, turn it back.
  const float r = std::sqrt(x * x + z * z);
  // theta is the axis's heading in the xz plane; x == 0 gives pi/2 directly, which avoids 0/0 when
  // the axis lies along y and r is 0.
  float theta = x != 0.0f ? std::acos(x / r) : std::acos(0.0f);
  const float zr = z != 0.0f ? z / r : 0.0f;
  // Example: axis (1, 0, 0) gives r = 1, theta = 0 and phi = 0, so t is a plain rotation about x.
  if (!(zr > 0.0f)) theta = -theta;
  const float l = std::sqrt(x * x + y * y + z * z);
  float phi = std::acos(r / l);
  if (!(y / l > 0.0f)) phi = -phi;
  const auto thetaDeg = static_cast<float>(theta * kRadToDeg);
  const auto phiDeg = static_cast<float>(phi * kRadToDeg);

  Matrix4f t;
  Matrix4fIdentity(t);
  Matrix4fRotateY(t, -thetaDeg);
  Matrix4fRotateZ(t, phiDeg);
  Matrix4fRotateX(t, angle);
  Matrix4fRotateZ(t, -phiDeg);
  Matrix4fRotateY(t, thetaDeg);

  Matrix4f out;
  // out = m t, built in a separate matrix because every entry of m is read for each column.
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += m[4 * k + row] * t[4 * c + k];
      out[4 * c + row] = sum;
    }
  m = out;
}

void Matrix4fRotateV(Matrix4f& m, const float* axis, float angle) {
  Matrix4fRotate(m, axis[0], axis[1], axis[2], angle);
}

void Matrix4fInvertRigid(Matrix4f& m) {
  // Valid only when the upper 3x3 is a rotation and the bottom row is (0, 0, 0, 1); the
  // translation is saved before the transpose moves it.
  const Vec4f t = {m[12], m[13], m[14], 0.0f};
  Matrix4fTranspose(m);  // the 3x3 rotation; the translation moves to row 3
  m[3] = m[7] = m[11] = 0.0f;
  Vec4f columns[3] = {{m[0], m[1], m[2], 0.0f}, {m[4], m[5], m[6], 0.0f}, {m[8], m[9], m[10], 0.0f}};
  // -R^T t, with R^T now in the rotation part.
  Vec4f out = Vec4fScale(columns[0], t.x);
  const Vec4f y = Vec4fScale(columns[1], t.y), z = Vec4fScale(columns[2], t.z);
  // Example: a pure translation by (1, 2, 3) becomes a translation by (-1, -2, -3).
  out = {-(out.x + y.x + z.x), -(out.y + y.y + z.y), -(out.z + y.z + z.z), 1.0f};
  m[12] = out.x;
  m[13] = out.y;
  m[14] = out.z;
  m[15] = 1.0f;
}

void Matrix4fTransform(Vec4f& v, const Matrix4f& m) {
  const Vec4f in = v;
  v.x = m[0] * in.x + m[4] * in.y + m[8] * in.z + m[12] * in.w;
  v.y = m[1] * in.x + m[5] * in.y + m[9] * in.z + m[13] * in.w;
  v.z = m[2] * in.x + m[6] * in.y + m[10] * in.z + m[14] * in.w;
  v.w = m[3] * in.x + m[7] * in.y + m[11] * in.z + m[15] * in.w;
}

void Vec4fSet(Vec4f& v, float x, float y, float z, float w) {
  v = {x, y, z, w};
}

Vec4f Vec4fSub(const Vec4f& a, const Vec4f& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

Vec4f Vec4fScale(const Vec4f& v, float s) {
  return {v.x * s, v.y * s, v.z * s, v.w * s};
}

float Vec4fDot3(const Vec4f& a, const Vec4f& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec4f Vec4fCross(const Vec4f& a, const Vec4f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float Vec4fLength3(const Vec4f& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void Vec4fNormalize3(Vec4f& v) {
  const float length = Vec4fLength3(v);
  if (length == 0.0f) return;
  v.x /= length;
  v.y /= length;
  v.z /= length;
}
