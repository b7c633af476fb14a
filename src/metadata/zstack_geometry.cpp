/*
 * Derives a Z-stack loop's geometry from its stored type, inversion flag, low, high and home
 * positions, step and frame count. Types 2, 3, 6 and 7 count frames from the end that HomeEnd
 * picks. Their home index comes from the stored step with a tolerance, or from home's share of the
 * span when no step is stored. The step, relative Z and first-frame Z all build on that home
 * index.
 */
#include "metadata/zstack_geometry.h"

#include <cmath>

#include "metadata/experiment.h"

namespace {

bool IsHomeBased(int32_t type) { return type == 2 || type == 3 || type == 6 || type == 7; }

// The end of the stack from which a home-based stack counts its home frame.
double HomeEnd(const SKvExpZStackLoop& z) {
  // Types 2 and 3 count from the low end and types 6 and 7 from the high end; inversion swaps the
  // two.
  const bool fromLow = ((z.iType == 2 || z.iType == 3) && !z.bZInverted) ||
                       ((z.iType == 6 || z.iType == 7) && z.bZInverted);
  return fromLow ? z.dZLow : z.dZHigh;
}

// Frames between home and the end, from the span when no step is stored:
// (count - 1) x |home - end| / |high - low|, 0 for an empty span. False
// when that is no number of frames (NaN, infinite, negative or past u32).
bool FramesFromSpan(const SKvExpZStackLoop& z, uint32_t countLessOne, uint32_t* frames) {
  const double span = std::fabs(z.dZHigh - z.dZLow);
  if (span == 0) {
    *frames = 0;
    return true;
  }
  // Example: count 11, low 0, high 20 and home 5 counted from low give trunc(10 x 5 / 20) = 2.
  const double n = std::trunc(double(countLessOne) * std::fabs(z.dZHome - HomeEnd(z)) / span);
  if (!(n >= 0 && n <= double(UINT32_MAX))) return false;
  *frames = static_cast<uint32_t>(n);
  return true;
}

uint32_t HomeIndex(const SKvExpZStackLoop& z) {
  uint32_t h = 0;
  KV_ExpZStackGetHomeIndex(&z, &h, KV_ZSTACK_HOME_TOLERANCE);
  return h;
}

}  // namespace

int KV_ExpZStackGetHomeIndex(const SKvExpZStackLoop* stack, uint32_t* out, double tolerance) {
  if (!stack || !out) return -4;
  const SKvExpZStackLoop& z = *stack;
  const uint32_t middle = (z.uiCount - 1u) / 2u;
  *out = middle;
  if (!IsHomeBased(z.iType)) return 0;
  const double s = z.dZStep;
  uint32_t h = 0;
  if (s > 0) {
    // The tolerance lets home sit up to tolerance x step past a frame and still count as that
    // frame. With step 2 from end 0 and tolerance 0.05, home 4.05 gives ceil((4.05 - 0.1) / 2) =
    // 2, and home 5 gives 3.
    const double d = std::fabs(HomeEnd(z) - z.dZHome) - tolerance * s;
    const double steps = std::ceil(d / s);
    // The index must be a number of frames before it becomes an integer.
    if (!(std::fabs(steps) < 2147483648.0)) return 0;
    h = static_cast<uint32_t>(std::abs(static_cast<int32_t>(steps)));
  } else if (!FramesFromSpan(z, z.uiCount - 1u, &h)) {
    return 0;
  }
  *out = h >= z.uiCount ? middle : h;
  return 0;
}

int KV_ExpGetZStep(const SKvExperiment* level, double* out) {
  if (!level || !out || level->eType != KV_EXP_ZSTACK) return -4;
  const SKvExpZStackLoop& z = level->uLoopPars.sZStackLoop;
  const uint32_t c = z.uiCount;
  if (z.dZStep > 0) {
    *out = z.dZStep;
    return 0;
  }
  double step;
  if (IsHomeBased(z.iType)) {
    uint32_t n = 0;
    if (!FramesFromSpan(z, (c < 2 ? 2 : c) - 1, &n)) return -9;
    // Example: count 11, low 0, high 20 and home 5 from low give 2 frames and so a step of 2.5.
    step = n == 0 ? 0.0 : std::fabs(z.dZHome - HomeEnd(z)) / n;
  } else {
    const double span = std::fabs(z.dZHigh - z.dZLow);
    if (span > 0.0001 && c <= 1) return -9;
    // Example: low 0, high 10 and count 11 give a step of 1; a span under 0.0001 with one frame
    // gives that span itself.
    step = span / ((c < 2 ? 2 : c) - 1);
  }
  if (!std::isfinite(step)) return -9;
  *out = step;
  return 0;
}

double KV_ExpZStackGetRelativeZ(const SKvExpZStackLoop* stack, uint32_t frame) {
  if (!stack) return 0.0;
  const double s = stack->dZStep;
  if (stack->bAbsolute && !IsHomeBased(stack->iType)) return frame * s;
  // Signed 64-bit arithmetic keeps frames before home negative: frame 1, home 3 and step 2 give
  // -4.
  return double(int64_t{frame} - int64_t{HomeIndex(*stack)}) * s;
}

double KV_ExpZStackGetFirstZ(const SKvExpZStackLoop* stack, double currentZ) {
  if (!stack) return currentZ;
  const SKvExpZStackLoop& z = *stack;
  const double s = z.dZStep;
  const uint32_t c = z.uiCount;
  if (!(s >= 0) || c == 0) return currentZ;
  const bool inv = z.bZInverted;
  // half is step x floor(count / 2): step 1, count 5, type 2 and home 10 give a first Z of 8.
  const double half = s * double(c >> 1);
  const double last = s * double(c - 1);
  double first;
  switch (z.iType) {
    case 1:
      first = inv ? z.dZHigh : z.dZLow;
      break;
    case 2:
      first = inv ? z.dZHome + half : z.dZHome - half;
      break;
    case 3:
      first = inv ? z.dZHome + HomeIndex(z) * s : z.dZHome - HomeIndex(z) * s;
      break;
    case 4:
      first = inv ? z.dZLow : z.dZHigh;
      break;
    case 5:
      first = inv ? z.dZHigh - last : z.dZLow + last;
      break;
    case 6:
      first = inv ? z.dZHome - half : z.dZHome + half;
      break;
    case 7:
      first = inv ? z.dZHome - HomeIndex(z) * s : z.dZHome + HomeIndex(z) * s;
      break;
    default:
      first = inv ? z.dZLow + last : z.dZHigh - last;
      break;
  }
  return z.bAbsolute ? first : first + currentZ;
}
