#pragma once

// The matrices that fixed-function OpenGL kept on its stacks, computed on
// the CPU: the renderer hands them to its shader programs and reads them
// back where the classic pipeline would have asked OpenGL for them.

#include "views/math_3d.h"

// Products and the standard projections, with the same matrices as
// glMultMatrixf, glTranslatef, glFrustum and glOrtho.
Matrix4f Matrix4fMultiply(const Matrix4f& a, const Matrix4f& b);
void Matrix4fTranslate(Matrix4f& m, float x, float y, float z);
Matrix4f Matrix4fFrustum(double left, double right, double bottom, double top, double nearZ,
                         double farZ);
Matrix4f Matrix4fOrtho(double left, double right, double bottom, double top, double nearZ,
                       double farZ);

// m = m R for a rotation held as (angle in degrees, axis x, y, z), as
// glRotatef; an axis of length 0 (or a value that is not a number) leaves m
// as it is, the way OpenGL ignores such a rotation.
void Matrix4fRotateAngleAxis(Matrix4f& m, const float rotation[4]);

// gluProject: the window position (x, y from the viewport's lower left,
// depth 0 .. 1) of an object point. false when the point maps to w = 0.
bool Matrix4fProject(const Vec4f& point, const Matrix4f& modelView, const Matrix4f& projection,
                     const int viewport[4], double out[3]);
