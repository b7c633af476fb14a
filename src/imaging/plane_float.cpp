// Sums, scaling and conversions between one-component integer planes and
// float data, and the padded float arrays.

#include "imaging/plane_float.h"

#include <cmath>
#include <cstring>

#include "base/result_codes.h"
#include "imaging/float_pic_checks.h"
#include "imaging/integer_plane.h"

using namespace kv::detail;

namespace {

// A float picture counts as a plane only when it passes IsSound and has exactly one component;
// ToFloat and FromFloat refuse anything else.
bool IsFloatPlane(const SKvFloatPicBuf* p) {
  return IsSound(p) && p->uiComp == 1;
}

// Calls fn(x, y) for every pixel of a width x height plane.
template <class Fn>
void EachPixel(uint32_t width, uint32_t height, Fn&& fn) {
  // Rows outer and x inner, so callers indexing y x width + x walk their flat arrays in memory
  // order.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) fn(x, y);
}

// Adds each sample of a one-component plane of T to sums[y x width + x]. sums must hold width x
// height floats and is not cleared first, so repeated calls add several planes together. A null
// sums, or a picture that is not a plane of T, gives KV_ERR_INVALID_DATA with nothing added.
template <class T>
int Accumulate(float* sums, const SKvPicBuf* plane) {
  if (!sums || !IsPlane<T>(plane)) return KV_ERR_INVALID_DATA;
  const PlaneView<const T> p = IntegerComponent<const T>(*plane, 0);
  EachPixel(p.width, p.height,
            [&](uint32_t x, uint32_t y) { sums[size_t{y} * p.width + x] += p.At(x, y); });
  return KV_OK;
}

// Plane samples into a float picture of the same size: dst = convert(sample).
template <class T, class Convert>
int ToFloat(SKvFloatPicBuf* dst, const SKvPicBuf* src, Convert convert) {
  // Width and height must match exactly; no resampling is done.
  if (!IsFloatPlane(dst) || !IsPlane<T>(src) || dst->uiWidth != src->uiWidth ||
      dst->uiHeight != src->uiHeight)
    return KV_ERR_INVALID_DATA;
  const PlaneView<const T> from = IntegerComponent<const T>(*src, 0);
  const PlaneView<float> to = ComponentView(*dst, 0);
  EachPixel(from.width, from.height,
            [&](uint32_t x, uint32_t y) { to.At(x, y) = convert(from.At(x, y)); });
  return KV_OK;
}

// A float picture into a plane of the same size: dst = convert(value).
template <class T, class Convert>
int FromFloat(SKvPicBuf* dst, const SKvFloatPicBuf* src, Convert convert) {
  if (!IsFloatPlane(src) || !IsPlane<T>(dst) || dst->uiWidth != src->uiWidth ||
      dst->uiHeight != src->uiHeight)
    return KV_ERR_INVALID_DATA;
  const PlaneView<const float> from = ComponentView(*src, 0);
  const PlaneView<T> to = IntegerComponent<T>(*dst, 0);
  EachPixel(to.width, to.height,
            [&](uint32_t x, uint32_t y) { to.At(x, y) = convert(from.At(x, y)); });
  return KV_OK;
}

// v limited to 0 .. max (both exclusive of the truncation): max from
// v >= max, the integer part inside, 0 below and for not a number.
template <class T, class V>
T Truncated(V v, V max) {
  // Used with +0.5 rounding for 8 bits. 254.7 becomes 255.2, which is at least 255, so the result
  // is 255. 3.4 becomes 3.9, truncated to 3. -0.6 becomes -0.1, giving 0. NaN fails both
  // comparisons and also gives 0.
  if (v >= max) return static_cast<T>(max);
  return v > 0 ? static_cast<T>(v) : T(0);
}

// The padded array holds a width x height plane with margins mx, my, and
// its size in bytes can be counted.
bool PaddedHolds(uint32_t paddedWidth, uint32_t paddedHeight, uint32_t mx, uint32_t my,
                 uint32_t width, uint32_t height) {
  size_t bytes;
  // Only the final multiplication by sizeof(float) is checked for overflow; it sizes the memset.
  // The width and height tests are done in 64 bits so that size + 2 x margin cannot wrap.
  return !__builtin_mul_overflow(size_t{paddedWidth} * paddedHeight, sizeof(float), &bytes) &&
         uint64_t{paddedWidth} >= uint64_t{width} + 2 * uint64_t{mx} &&
         uint64_t{paddedHeight} >= uint64_t{height} + 2 * uint64_t{my};
}

}  // namespace

int KV_AccumulatePicBuf8(float* sums, const SKvPicBuf* plane) {
  return Accumulate<uint8_t>(sums, plane);
}

int KV_AccumulatePicBuf16(float* sums, const SKvPicBuf* plane) {
  return Accumulate<uint16_t>(sums, plane);
}

int KV_AccumulatePicBuf(float* sums, const SKvPicBuf* plane) {
  if (!plane) return KV_ERR_INVALID_DATA;
  // The sample type follows from the depth through BySampleType. Accumulate then checks that the
  // picture really is a plane of that type.
  return BySampleType(plane->uiBpc,
                      [&](auto sample) { return Accumulate<decltype(sample)>(sums, plane); });
}

int KV_DivideFloats(float* array, uint32_t width, uint32_t height, float divisor) {
  // Zero and NaN divisors are refused before anything is changed. The element count is formed in
  // 64 bits so that width x height cannot wrap.
  if (!array || divisor == 0.0f || std::isnan(divisor)) return KV_ERR_ARGUMENT;
  const uint64_t n = uint64_t{width} * height;
  for (uint64_t i = 0; i < n; ++i) array[i] /= divisor;
  return KV_OK;
}

int KV_PicBufToFloat8(SKvFloatPicBuf* dst, const SKvPicBuf* src) {
  return ToFloat<uint8_t>(dst, src, [](uint8_t v) { return static_cast<float>(v); });
}

int KV_PicBufToFloat16(SKvFloatPicBuf* dst, const SKvPicBuf* src) {
  if (!src) return KV_ERR_INVALID_DATA;
  // 2^bits x 1/256 is a power of two: the division is exact.
  const float scale = std::ldexp(1.0f, int{src->uiBpc} - 8);
  return ToFloat<uint16_t>(dst, src, [scale](uint16_t v) { return v / scale; });
}

int KV_FloatToPicBuf8(SKvPicBuf* dst, const SKvFloatPicBuf* src) {
  // Adding 0.5 before truncation rounds to nearest: 127.5 gives 128, and anything from 254.5 up
  // gives 255.
  return FromFloat<uint8_t>(dst, src, [](float v) { return Truncated<uint8_t>(v + 0.5f, 255.0f); });
}

int KV_FloatToPicBuf16(SKvPicBuf* dst, const SKvFloatPicBuf* src) {
  if (!dst) return KV_ERR_INVALID_DATA;
  // Inverse of KV_PicBufToFloat16. For 12 bits, 255.9375 x 16 + 0.5 = 4095.5 truncates to 4095;
  // results are capped at the value KV_GetMaxValue gives for the depth.
  const double scale = std::ldexp(1.0, int{dst->uiBpc} - 8);
  const double max = KV_GetMaxValue(dst->uiBpc);
  return FromFloat<uint16_t>(
      dst, src, [=](float v) { return Truncated<uint16_t>(double{v} * scale + 0.5, max); });
}

int KV_PadPicBufToFloat(float* dst, uint32_t paddedWidth, uint32_t paddedHeight, uint32_t marginX,
                        uint32_t marginY, const SKvPicBuf* src) {
  if (!dst || !src) return KV_ERR_INVALID_DATA;
  return BySampleType(src->uiBpc, [&](auto sample) {
    using T = decltype(sample);
    if (!IsPlane<T>(src) ||
        !PaddedHolds(paddedWidth, paddedHeight, marginX, marginY, src->uiWidth, src->uiHeight))
      return int{KV_ERR_INVALID_DATA};
    // The whole padded array is zeroed, so both margins and any columns or rows beyond width + 2 x
    // margin read as 0.
    std::memset(dst, 0, size_t{paddedWidth} * paddedHeight * sizeof(float));
    const PlaneView<const T> from = IntegerComponent<const T>(*src, 0);
    // The plane starts marginY rows and marginX columns in. With margins of 50 and paddedWidth
    // 2150, it begins at element 50 x 2150 + 50 = 107550.
    float* origin = dst + size_t{marginY} * paddedWidth + marginX;
    EachPixel(from.width, from.height,
              [&](uint32_t x, uint32_t y) { origin[size_t{y} * paddedWidth + x] = from.At(x, y); });
    return int{KV_OK};
  });
}

int KV_UnpadFloatToPicBuf(SKvPicBuf* dst, const float* src, uint32_t paddedWidth,
                          uint32_t paddedHeight, uint32_t marginX, uint32_t marginY) {
  if (!dst || !src) return KV_ERR_INVALID_DATA;
  return BySampleType(dst->uiBpc, [&](auto sample) {
    using T = decltype(sample);
    if (!IsPlane<T>(dst) ||
        !PaddedHolds(paddedWidth, paddedHeight, marginX, marginY, dst->uiWidth, dst->uiHeight))
      return int{KV_ERR_INVALID_DATA};
    const double max = KV_GetMaxValue(dst->uiBpc);
    const PlaneView<T> to = IntegerComponent<T>(*dst, 0);
    const float* origin = src + size_t{marginY} * paddedWidth + marginX;
    EachPixel(to.width, to.height, [&](uint32_t x, uint32_t y) {
      // Rounds in double with floor(v + 0.5): 100.5 gives 101, -0.4 gives 0. NaN fails both
      // comparisons of the next line and is written as 0.
      const double v = std::floor(double{origin[size_t{y} * paddedWidth + x]} + 0.5);
      to.At(x, y) = v >= max ? static_cast<T>(max) : v > 0 ? static_cast<T>(v) : T(0);
    });
    return int{KV_OK};
  });
}
