#pragma once

// Small 3-D math on 4x4 single-precision matrices and 4-component vectors,
// in OpenGL's conventions: matrices are column-major (row r, column c at
// index 4c + r; indices 12, 13, 14 hold the translation) and rotations
// post-multiply as glRotatef does. Angles are degrees where a name says
// "angle in degrees", radians otherwise.

struct Vec4f {
  float x, y, z, w;
};

struct Vec3f {
  float x, y, z;
};

struct Matrix4f {
  float m[16];
  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
};

void Matrix4fIdentity(Matrix4f& m);
void Matrix4fTranspose(Matrix4f& m);
// Column i (row false) or row i (row true) = (x, y, z, w).
void Matrix4fSetVector(Matrix4f& m, const Vec4f& v, int i, bool row);
Vec4f Matrix4fToEuler(const Matrix4f& m);
Vec4f Matrix4fTranslation(const Matrix4f& m);
void Matrix4fGetPosition(const Matrix4f& m, Vec4f& out);
Vec4f EulerFromDirection(Vec4f forward, Vec4f up);
void Matrix4fLookAt(Matrix4f& out, Vec4f forward, Vec4f up);
// Overwrites m with Ry(y) Rx(x) Rz(z), angles in radians.
void Matrix4fFromEuler(Matrix4f& m, float x, float y, float z);

// m = m R about a coordinate axis (angle in degrees).
void Matrix4fRotateX(Matrix4f& m, float angle);
void Matrix4fRotateY(Matrix4f& m, float angle);
void Matrix4fRotateZ(Matrix4f& m, float angle);
// m = m R(angle in degrees, axis (x, y, z)), as glRotatef. The axis must not
// be of length 0.
void Matrix4fRotate(Matrix4f& m, float x, float y, float z, float angle);
void Matrix4fRotateV(Matrix4f& m, const float* axis, float angle);
// The inverse of a rigid-body matrix (rotation and translation).
void Matrix4fInvertRigid(Matrix4f& m);
// The tangent-space basis of a textured triangle.
void Matrix4fTangentSpace(Matrix4f& out, const Vec4f& p0, const Vec4f& p1, const Vec4f& p2,
                          const Vec4f& t0, const Vec4f& t1, const Vec4f& t2);

float SignedAcos(float a, float b);
// (x, y, z, angle in radians) to Euler angles.
Vec4f AxisAngleToEuler(const Vec4f& v);

// v = M v with all four components.
void Matrix4fTransform(Vec4f& v, const Matrix4f& m);
void Vec4fSet(Vec4f& v, float x, float y, float z, float w);
Vec4f Vec4fSub(const Vec4f& a, const Vec4f& b);
Vec4f Vec4fScale(const Vec4f& v, float s);
float Vec4fDot3(const Vec4f& a, const Vec4f& b);
Vec4f Vec4fCross(const Vec4f& a, const Vec4f& b);
float Vec4fLength3(const Vec4f& v);
// Divides x, y, z by the length unless it is 0; w unchanged.
void Vec4fNormalize3(Vec4f& v);
