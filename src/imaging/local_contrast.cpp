// The local-contrast filter of integer pictures.

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/result_codes.h"
#include "imaging/box_filter.h"
#include "imaging/integer_plane.h"
#include "imaging/local_contrast_core.h"
#include "imaging/plane_filters.h"

using namespace kv::detail;

namespace {

// Interpolation in integers, rounding down; the column steps are held
// between their two grid values (rounding down a falling run would
// otherwise step below its end, and below 0).
template <class T>
struct IntegerExtremes {
  // The minimum search starts from the largest value of T and the maximum search from 0, so the
  // first sample scanned either replaces the start or equals it.
  static T Init(bool forMin) { return forMin ? std::numeric_limits<T>::max() : T{0}; }
  // k counts quarters from a towards b; the shifts approximate d x k / 4, each rounding towards
  // minus infinity, and the clamp keeps the result between a and b: a = 1, b = 0, k = 3 gives step
  // -1 + -1 = -2, and the clamp lifts -1 to 0.
  static T Column(T a, T b, int k) {
    const int32_t d = int32_t{b} - int32_t{a};
    const int32_t step = k == 1 ? d >> 2 : (k == 2 ? d >> 1 : (d >> 1) + (d >> 2));
    return static_cast<T>(std::clamp<int32_t>(a + step, std::min(a, b), std::max(a, b)));
  }
  // An unsigned weighted mean that rounds down and never leaves the range of a and b, so it needs
  // no clamp: a = 10, b = 3, k = 1 gives (30 + 3) / 4 = 8.
  static T Row(T a, T b, int k) {
    return static_cast<T>((uint32_t{a} * (4 - k) + uint32_t{b} * k) / 4);
  }
};

template <class T>
int IntegerContrast(PlaneView<const T> src, PlaneView<T> dst, uint64_t size, bool smooth,
                    int64_t gainFixed, uint32_t max) {
  using Smooth = int(PlaneView<const T>, PlaneView<T>, uint64_t);
  // A null smoother makes LocalContrast take the extremes from src itself.
  Smooth* smoother = smooth ? static_cast<Smooth*>(&MeanFilterPlane) : nullptr;
  return LocalContrast<T, IntegerExtremes<T>>(
      src, dst, size, smoother, [gainFixed, max](T v, T lo, T hi) {
        const int64_t mid = (int64_t{lo} + hi) >> 1;
        // gainFixed holds the gain in 1/1024 steps: v = 200, lo = 100, hi = 180 and gain 2 (2048)
        // give 140 + 120 = 260, which is then clamped to max.
        const int64_t out = (((int64_t{v} - mid) * gainFixed) >> 10) + mid;
        return static_cast<T>(std::clamp<int64_t>(out, 0, max));
      });
}

template <class T>
int LocalContrastPicture(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size, bool smooth,
                         double gain) {
  if (size < 2) return KV_ERR_NOT_SUPPORTED;
  if (!HoldsSamples<T>(dst) || !HoldsSamples<T>(src) || dst->uiComp != 1 || src->uiComp != 1 ||
      dst->uiWidth != src->uiWidth || dst->uiHeight != src->uiHeight)
    return KV_ERR_INVALID_DATA;
  // A NaN gain would make the clamp and its conversion to an integer undefined.
  if (std::isnan(gain)) return KV_ERR_ARGUMENT;
  const uint32_t max = sizeof(T) == 1 ? 255u : KV_GetMaxValue(dst->uiBpc);
  // Clamping the gain to ±2^30 keeps gain x 1024 within int64 before the cast, which drops
  // fractions finer than 1/1024.
  return LocalContrastPlane(IntegerComponent<const T>(*src, 0), IntegerComponent<T>(*dst, 0),
                            static_cast<uint64_t>(size), smooth,
                            static_cast<int64_t>(std::clamp(gain, -0x1p30, 0x1p30) * 1024), max);
}

}  // namespace

namespace kv::detail {

int LocalContrastPlane(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, uint64_t size,
                       bool smooth, int64_t gainFixed, uint32_t max) {
  return IntegerContrast(src, dst, size, smooth, gainFixed, max);
}
int LocalContrastPlane(PlaneView<const uint16_t> src, PlaneView<uint16_t> dst, uint64_t size,
                       bool smooth, int64_t gainFixed, uint32_t max) {
  return IntegerContrast(src, dst, size, smooth, gainFixed, max);
}

}  // namespace kv::detail

int KV_LocalContrast8(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size, bool smooth,
                      double gain) {
  return LocalContrastPicture<uint8_t>(dst, src, size, smooth, gain);
}

int KV_LocalContrast16(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size, bool smooth,
                       double gain) {
  return LocalContrastPicture<uint16_t>(dst, src, size, smooth, gain);
}
