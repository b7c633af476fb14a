// Float planes to integer samples and to 3-byte pixels.

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "imaging/pixel_dispatch.h"
#include "imaging/pixel_rows.h"
#include "lut/color_mix_entries.h"
#include "lut/float_color_mix.h"
#include "lut/lut.h"

using namespace kv::detail;

namespace {

template <class T>
int FloatToInt(T* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
               uint32_t comps, uint32_t width, uint32_t rows, float min, float factor,
               float maxV) {
  return ForEachSample(dst, dstRowBytes, src, srcRowBytes, comps, width, uint64_t{rows} * width,
                       [=](T& d, const float& v) {
                         // Adding 0.5 before truncating rounds halves upward: with 8 bits, min 0,
                         // max 1 and scaling, factor is 255 and v = 0.5 gives 128.
                         const float e = std::trunc((v - min) * factor + 0.5f);
                         // Negative results and NaN both fail e > 0 and give 0; the top is held at
                         // 2^bits - 1.
                         d = e > 0.0f ? static_cast<T>(e < maxV ? e : maxV) : T{0};
                       });
}

// Calls fn(first row, row count, pixel count) over the rows in runs whose
// pixel count fits 32 bits, for the pixel kernels that count in 32 bits.
template <class Fn>
int ForRowRuns(uint32_t width, uint64_t rows, Fn&& fn) {
  // Each run stays within 32 bits: a width of 100000 gives runs of 42949 rows, or 4294900000
  // pixels.
  const uint64_t run = std::max<uint64_t>(1, UINT32_MAX / width);
  for (uint64_t r = 0; r < rows; r += run) {
    const uint64_t n = std::min(run, rows - r);
    // The first non-zero code stops the remaining runs.
    if (const int rc = fn(r, n, static_cast<uint32_t>(n * width)); rc != KV_OK) return rc;
  }
  return KV_OK;
}

bool AnyVisible(const SKvLut& lut, uint32_t comps) {
  for (uint32_t c = 0; c < comps; ++c)
    if (lut.aCompMask.IsSet(c)) return true;
  return false;
}

int FillBlack(uint8_t* dst, uint32_t dstRowBytes, uint32_t width, uint64_t rows) {
  static const uint8_t kBlack[3] = {0, 0, 0};
  return ForRowRuns(width, rows, [&](uint64_t r, uint64_t, uint32_t pixels) {
    return KV_FillPixels(dst + r * dstRowBytes, 3, 8, dstRowBytes, kBlack, width, pixels);
  });
}

// One component as grey 3-byte pixels, through an 8-bit plane of width x
// rows bytes.
int GreyToRGB8(uint8_t* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
               uint32_t width, uint32_t rows, bool scale, float min, float max) {
  std::vector<uint8_t> grey;
  try {
    grey.resize(size_t{rows} * width);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  // The grey plane's rows are exactly width bytes apart, so width is passed as its row stride.
  if (const int rc =
          KV_FloatToInt(grey.data(), 8, width, src, scale, srcRowBytes, 1, width, rows, min, max);
      rc != KV_OK)
    return rc;
  return ForRowRuns(width, rows, [&](uint64_t r, uint64_t, uint32_t pixels) {
    // Row r of the grey plane starts r x width bytes in.
    return KV_ExpandGray(dst + r * dstRowBytes, 3, dstRowBytes, grey.data() + r * width, width, 8,
                         width, pixels);
  });
}

}  // namespace

int KV_FloatToInt(void* dst, uint32_t bits, uint32_t dstRowBytes, const float* src, bool scale,
                  uint32_t srcRowBytes, uint32_t comps, uint32_t width, uint32_t rows, float min,
                  float max) {
  // This is checked before the null pointers, so a depth of 17 or more reports invalid data even
  // when the buffers are null.
  if (bits >= 17) return KV_ERR_INVALID_DATA;
  if (!dst || !src) return KV_ERR_ARGUMENT;
  const float maxV = static_cast<float>((1u << bits) - 1u);
  // Without scaling, values are only shifted by min and rounded: min 10 and v 42.4 give 32.
  const float factor = scale ? maxV / (max - min) : 1.0f;
  if (bits == 8)
    return FloatToInt(static_cast<uint8_t*>(dst), dstRowBytes, src, srcRowBytes, comps, width,
                      rows, min, factor, maxV);
  // Every depth below 17 other than 8 writes 16-bit samples.
  return FloatToInt(static_cast<uint16_t*>(dst), dstRowBytes, src, srcRowBytes, comps, width, rows,
                    min, factor, maxV);
}

int KV_FloatMixToRGB8(uint8_t* dst, uint64_t, uint64_t, uint32_t dstRowBytes, const float* src,
                      uint32_t comps, uint32_t srcRowBytes, const SKvLut* lut, uint32_t width,
                      uint64_t count, float min, float max) {
  if (!dst || !lut) return KV_ERR_ARGUMENT;
  // A null source reports invalid data, not an argument error.
  if (!src) return KV_ERR_INVALID_DATA;
  // A LUT without component records is refused here, whereas KV_FloatBufferToRGB8 falls back to
  // plain conversion in that case.
  if (!lut->pCompParam) return KV_ERR_NOT_SUPPORTED;
  return RenderFloatColorMix(dst, dstRowBytes, src, srcRowBytes, comps, lut, width, count, min,
                             max);
}

int KV_FloatBufferToRGB8(uint8_t* dst, uint32_t dstRowBytes, const float* src, uint32_t comps,
                         uint32_t srcRowBytes, uint32_t width, uint64_t count, const SKvLut* lut,
                         float min, float max) {
  if (!dst || !src) return KV_ERR_ARGUMENT;
  if (width == 0) return count == 0 ? KV_OK : KV_ERR_ARGUMENT;
  const uint64_t rows = count / width;
  if (lut && lut->pCompParam) {
    if (lut->uiDstBpc != 8) return KV_ERR_ARGUMENT;
    // With no visible component, the pixels are filled black directly, without the palette that
    // RenderFloatColorMix would apply to a sum of 0.
    if (!AnyVisible(*lut, comps)) {
      // The destination rows are checked before anything is written, as RenderFloatColorMix does
      // on its path.
      if (!MakeRows(dst, dstRowBytes, size_t{3} * width).Fits(rows)) return KV_ERR_ARGUMENT;
      return FillBlack(dst, dstRowBytes, width, rows);
    }
    return RenderFloatColorMix(dst, dstRowBytes, src, srcRowBytes, comps, lut, width, count, min,
                               max);
  }
  // The plain paths count rows in 32 bits and accept only grey or three-component planes.
  if (rows > UINT32_MAX || (comps != 1 && comps != 3)) return KV_ERR_ARGUMENT;
  // Scaling applies only when the range spans more than 255: min 0 and max 100 leave 50 as 50,
  // while min 0 and max 1000 turn 500 into 128.
  const bool scale = max - min > 255.0f;
  if (comps == 1)
    return GreyToRGB8(dst, dstRowBytes, src, srcRowBytes, width, static_cast<uint32_t>(rows),
                      scale, min, max);
  // Three components are written as three bytes per pixel, in source order.
  return KV_FloatToInt(dst, 8, dstRowBytes, src, scale, srcRowBytes, 3, width,
                       static_cast<uint32_t>(rows), min, max);
}
