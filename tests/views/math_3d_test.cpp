/*
 * Checks the 3D matrix and vector helpers against OpenGL's fixed-function formulas. Matrices are
 * 16 floats in column-major order, element 4 * col + row, and each operation post-multiplies the
 * matrix it changes, so results are compared with Matrix4fMultiply(Sample(), R), R built in double
 * precision by GlRotation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "views/gl_matrices.h"
#include "views/math_3d.h"

namespace {

// The matrix glRotatef multiplies by, from the axis-angle formula in double
// precision.
Matrix4f GlRotation(double angle, double x, double y, double z) {
  // Callers pass a nonzero axis, since l is a divisor.
  const double l = std::sqrt(x * x + y * y + z * z);
  x /= l, y /= l, z /= l;
  const double r = angle * std::numbers::pi / 180.0, c = std::cos(r), s = std::sin(r), t = 1 - c;
  const double rows[3][3] = {{x * x * t + c, x * y * t - z * s, x * z * t + y * s},
                             {y * x * t + z * s, y * y * t + c, y * z * t - x * s},
                             {x * z * t - y * s, y * z * t + x * s, z * z * t + c}};
  Matrix4f m;
  Matrix4fIdentity(m);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m[4 * col + row] = static_cast<float>(rows[row][col]);
  return m;
}

void ExpectNear(const Matrix4f& a, const Matrix4f& b, float tolerance = 2e-6f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

Matrix4f Sample() {
  // A rigid matrix with a translation, to see post-multiplication at work.
  Matrix4f m = GlRotation(30, 1, 2, 3);
  // Elements 12 to 14 are the translation column.
  m[12] = 4, m[13] = -5, m[14] = 6;
  return m;
}

TEST(Math3D, RotationsAboutTheAxesAreThoseOfGlRotate) {
  Matrix4f m;
  Matrix4fIdentity(m);
  Matrix4fRotateX(m, 90);
  // Hand values: y goes to z, z to -y.
  const Matrix4f expected = {{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}};
  ExpectNear(m, expected);

  struct Case {
    void (*rotate)(Matrix4f&, float);
    float x, y, z;
  };
  for (const Case& c : {Case{Matrix4fRotateX, 1, 0, 0}, Case{Matrix4fRotateY, 0, 1, 0},
                        Case{Matrix4fRotateZ, 0, 0, 1}}) {
    Matrix4f rotated = Sample();
    c.rotate(rotated, 37.5f);
    ExpectNear(rotated, Matrix4fMultiply(Sample(), GlRotation(37.5, c.x, c.y, c.z)));
  }
}

TEST(Math3D, RotateAboutAnyAxisEqualsGlRotate) {
  const float axes[][3] = {{0, 1, 0},  {0, 0, 1},  {1, 0, 0},   {-1, 0, 0},  {0, -1, 0},
                           {0, 0, -1}, {1, 1, 1},  {-1, 2, -3}, {3, -2, 1},  {0.2f, -5, 0},
                           {0, 3, 4},  {-4, 0, 3}, {-1, -1, -1}};
  for (const auto& axis : axes)
    for (const float angle : {-120.0f, 0.0f, 45.0f, 90.0f, 200.0f}) {
      SCOPED_TRACE(testing::Message() << axis[0] << "," << axis[1] << "," << axis[2] << " "
                                      << angle);
      Matrix4f m = Sample();
      Matrix4fRotate(m, axis[0], axis[1], axis[2], angle);
      // The looser tolerance covers arbitrary axes and angles up to 200 degrees.
      ExpectNear(m, Matrix4fMultiply(Sample(), GlRotation(angle, axis[0], axis[1], axis[2])), 1e-5f);
      Matrix4f v = Sample();
      Matrix4fRotateV(v, axis, angle);
      // Tolerance 0: the array form must match the three-float form exactly.
      ExpectNear(v, m, 0);
    }
}

TEST(Math3D, RotationHeldAsAngleAndAxisSkipsAZeroAxis) {
  Matrix4f m = Sample();
  const float none[4] = {30, 0, 0, 0};
  // A zero axis leaves the matrix untouched, as does a NaN angle below.
  Matrix4fRotateAngleAxis(m, none);
  ExpectNear(m, Sample(), 0);
  const float nan[4] = {NAN, 1, 0, 0};
  Matrix4fRotateAngleAxis(m, nan);
  ExpectNear(m, Sample(), 0);
  // The axis (0, 0, 2) is normalised, so it turns as about z.
  const float turn[4] = {90, 0, 0, 2};
  Matrix4fRotateAngleAxis(m, turn);
  ExpectNear(m, Matrix4fMultiply(Sample(), GlRotation(90, 0, 0, 1)));
}

TEST(Math3D, InvertRigidGivesTheEyePosition) {
  // M = translate(1, 2, 3) rotateZ(90); the eye (origin of eye space) in the
  // coordinates M maps from is R^T (-t) = (-2, 1, -3).
  Matrix4f m;
  Matrix4fIdentity(m);
  Matrix4fTranslate(m, 1, 2, 3);
  Matrix4fRotateZ(m, 90);
  Matrix4f inverse = m;
  Matrix4fInvertRigid(inverse);
  Vec4f eye = {0, 0, 0, 1};
  Matrix4fTransform(eye, inverse);
  EXPECT_NEAR(eye.x, -2, 1e-6);
  EXPECT_NEAR(eye.y, 1, 1e-6);
  EXPECT_NEAR(eye.z, -3, 1e-6);
  EXPECT_EQ(eye.w, 1);
  Matrix4f identity;
  Matrix4fIdentity(identity);
  // Both products give the identity, so the inverse holds on either side.
  ExpectNear(Matrix4fMultiply(m, inverse), identity);
  ExpectNear(Matrix4fMultiply(inverse, m), identity);
}

TEST(Math3D, ProjectionsAndProjectionOfAPoint) {
  // glFrustum(-1, 1, -1, 1, 1, 3) by hand.
  const Matrix4f f = Matrix4fFrustum(-1, 1, -1, 1, 1, 3);
  // Column 2 holds -(f + n) / (f - n) = -2 and the -1 that feeds w; column 3 holds -2fn / (f - n)
  // = -3.
  const Matrix4f expected = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0}};
  ExpectNear(f, expected);
  // glOrtho(0, 200, 0, 100, -40, 40).
  const Matrix4f o = Matrix4fOrtho(0, 200, 0, 100, -40, 40);
  // 2 / 200 = 0.01, 2 / 100 = 0.02, -2 / 80 = -0.025; the translation is -(r + l) / (r - l) = -1,
  // -1 and 0.
  const Matrix4f ortho = {{0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, -0.025f, 0, -1, -1, 0, 1}};
  ExpectNear(o, ortho);

  Matrix4f identity;
  Matrix4fIdentity(identity);
  const int viewport[4] = {0, 0, 200, 100};
  double win[3];
  // The near plane's top right corner lands on the viewport's.
  ASSERT_TRUE(Matrix4fProject({1, 1, -1, 1}, identity, f, viewport, win));
  EXPECT_NEAR(win[0], 200, 1e-4);
  EXPECT_NEAR(win[1], 100, 1e-4);
  // The near plane maps to depth 0 and the far plane (z = -3) to depth 1.
  EXPECT_NEAR(win[2], 0, 1e-6);
  ASSERT_TRUE(Matrix4fProject({0, 0, -3, 1}, identity, f, viewport, win));
  EXPECT_NEAR(win[0], 100, 1e-4);
  EXPECT_NEAR(win[2], 1, 1e-6);
  // A point at the eye gets clip w = -z = 0, so it cannot be projected.
  EXPECT_FALSE(Matrix4fProject({0, 0, 0, 1}, identity, f, viewport, win));

  Matrix4f t;
  Matrix4fIdentity(t);
  Matrix4fTranslate(t, 1, 2, 3);
  // Translations add up: (1, 2, 3) then (-1, 0, 1) gives (0, 2, 4).
  Matrix4fTranslate(t, -1, 0, 1);
  EXPECT_EQ(t[12], 0);
  EXPECT_EQ(t[13], 2);
  EXPECT_EQ(t[14], 4);
}

TEST(Math3D, VectorsAndMatrixElements) {
  Vec4f zero = {0, 0, 0, 7};
  // A zero vector is left as is rather than divided by its zero length; w is never changed.
  Vec4fNormalize3(zero);
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.w, 7);
  Vec4f v;
  Vec4fSet(v, 3, 0, 4, 2);
  EXPECT_EQ(Vec4fLength3(v), 5);
  Vec4fNormalize3(v);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  EXPECT_EQ(v.w, 2);
  const Vec4f c = Vec4fCross({1, 0, 0, 5}, {0, 1, 0, 5});
  EXPECT_EQ(c.z, 1);
  // The cross product's w is 0 whatever the inputs hold.
  EXPECT_EQ(c.w, 0);
  EXPECT_EQ(Vec4fDot3({1, 2, 3, 9}, {4, 5, 6, 9}), 32);
  // d.w = 4 - 2 * 1: Sub and Scale act on all four components.
  const Vec4f d = Vec4fSub({1, 2, 3, 4}, Vec4fScale({1, 1, 1, 1}, 2));
  EXPECT_EQ(d.x, -1);
  EXPECT_EQ(d.w, 2);

  Matrix4f m;
  Matrix4fIdentity(m);
  // Without the flag, column 3 is written (elements 12 to 15); with it, row 1 is written (elements
  // 1, 5, 9, 13).
  Matrix4fSetVector(m, {1, 2, 3, 4}, 3, false);
  EXPECT_EQ(m[12], 1);
  EXPECT_EQ(m[15], 4);
  Matrix4fSetVector(m, {5, 6, 7, 8}, 1, true);
  EXPECT_EQ(m[1], 5);
  EXPECT_EQ(m[13], 8);
  Matrix4fTranspose(m);
  EXPECT_EQ(m[4], 5);
  EXPECT_EQ(m[7], 8);
  // Translation gives w 1 while GetPosition gives w 0.
  const Vec4f t = Matrix4fTranslation(Sample());
  EXPECT_EQ(t.x, 4);
  EXPECT_EQ(t.w, 1);
  Vec4f p;
  Matrix4fGetPosition(Sample(), p);
  EXPECT_EQ(p.y, -5);
  EXPECT_EQ(p.w, 0);
}

TEST(Math3D, EulerAnglesLookAtAndTangentSpace) {
  Matrix4f m;
  Matrix4fFromEuler(m, 0.3f, 0.2f, 0.1f);
  const Vec4f e = Matrix4fToEuler(m);
  // Angles survive the round trip through the matrix.
  EXPECT_NEAR(e.x, 0.3f, 1e-6);
  EXPECT_NEAR(e.y, 0.2f, 1e-6);
  EXPECT_NEAR(e.z, 0.1f, 1e-6);

  const Vec4f z = AxisAngleToEuler({0, 0, 1, float(std::numbers::pi / 2)});
  EXPECT_NEAR(z.x, 0, 1e-6);
  EXPECT_NEAR(z.y, 0, 1e-6);
  EXPECT_NEAR(z.z, std::numbers::pi / 2, 1e-3);
  EXPECT_FLOAT_EQ(SignedAcos(-1, 0.5f), -std::acos(0.5f));
  EXPECT_FLOAT_EQ(SignedAcos(1, 0.5f), std::acos(0.5f));

  Matrix4f look;
  // Looking down -z with y up gives the identity; neither vector needs unit length.
  Matrix4fLookAt(look, {0, 0, -2, 0}, {0, 3, 0, 0});
  Matrix4f identity;
  Matrix4fIdentity(identity);
  ExpectNear(look, identity);

  Matrix4f tangent;
  // Edges along x and y, with texture directions along x and y, give the identity frame.
  Matrix4fTangentSpace(tangent, {0, 0, 0, 1}, {2, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 0, 0},
                       {1, 0, 0, 0}, {0, 1, 0, 0});
  ExpectNear(tangent, identity);

  const Vec4f d = EulerFromDirection({0, 0, -1, 0}, {0, 1, 0, 0});
  EXPECT_NEAR(d.x, 0, 1e-6);  // level
  EXPECT_NEAR(d.y, 0, 1e-6);  // looking down -z needs no turn
}

}  // namespace
