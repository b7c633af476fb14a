// The local-contrast filter of float pictures, whole and in tiles.

#include <algorithm>
#include <limits>

#include "base/result_codes.h"
#include "imaging/float_filters.h"
#include "imaging/float_pic_checks.h"
#include "imaging/local_contrast_core.h"
#include "imaging/plane_filters.h"

using namespace kv::detail;

namespace {

struct FloatExtremes {
  static float Init(bool forMin) {
    return forMin ? std::numeric_limits<float>::infinity()
                  : -std::numeric_limits<float>::infinity();
  }
  // Works from half and quarter steps of the difference d = b - a, so any k other than 1 or 2
  // gives three quarters; with a = 0 and b = 8, k = 1, 2 and 3 give 2, 4 and 6.
  static float Column(float a, float b, int k) {
    const float d = b - a;
    if (k == 1) return a + d * 0.25f;
    if (k == 2) return a + d * 0.5f;
    return (a + d * 0.5f) + d * 0.25f;
  }
  // Weights a by 4 - k and b by k, then divides by 4: k = 0 gives a, k = 4 gives b, and a = 0, b =
  // 8, k = 1 gives 2.
  static float Row(float a, float b, int k) {
    return (a * static_cast<float>(4 - k) + b * static_cast<float>(k)) * 0.25f;
  }
};

// Filters component after component and stops at the first failure, so components before it are
// already written to dst; a picture with no components returns KV_OK without touching dst.
int EveryComponent(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint64_t size, bool smooth,
                   double gain) {
  for (uint32_t c = 0; c < src->uiComp; ++c) {
    const int rc =
        LocalContrastPlane(ComponentView(*src, c), ComponentView(*dst, c), size, smooth, gain);
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}

// At least 2, even, at most the smaller of width - 1 and height - 1, and
// never below 2 however small the picture.
int32_t CheckedSize(int32_t size, const SKvFloatPicBuf& pic) {
  int64_t s = std::max<int32_t>(size, 2);
  // Rounds an odd size down, so 7 becomes 6.
  s -= s % 2;
  // The limit is taken in 64 bits, so a zero width or height gives -1 rather than wrapping. The
  // outer max then restores 2, as in a 10 x 5 picture with size 7: 7 becomes 6, the limit is 4,
  // and the result is 4.
  const int64_t limit = std::min<int64_t>(int64_t{pic.uiWidth} - 1, int64_t{pic.uiHeight} - 1);
  return static_cast<int32_t>(std::max<int64_t>(std::min(s, limit), 2));
}

// Bands of an axis of n pixels: ceil(n / 1000) of equal length, the last
// taking the remainder.
struct Bands {
  uint32_t count, length, n;
  // For n = 2500 there are 3 bands of length 833: [0, 833), [833, 1666) and [1666, 2500). For n =
  // 0 the count is 0 and the length guard avoids dividing by zero, so callers loop over no bands.
  explicit Bands(uint32_t n) : count((n + 999) / 1000), length(count ? n / count : 0), n(n) {}
  uint32_t Begin(uint32_t i) const { return i * length; }
  uint32_t End(uint32_t i) const { return i + 1 == count ? n : (i + 1) * length; }
};

// Filters the tile [x0, x1) x [y0, y1) of src with a margin of `margin`
// pixels and copies its own part into dst.
int FilterTile(SKvFloatPicBuf* dst, const SKvFloatPicBuf& src, uint32_t x0, uint32_t x1,
               uint32_t y0, uint32_t y1, uint32_t margin, int32_t size, bool smooth,
               double gain) {
  // The lower bounds are clamped at 0 before subtracting, so an unsigned value never wraps. The
  // upper bounds add the margin in 64 bits and are clipped to the picture.
  const uint32_t ex0 = x0 > margin ? x0 - margin : 0, ey0 = y0 > margin ? y0 - margin : 0;
  const uint32_t ex1 = static_cast<uint32_t>(std::min<uint64_t>(src.uiWidth, uint64_t{x1} + margin));
  const uint32_t ey1 =
      static_cast<uint32_t>(std::min<uint64_t>(src.uiHeight, uint64_t{y1} + margin));
  ScopedFloatPic in, out;
  // A failure of either allocation is reported as KV_ERR_NO_MEMORY, whatever code the allocator
  // returned; in and out free their pictures on scope exit.
  if (KV_FloatPicBufAllocRect(&in, &src, static_cast<int32_t>(ex0), static_cast<int32_t>(ex1),
                              static_cast<int32_t>(ey0), static_cast<int32_t>(ey1)) != KV_OK ||
      KV_FloatPicBufAlloc(&out, in.uiWidth, in.uiHeight, 0, in.uiComp, false) != KV_OK)
    return KV_ERR_NO_MEMORY;
  // The whole extended tile is filtered, so pixels near the tile's own edges see their neighbours
  // from adjacent tiles.
  const int rc = EveryComponent(&out, &in, static_cast<uint64_t>(size), smooth, gain);
  if (rc != KV_OK) return rc;
  // Only the tile's own part goes back; it sits at (x0 - ex0, y0 - ey0) inside out, because out
  // starts at the extended corner.
  return KV_FloatPicBufCopyRectAt(x0, y0, x1 - x0, y1 - y0, dst, x0 - ex0, y0 - ey0, &out);
}

}  // namespace

namespace kv::detail {

int LocalContrastPlane(PlaneView<const float> src, PlaneView<float> dst, uint64_t size,
                       bool smooth, double gain) {
  using Smooth = int(PlaneView<const float>, PlaneView<float>, uint64_t);
  // The cast picks the function-pointer type of the Smooth signature; without smoothing a null
  // smoother is passed.
  Smooth* smoother = smooth ? static_cast<Smooth*>(&MeanFilterPlane) : nullptr;
  return LocalContrast<float, FloatExtremes>(src, dst, size, smoother,
                                             [gain](float v, float lo, float hi) {
                                               // Maps v to mid + (v - mid) x gain around the
                                               // midpoint of lo and hi, with the product taken in
                                               // double. With lo = 2, hi = 6, v = 5 and gain 2, mid
                                               // is 4 and the result is 6; a gain of 1 gives back
                                               // v.
                                               const float mid = (lo + hi) * 0.5f;
                                               const double spread = double{v - mid} * gain;
                                               return mid + static_cast<float>(spread);
                                             });
}

}  // namespace kv::detail

int KV_FloatPicBufLocalContrast(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t size,
                                bool smooth, double gain) {
  if (!IsSound(dst) || !IsSound(src) || !SameShape(*dst, *src)) return KV_ERR_INVALID_DATA;
  // Unlike the Checked and Tiled variants, the size is not clamped here; below 2 it is refused
  // after the picture checks.
  if (size < 2) return KV_ERR_NOT_SUPPORTED;
  return EveryComponent(dst, src, static_cast<uint64_t>(size), smooth, gain);
}

int KV_FloatPicBufLocalContrastChecked(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src,
                                       int32_t* size, bool smooth, double gain) {
  if (!size || !IsSound(dst) || !IsSound(src) || !SameShape(*dst, *src))
    return KV_ERR_INVALID_DATA;
  *size = CheckedSize(*size, *src);
  return EveryComponent(dst, src, static_cast<uint64_t>(*size), smooth, gain);
}

int KV_FloatPicBufLocalContrastTiled(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src,
                                     int32_t* size, bool smooth, double gain) {
  if (!size || !IsSound(dst) || !IsSound(src) || !SameShape(*dst, *src))
    return KV_ERR_INVALID_DATA;
  *size = CheckedSize(*size, *src);
  // copy stays alive for the whole tile loop, because from may point into it; from is null only
  // when ReadableSource fails.
  ScopedFloatPic copy;
  const SKvFloatPicBuf* from = ReadableSource(*src, *dst, copy);
  if (!from) return KV_ERR_NO_MEMORY;
  // Tiles are visited row of bands by row of bands, and each band is about 1000 pixels or fewer
  // along its axis.
  const Bands cols(src->uiWidth), rows(src->uiHeight);
  for (uint32_t j = 0; j < rows.count; ++j)
    for (uint32_t i = 0; i < cols.count; ++i) {
      const int rc = FilterTile(dst, *from, cols.Begin(i), cols.End(i), rows.Begin(j),
                                rows.End(j), static_cast<uint32_t>(*size), *size, smooth, gain);
      if (rc != KV_OK) return rc;
    }
  return KV_OK;
}
