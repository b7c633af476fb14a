// Conversions between float data and integer samples.

#include <cmath>
#include <cstring>

#include "base/result_codes.h"
#include "imaging/float_kernels.h"
#include "imaging/float_pic_buf.h"
#include "imaging/float_pic_checks.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

// Source rows keep their raw byte stride, because they hold T samples, not floats. Every 8-bit or
// 16-bit sample is exactly representable as a float.
template <class T>
int ToFloat(float* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes,
            uint32_t components, uint32_t width, uint64_t pixelCount) {
  const size_t n = size_t{components} * width;
  return ForEachRow(
      width, pixelCount,
      [n](float* d, const T* s) {
        for (size_t i = 0; i < n; ++i) d[i] = static_cast<float>(s[i]);
      },
      MakeRows(dst, WholeFloatBytes(dstRowBytes), n), MakeRows(src, srcRowBytes, n));
}

// trunc(v + 0.5) within 0..max; NaN gives 0.
template <class T>
T RoundToInt(float v, float max) {
  const float t = v + 0.5f;
  // The negated test also catches NaN, which fails every comparison. For example, -0.7 gives t =
  // -0.2, which becomes 0.
  if (!(t > 0)) return 0;
  // The cap comes before the cast, because converting a float above the type's range is undefined.
  // For example, 300 gives 255 for 8 bits, and 254.6 gives trunc(255.1) = 255.
  if (t > max) return static_cast<T>(max);
  return static_cast<T>(t);
}

// The parameter order (components before srcRowBytes) matches KV_FloatToU8 and KV_FloatToU16.
template <class T>
int FromFloat(T* dst, uint32_t dstRowBytes, const float* src, uint32_t components,
              uint32_t srcRowBytes, uint32_t width, uint64_t pixelCount, float max) {
  const size_t n = size_t{components} * width;
  return ForEachRow(
      width, pixelCount,
      [n, max](T* d, const float* s) {
        for (size_t i = 0; i < n; ++i) d[i] = RoundToInt<T>(s[i], max);
      },
      MakeRows(dst, dstRowBytes, n), MakeRows(src, WholeFloatBytes(srcRowBytes), n));
}

template <class T>
int ToFloatPair(float* dst, float* companion, uint32_t companionComps, uint32_t dstRowBytes,
                const T* src, uint32_t srcRowBytes, uint32_t components, uint32_t width,
                uint64_t pixelCount, bool mean) {
  // When there is no work, this returns before the companion is touched, so the companion is left
  // uncleared.
  if (width == 0 || pixelCount == 0) return KV_OK;
  // The companion is cleared as one contiguous run of companionComps floats per pixel, independent
  // of row strides.
  const uint64_t cleared = uint64_t{companionComps} * pixelCount;
  // A null companion is refused only when there is something to clear. With companionComps 0 it
  // may be null.
  if (cleared != 0 && !companion) return KV_ERR_ARGUMENT;
  if (cleared != 0) std::memset(companion, 0, static_cast<size_t>(cleared) * sizeof(float));
  // Without mean, the conversion is the plain per-component one, written after the companion is
  // cleared.
  if (!mean) return ToFloat(dst, dstRowBytes, src, srcRowBytes, components, width, pixelCount);
  return ForEachRow(
      width, pixelCount,
      [&](float* d, const T* s) {
        for (size_t x = 0; x < width; ++x) {
          // Zero components yield 0 instead of 0/0.
          if (components == 0) {
            d[x] = 0;
            continue;
          }
          float sum = 0;
          for (uint32_t c = 0; c < components; ++c) sum += s[x * components + c];
          // For example, samples 10, 20 and 40 give 23.333...
          d[x] = sum / static_cast<float>(components);
        }
      },
      MakeRows(dst, WholeFloatBytes(dstRowBytes), width),
      MakeRows(src, srcRowBytes, size_t{components} * width));
}

// Depth classes of the integer pictures a float picture is made from.
bool ConvertibleDepth(uint32_t bits) {
  // Depths of 1..8 bits are read as bytes and 9..16 as 16-bit words. Any other depth is refused by
  // the callers.
  return bits >= 1 && bits <= 16;
}

bool RowsHoldPixels(const SKvPicBuf& p) {
  // The row length in bytes is computed in 64 bits, so width x components x bytes per component
  // cannot wrap.
  const uint64_t row = uint64_t{p.uiWidth} * p.uiComp * BytesPerComponent(p.uiBpc);
  // A picture with zero or one row never addresses a second row, so its row byte count is not
  // checked.
  return p.pData != nullptr && (p.uiHeight <= 1 || p.uiWidthBytes >= row);
}

// s = (v - min) x max / range limited to 0..max (NaN to 0), max - s with
// invert, truncated; written once or into each of spread components.
template <class T, bool kInvert>
void ScaleRow(T* d, const float* s, size_t n, uint32_t spread, float min, float range, float max) {
  auto scale = [=](float value) {
    // For example, min 10, range 100, max 255 and value 60 give 50 x 255 / 100 = 127.5. That
    // truncates to 127, and inverted it gives 255 - 127.5, also 127.
    float v = (value - min) * max / range;
    // This comparison is false for NaN, so NaN becomes 0.
    v = v > 0 ? v : 0.0f;
    v = v < max ? v : max;
    // Inversion happens after limiting, so the result stays within 0..max. The cast then
    // truncates.
    return static_cast<T>(kInvert ? max - v : v);
  };
  // With spread above 1, each source value goes to every component of its pixel. For example, gray
  // into 3 components fills d[3i..3i+2].
  if (spread == 1) {
    for (size_t i = 0; i < n; ++i) d[i] = scale(s[i]);
    return;
  }
  for (size_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < spread; ++c) d[i * spread + c] = scale(s[i]);
}

template <class T>
void ScaleInto(const SKvPicBuf& dst, const SKvFloatPicBuf& src, float min, float range, float max,
               bool invert) {
  // A one-component source fills every component of the destination.
  const uint32_t spread = src.uiComp == dst.uiComp ? 1 : dst.uiComp;
  // n counts source values per row. The destination receives n x spread values per row.
  const size_t n = size_t{src.uiWidth} * src.uiComp;
  for (uint32_t y = 0; y < src.uiHeight; ++y) {
    const float* s = src.pData + y * FloatStride(src);
    // The destination row offset is computed in size_t from its byte stride, which may include
    // padding.
    T* d = reinterpret_cast<T*>(static_cast<uint8_t*>(dst.pData) + size_t{y} * dst.uiWidthBytes);
    // Invert is a template argument, so the per-value loop carries no branch for it.
    if (invert)
      ScaleRow<T, true>(d, s, n, spread, min, range, max);
    else
      ScaleRow<T, false>(d, s, n, spread, min, range, max);
  }
}

}  // namespace

int KV_ConvertToFloat(float* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                      uint32_t bits, uint32_t components, uint32_t width, uint32_t rows) {
  if (!ConvertibleDepth(bits)) return KV_ERR_NOT_SUPPORTED;
  // The pixel count is computed in 64 bits, so width x rows cannot wrap.
  const uint64_t pixels = uint64_t{width} * rows;
  // Depths of 1..8 bits are read as bytes and 9..16 as 16-bit words.
  if (bits <= 8)
    return ToFloat(dst, dstRowBytes, static_cast<const uint8_t*>(src), srcRowBytes, components,
                   width, pixels);
  return ToFloat(dst, dstRowBytes, static_cast<const uint16_t*>(src), srcRowBytes, components,
                 width, pixels);
}

int KV_FloatToU8(uint8_t* dst, uint32_t dstRowBytes, const float* src, uint32_t components,
                 uint32_t srcRowBytes, uint32_t width, uint64_t pixelCount) {
  return FromFloat(dst, dstRowBytes, src, components, srcRowBytes, width, pixelCount, 255.0f);
}

int KV_FloatToU16(uint16_t* dst, uint32_t dstRowBytes, int32_t bits, const float* src,
                  uint32_t components, uint32_t srcRowBytes, uint32_t width, uint64_t pixelCount) {
  // Bits are limited to 0..16. Bits 0 gives max 0, so every value becomes 0, and 12 bits gives
  // 4095.
  const uint32_t depth = bits < 0 ? 0 : (bits > 16 ? 16 : static_cast<uint32_t>(bits));
  const float max = static_cast<float>((1u << depth) - 1);
  return FromFloat(dst, dstRowBytes, src, components, srcRowBytes, width, pixelCount, max);
}

// The four wrappers only choose the sample type and whether the components are averaged.
int KV_ConvertToFloatPair8(float* dst, float* companion, uint32_t companionComps,
                           uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                           uint32_t components, uint32_t width, uint64_t pixelCount) {
  return ToFloatPair(dst, companion, companionComps, dstRowBytes, src, srcRowBytes, components,
                     width, pixelCount, false);
}
int KV_ConvertToFloatPair16(float* dst, float* companion, uint32_t companionComps,
                            uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                            uint32_t components, uint32_t width, uint64_t pixelCount) {
  return ToFloatPair(dst, companion, companionComps, dstRowBytes, src, srcRowBytes, components,
                     width, pixelCount, false);
}
int KV_ConvertToFloatPairMean8(float* dst, float* companion, uint32_t companionComps,
                               uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                               uint32_t components, uint32_t width, uint64_t pixelCount) {
  return ToFloatPair(dst, companion, companionComps, dstRowBytes, src, srcRowBytes, components,
                     width, pixelCount, true);
}
int KV_ConvertToFloatPairMean16(float* dst, float* companion, uint32_t companionComps,
                                uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                                uint32_t components, uint32_t width, uint64_t pixelCount) {
  return ToFloatPair(dst, companion, companionComps, dstRowBytes, src, srcRowBytes, components,
                     width, pixelCount, true);
}

// Checks the source, reuses or allocates dst, converts every sample and records the value range.
int KV_FloatPicBufFromPicBuf(SKvFloatPicBuf* dst, const SKvPicBuf* src) {
  // A null argument or rows too short for the source pixels return -9 before dst is touched.
  if (!dst || !src || !RowsHoldPixels(*src)) return KV_ERR_INVALID_DATA;
  if (!ConvertibleDepth(src->uiBpc)) return KV_ERR_NOT_SUPPORTED;
  // Existing float storage is kept only when it is already 32-bit and matches the source's width,
  // height and component count.
  const bool reuse = IsSound(dst) && dst->uiBpc == 32 && dst->uiWidth == src->uiWidth &&
                     dst->uiHeight == src->uiHeight && dst->uiComp == src->uiComp;
  if (!reuse) {
    // On any mismatch, dst is reallocated to the source's size. A failed allocation returns its
    // code without converting.
    const int rc = KV_FloatPicBufAlloc(dst, src->uiWidth, src->uiHeight, 0, src->uiComp, false);
    if (rc != KV_OK) return rc;
  }
  const int rc = KV_ConvertToFloat(dst->pData, dst->uiWidthBytes, src->pData, src->uiWidthBytes,
                                   src->uiBpc, src->uiComp, src->uiWidth, src->uiHeight);
  // On a conversion error, fMin and fMax keep their old values.
  if (rc != KV_OK) return rc;
  dst->fMin = 0;
  // fMin and fMax record 0 and the maximum that KV_GetMaxValue gives for the source depth.
  dst->fMax = static_cast<float>(KV_GetMaxValue(src->uiBpc));
  return KV_OK;
}

// Maps the float range lo..hi linearly onto 0..top of the integer depth.
int KV_FloatPicBufToPicBuf(SKvPicBuf* dst, const SKvFloatPicBuf* src, const float* min,
                           const float* max, bool invert) {
  // The destination must be 1..16 bits deep, with rows that hold its pixels.
  if (!dst || !IsSound(src) || !RowsHoldPixels(*dst) || dst->uiBpc < 1 || dst->uiBpc > 16)
    return KV_ERR_INVALID_DATA;
  if (dst->uiWidth != src->uiWidth || dst->uiHeight != src->uiHeight) return KV_ERR_INVALID_DATA;
  // Rows of 16-bit samples need an even byte stride, so that each row starts on a uint16_t
  // boundary. A single row is exempt because only row 0 is addressed.
  if (dst->uiBpc > 8 && dst->uiHeight > 1 && dst->uiWidthBytes % 2 != 0) return KV_ERR_INVALID_DATA;
  // Component counts may differ only for a one-component source, which is spread into every
  // destination component.
  if (dst->uiComp != src->uiComp && src->uiComp != 1) return KV_ERR_INVALID_DATA;
  float lo = 0, hi = 0;
  // The given range is used only when both bounds are supplied. If either is null, both come from
  // the data.
  if (min && max) {
    lo = *min;
    hi = *max;
  } else {
    // NaN is skipped by this search. An empty or all-NaN picture yields FLT_MAX and -FLT_MAX,
    // which the range check below refuses.
    KV_GetMinMaxFloat(src->pData, src->uiWidthBytes, src->uiComp, src->uiWidth, PixelCount(*src),
                      &lo, &hi);
  }
  const float range = hi - lo;
  // Refuses a flat picture (range 0, which would divide by zero), an inverted range, NaN, and an
  // overflowed range. For example, hi = FLT_MAX and lo = -FLT_MAX give an infinite range.
  if (!(range > 0) || !std::isfinite(range) || !std::isfinite(lo)) return KV_ERR_INVALID_DATA;
  const float top = static_cast<float>(KV_GetMaxValue(dst->uiBpc));
  // Depths of 1..8 bits are written as bytes and 9..16 as 16-bit words, the same split as when
  // reading.
  if (dst->uiBpc <= 8)
    ScaleInto<uint8_t>(*dst, *src, lo, range, top, invert);
  else
    ScaleInto<uint16_t>(*dst, *src, lo, range, top, invert);
  return KV_OK;
}
