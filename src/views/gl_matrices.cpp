/*
 * Computes column-major 4x4 matrices on the CPU, with element (row r, column c) at index 4*c + r.
 * It covers products, translation, perspective and orthographic projections, angle-axis rotation,
 * and the projection of a point to window coordinates, each with the formulas OpenGL uses.
 */
#include "views/gl_matrices.h"

#include <cmath>

// Returns a times b: each output element is row r of a dotted with column c of b, so b is the one
// applied to a vector first.
Matrix4f Matrix4fMultiply(const Matrix4f& a, const Matrix4f& b) {
  Matrix4f out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
      out[4 * c + r] = sum;
    }
  return out;
}

void Matrix4fTranslate(Matrix4f& m, float x, float y, float z) {
  // Multiplies m on the right by a translation: only column 3 changes, gaining m's first three
  // columns weighted by x, y and z.
  for (int r = 0; r < 4; ++r) m[12 + r] += m[r] * x + m[4 + r] * y + m[8 + r] * z;
}

Matrix4f Matrix4fFrustum(double l, double r, double b, double t, double n, double f) {
  Matrix4f m{};
  m[0] = static_cast<float>(2.0 * n / (r - l));
  m[5] = static_cast<float>(2.0 * n / (t - b));
  m[8] = static_cast<float>((r + l) / (r - l));
  m[9] = static_cast<float>((t + b) / (t - b));
  m[10] = static_cast<float>(-(f + n) / (f - n));
  m[11] = -1.0f;
  m[14] = static_cast<float>(-2.0 * f * n / (f - n));
  return m;
}

Matrix4f Matrix4fOrtho(double l, double r, double b, double t, double n, double f) {
  Matrix4f m{};
  m[0] = static_cast<float>(2.0 / (r - l));
  m[5] = static_cast<float>(2.0 / (t - b));
  m[10] = static_cast<float>(-2.0 / (f - n));
  m[12] = static_cast<float>(-(r + l) / (r - l));
  m[13] = static_cast<float>(-(t + b) / (t - b));
  m[14] = static_cast<float>(-(f + n) / (f - n));
  m[15] = 1.0f;
  return m;
}

bool Matrix4fProject(const Vec4f& point, const Matrix4f& modelView, const Matrix4f& projection,
                     const int viewport[4], double out[3]) {
  Vec4f v = point;
  Matrix4fTransform(v, modelView);
  Matrix4fTransform(v, projection);
  if (v.w == 0.0f) return false;
  // Dividing by w gives coordinates in -1 .. 1; the next lines map them into the viewport, so x =
  // 0 lands at viewport[0] + viewport[2] / 2 and depth -1 .. 1 becomes 0 .. 1.
  const double x = double(v.x) / v.w, y = double(v.y) / v.w, z = double(v.z) / v.w;
  out[0] = viewport[0] + (x * 0.5 + 0.5) * viewport[2];
  out[1] = viewport[1] + (y * 0.5 + 0.5) * viewport[3];
  out[2] = z * 0.5 + 0.5;
  return true;
}

void Matrix4fRotateAngleAxis(Matrix4f& m, const float r[4]) {
  const float length = std::sqrt(r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
  if (!(length > 0.0f) || !std::isfinite(length) || !std::isfinite(r[0])) return;
  Matrix4fRotate(m, r[1], r[2], r[3], r[0]);
}
