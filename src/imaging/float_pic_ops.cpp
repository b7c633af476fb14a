// Colour matrix, ratios, masked fills, value replacement, component means
// and swaps, and the format comparisons of float pictures.

#include <utility>

#include "base/result_codes.h"
#include "imaging/float_arith.h"
#include "imaging/float_pic_checks.h"
#include "imaging/integer_plane.h"

using namespace kv::detail;

namespace {

// Calls fn(pixel of dst, pixel of src...) for every pixel; each buffer steps
// its own components.
template <class Fn, class... S>
void ForEachPixelOf(SKvFloatPicBuf& dst, Fn fn, const S&... src) {
  // Every source is indexed at dst's x and y. Callers must therefore make sure each source is at
  // least dst's size, which they do with SameSize or SameFormat.
  for (uint32_t y = 0; y < dst.uiHeight; ++y) {
    // Rows start FloatStride floats apart, so any row padding is skipped.
    float* d = dst.pData + y * FloatStride(dst);
    for (uint32_t x = 0; x < dst.uiWidth; ++x)
      fn(d + size_t{x} * dst.uiComp,
         (src.pData + y * FloatStride(src) + size_t{x} * src.uiComp)...);
  }
}

template <class T>
void Ratio(SKvFloatPicBuf& dst, const SKvPicBuf& src, uint32_t compA, uint32_t compB,
           double scale, double offset) {
  // This value, the top of src's depth, stands in for the ratio wherever the divisor sample is 0.
  const double top = KV_GetMaxValue(src.uiBpc);
  const PlaneView<const T> a = IntegerComponent<const T>(src, compA);
  const PlaneView<const T> b = IntegerComponent<const T>(src, compB);
  for (uint32_t y = 0; y < dst.uiHeight; ++y)
    for (uint32_t x = 0; x < dst.uiWidth; ++x) {
      // Example: a = 50 and b = 200 give r = 0.25. With b = 0 the result is top.
      const double r = b.At(x, y) != 0 ? static_cast<double>(a.At(x, y)) / b.At(x, y) : top;
      const double v = r * scale + offset;
      // Only component 0 of dst is written. Results at or below 0 are stored as 0.
      dst.pData[y * FloatStride(dst) + size_t{x} * dst.uiComp] = v > 0 ? static_cast<float>(v) : 0;
    }
}

}  // namespace

int KV_FloatPicBufColorMatrix(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t m0,
                              int32_t m1, int32_t m2, int32_t m3, int32_t m4, int32_t m5,
                              int32_t m6, int32_t m7, int32_t m8) {
  if (!IsSound(dst) || !IsSound(src) || !SameSize(*dst, *src) || dst->uiBpc != src->uiBpc ||
      dst->uiComp != 3 || src->uiComp != 3)
    return KV_ERR_INVALID_DATA;
  // The coefficients are percentages: each weighted sum is divided by 100, so 100 on the diagonal
  // gives an identity copy.
  const float m[9] = {float(m0), float(m1), float(m2), float(m3), float(m4),
                      float(m5), float(m6), float(m7), float(m8)};
  ForEachPixelOf(
      *dst,
      [&m](float* d, const float* s) {
        // All three source samples are read before any output is written, so dst may be src and
        // the transform still works in place.
        const float s2 = s[2], s1 = s[1], s0 = s[0];
        // Each matrix row multiplies the components in reverse order (2, 1, 0), and its results go
        // to components 2, 1 and 0 in turn.
        d[2] = (m[0] * s2 + m[1] * s1 + m[2] * s0) / 100;
        d[1] = (m[3] * s2 + m[4] * s1 + m[5] * s0) / 100;
        d[0] = (m[6] * s2 + m[7] * s1 + m[8] * s0) / 100;
      },
      *src);
  return KV_OK;
}

int KV_FloatPicBufMultiplyRatio(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a,
                                const SKvFloatPicBuf* b) {
  if (!IsSound(dst) || !IsSound(a) || !IsSound(b) || !SameFormat(*dst, *a) ||
      !SameFormat(*dst, *b))
    return KV_ERR_INVALID_DATA;
  // Pictures with more than one component are accepted but left unchanged, and the call still
  // returns 0.
  if (dst->uiComp != 1) return KV_OK;
  ForEachPixelOf(
      *dst, [](float* d, const float* x, const float* y) { *d = *y != 0 ? *d * *x / *y : *x; },
      *a, *b);
  return KV_OK;
}

int KV_FloatPicBufComponentRatio(SKvFloatPicBuf* dst, const SKvPicBuf* src, uint32_t compA,
                                 uint32_t compB, double scale, double offset) {
  // dst must match src's width and height. Only component 0 of dst is written.
  if (!IsSound(dst) || dst->uiComp == 0 || !src || src->uiComp < 2 || compA >= src->uiComp ||
      compB >= src->uiComp || dst->uiWidth != src->uiWidth || dst->uiHeight != src->uiHeight)
    return KV_ERR_INVALID_DATA;
  // Pictures whose depth is 8 use byte samples. Every other depth is read with 16-bit samples if
  // HoldsSamples accepts it.
  if (src->uiBpc == 8 && HoldsSamples<uint8_t>(src))
    Ratio<uint8_t>(*dst, *src, compA, compB, scale, offset);
  else if (HoldsSamples<uint16_t>(src))
    Ratio<uint16_t>(*dst, *src, compA, compB, scale, offset);
  else
    return KV_ERR_INVALID_DATA;
  return KV_OK;
}

int KV_FloatPicBufFillMasked(SKvFloatPicBuf* pic, const SKvPicBuf* mask, bool where, float value) {
  if (!IsSound(pic) || pic->uiComp != 1 || !mask || mask->uiBpc != 8 || mask->uiComp != 1 ||
      !HoldsSamples<uint8_t>(mask) || mask->uiWidth != pic->uiWidth ||
      mask->uiHeight != pic->uiHeight)
    return KV_ERR_INVALID_DATA;
  const PlaneView<const uint8_t> m = IntegerComponent<const uint8_t>(*mask, 0);
  for (uint32_t y = 0; y < pic->uiHeight; ++y)
    for (uint32_t x = 0; x < pic->uiWidth; ++x)
      if ((m.At(x, y) != 0) == where) pic->pData[y * FloatStride(*pic) + x] = value;
  return KV_OK;
}

int KV_FloatPicBufReplaceValue(SKvFloatPicBuf* pic, float from, float to) {
  if (!IsSound(pic)) return KV_ERR_INVALID_DATA;
  const uint32_t comps = pic->uiComp;
  ForEachPixelOf(*pic, [&](float* d) {
    for (uint32_t c = 0; c < comps; ++c)
      if (d[c] == from) d[c] = to;
  });
  return KV_OK;
}

int KV_FloatPicBufMeanOfComponents(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src) {
  if (!IsSound(dst) || !IsSound(src) || !SameSize(*dst, *src) || dst->uiBpc != src->uiBpc ||
      dst->uiComp != 1)
    return KV_ERR_INVALID_DATA;
  // dst has one component, while src may have any number. The kernel receives src's width and
  // pixel count.
  return KV_MeanOfComponentsFloat(dst->pData, dst->uiWidthBytes, src->pData, src->uiWidthBytes,
                                  src->uiComp, src->uiWidth, PixelCount(*src));
}

int KV_FloatPicBufSwapRB(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src) {
  if (!IsSound(dst) || !IsSound(src) || !SameFormat(*dst, *src) || src->uiComp < 3)
    return KV_ERR_INVALID_DATA;
  const uint32_t comps = src->uiComp;
  ForEachPixelOf(
      *dst,
      [comps](float* d, const float* s) {
        // Components 0 and 2 are read first, so the swap also works when dst is src.
        const float s0 = s[0], s2 = s[2];
        // The loop copies every component except 0 and 2. Example: with 4 components, d1 = s1, d3
        // = s3, d0 = s2 and d2 = s0.
        for (uint32_t c = 1; c < comps; ++c)
          if (c != 2) d[c] = s[c];
        d[0] = s2;
        d[2] = s0;
      },
      *src);
  return KV_OK;
}

void KV_FloatPicBufSwap(SKvFloatPicBuf* a, SKvFloatPicBuf* b) {
  // The whole records are exchanged, including which one owns each block.
  if (a && b) std::swap(*a, *b);
}

bool KV_FloatPicBufSameFormat(const SKvFloatPicBuf* a, const SKvFloatPicBuf* b, uint32_t what) {
  if (!a || !b) return false;
  const bool size = SameSize(*a, *b), depth = a->uiBpc == b->uiBpc,
             comps = a->uiComp == b->uiComp;
  // what picks the fields compared: 0 size, 1 size and depth, 2 all three, 3 size and components,
  // 4 components, 5 depth, 6 depth and components. Any other value gives false.
  switch (what) {
    case 0:
      return size;
    case 1:
      return size && depth;
    case 2:
      return size && depth && comps;
    case 3:
      return size && comps;
    case 4:
      return comps;
    case 5:
      return depth;
    case 6:
      return depth && comps;
    default:
      return false;
  }
}

bool KV_FloatPicBufFitsIn(const SKvFloatPicBuf* a, const SKvFloatPicBuf* b, uint32_t maxWidth,
                          uint32_t maxHeight) {
  // True when a fits within b and b fits within the maxWidth x maxHeight limit.
  return a && b && a->uiWidth <= b->uiWidth && a->uiHeight <= b->uiHeight &&
         b->uiWidth <= maxWidth && b->uiHeight <= maxHeight;
}
