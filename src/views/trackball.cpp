/*
 * A virtual trackball that turns mouse drags into rotations. TrackballStart records the sphere
 * inscribed in the view rectangle and lifts the press point onto it. TrackballRoll lifts each
 * later point onto the sphere and returns the angle between the two points and the axis
 * perpendicular to both. TrackballAddRotation combines two angle-axis rotations through unit
 * quaternions. The drag state is one static object, so a drag must begin with TrackballStart.
 */
#include "views/trackball.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 0.017453292f;

struct TrackballState {
  int centreX = 0;
  int centreY = 0;
  float radius = 0.0f;
  float start[3] = {0, 0, 0};
  float current[3] = {0, 0, 0};
};

TrackballState& State() {
  static TrackballState state;
  return state;
}

// The height of (dx, dy) on the sphere, 0 outside it.
float SphereZ(float dx, float dy, float radius) {
  const float d2 = dx * dx + dy * dy;
  return d2 > radius * radius ? 0.0f : std::sqrt(radius * radius - d2);
}

struct Quaternion {
  float x, y, z, w;
};

Quaternion FromRotation(const float r[4]) {
  float ax = r[1], ay = r[2], az = r[3];
  const float length = std::sqrt(ax * ax + ay * ay + az * az);
  // The negated test also catches a NaN length. A zero-length axis falls back to the x axis.
  if (!(length >= 1e-7f)) {
    ax = 1, ay = 0, az = 0;
  } else {
    ax /= length, ay /= length, az /= length;
  }
  const float half = r[0] * kDegToRad * 0.5f;
  const float s = std::sin(half);
  return {ax * s, ay * s, az * s, std::cos(half)};
}

}  // namespace

void TrackballStart(int x, int y, int originX, int originY, int width, int height) {
  TrackballState& t = State();
  // For example, a 400 x 300 rectangle at (0, 0) gives radius 150 and centre (200, 150).
  t.radius = static_cast<float>(std::min(width, height) * 0.5);
  t.centreX = static_cast<int>(originX + width * 0.5);
  t.centreY = static_cast<int>(originY + height * 0.5);
  const auto dx = static_cast<float>(x - t.centreX), dy = static_cast<float>(y - t.centreY);
  t.start[0] = dx;
  t.start[1] = dy;
  t.start[2] = SphereZ(dx, dy, t.radius);
}

void TrackballRoll(int x, int y, float rot[4]) {
  TrackballState& t = State();
  const auto dx = static_cast<float>(x - t.centreX), dy = static_cast<float>(y - t.centreY);
  // A move of less than 0.001 from the start leaves rot unchanged.
  if (std::fabs(dx - t.start[0]) < 0.001f && std::fabs(dy - t.start[1]) < 0.001f) return;
  const float c[3] = {dx, dy, SphereZ(dx, dy, t.radius)};
  std::copy(c, c + 3, t.current);
  const float* s = t.start;
  const float axis[3] = {s[1] * c[2] - s[2] * c[1], s[2] * c[0] - s[0] * c[2],
                         s[0] * c[1] - s[1] * c[0]};
  const float axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  const float lengths = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) *
                        std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  // Start and end on one line through the centre give no axis to turn about.
  if (!(axisLength > 0.0f) || !(lengths > 0.0f)) return;
  const float dot = s[0] * c[0] + s[1] * c[1] + s[2] * c[2];
  // atan2 of the cross product's length over the dot product gives the angle between the two
  // points. For example, a start at (0, 0, 100) and a current point at (100, 0, 0) give 90° about
  // (0, 1, 0).
  rot[0] = std::atan2(axisLength / lengths, dot / lengths) * kRadToDeg;
  rot[1] = axis[0] / axisLength;
  rot[2] = axis[1] / axisLength;
  rot[3] = axis[2] / axisLength;
}

void TrackballAddRotation(const float d[4], float a[4]) {
  const Quaternion q1 = FromRotation(d), q2 = FromRotation(a);
  // This is the quaternion product q1·q2, so d is applied after a.
  Quaternion q = {q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y,
                  q1.w * q2.y + q1.y * q2.w + q1.z * q2.x - q1.x * q2.z,
                  q1.w * q2.z + q1.z * q2.w + q1.x * q2.y - q1.y * q2.x,
                  q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z};
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (n > 0.0f) q = {q.x / n, q.y / n, q.z / n, q.w / n};
  // A w within 1e-7 of 1 means no turn, and the rotation is reset to (0, 1, 0, 0).
  if (!(std::fabs(q.w - 1.0f) >= 1e-7f)) {
    a[0] = 0, a[1] = 1, a[2] = 0, a[3] = 0;
    return;
  }
  // The clamp keeps acos in its domain when rounding pushes w slightly past ±1.
  const float half = std::acos(std::clamp(q.w, -1.0f, 1.0f));
  const float s = std::sin(half);
  a[0] = 2.0f * half * kRadToDeg;
  if (s == 0.0f) {
    a[1] = 1, a[2] = 0, a[3] = 0;
    return;
  }
  a[1] = q.x / s;
  a[2] = q.y / s;
  a[3] = q.z / s;
}
