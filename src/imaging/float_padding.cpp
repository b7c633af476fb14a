// Padded arrays, border tapering, the tiled padded filter and the denoise
// built on it.

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/float_filters.h"
#include "imaging/float_kernels.h"
#include "imaging/float_pic_checks.h"
#include "imaging/noise_estimate.h"

using namespace kv::detail;

namespace {

constexpr uint32_t kPadMargin = 30;    // margins of the padded arrays
constexpr uint32_t kTileMargin = 50;   // margins of the tiles
constexpr uint32_t kFilterConstant = 7;

// The filter step between the two padded arrays. No filter of its own has
// been specified for it yet, so it passes its input through rather than
// leaving the output (and with it the result) zero.
int PaddedArrayFilter(float* out, const float* in, uint32_t paddedWidth, uint32_t paddedHeight,
                      uint32_t mx, uint32_t my, uint32_t constant, uint32_t mode,
                      double strength) {
  std::memcpy(out, in, size_t{paddedWidth} * paddedHeight * sizeof(float));
  return KV_OK;
}

// Tiles along an axis of n pixels: ceil(n / 2000) of them, recounted as
// ceil(n / 2050) when that is more than one; each ceil(n / count) long.
uint32_t TileLength(uint32_t n) {
  uint64_t count = (uint64_t{n} + 1999) / 2000;
  if (count > 1) count = (uint64_t{n} + 2049) / 2050;
  return count == 0 ? 0 : static_cast<uint32_t>((n + count - 1) / count);
}

// Ramps a line from a border: the pixel at distance d (0..t), at
// p[d x step], gets S / t x d with S = p[t x step]; every component.
void Ramp(float* p, ptrdiff_t step, uint32_t comps, int32_t t) {
  for (uint32_t c = 0; c < comps; ++c) {
    const double s = p[t * step + c];
    for (int32_t d = t; d >= 0; --d) p[d * step + c] = static_cast<float>(s / t * d);
  }
}

bool OneComponentPair(const SKvFloatPicBuf* dst, const SKvFloatPicBuf* src) {
  return IsSound(dst) && IsSound(src) && SameShape(*dst, *src) && src->uiComp == 1;
}

}  // namespace

int KV_FloatPadArray(float* padded, uint32_t paddedWidth, int32_t paddedHeight, uint32_t mx,
                     uint32_t my, const SKvFloatPicBuf* src) {
  if (!padded || !IsSound(src) || src->uiComp != 1 || paddedHeight < 0 ||
      paddedWidth > UINT32_MAX / sizeof(float))
    return KV_ERR_INVALID_DATA;
  if (uint64_t{paddedWidth} < uint64_t{src->uiWidth} + 2 * uint64_t{mx} ||
      uint64_t(paddedHeight) < uint64_t{src->uiHeight} + 2 * uint64_t{my})
    return KV_ERR_INVALID_DATA;
  std::memset(padded, 0, size_t{paddedWidth} * static_cast<size_t>(paddedHeight) * sizeof(float));
  return KV_CopyFloat(padded + size_t{my} * paddedWidth + mx, paddedWidth * uint32_t{sizeof(float)}, src->pData,
                      src->uiWidthBytes, 1, src->uiWidth, PixelCount(*src));
}

int KV_FloatUnpadArray(SKvFloatPicBuf* dst, const float* padded, uint32_t paddedWidth, uint32_t mx,
                       uint32_t my) {
  if (!padded || !IsSound(dst) || dst->uiComp != 1 || paddedWidth > UINT32_MAX / sizeof(float))
    return KV_ERR_INVALID_DATA;
  if (uint64_t{paddedWidth} < uint64_t{dst->uiWidth} + 2 * uint64_t{mx})
    return KV_ERR_INVALID_DATA;
  return KV_CopyFloat(dst->pData, dst->uiWidthBytes, padded + size_t{my} * paddedWidth + mx,
                      paddedWidth * uint32_t{sizeof(float)}, 1, dst->uiWidth, PixelCount(*dst));
}

void KV_FloatPicBufTaperEdges(SKvFloatPicBuf* pic, int32_t t) {
  if (!IsSound(pic) || t < 1) return;
  const int64_t w = pic->uiWidth, h = pic->uiHeight;
  const uint32_t comps = pic->uiComp;
  const ptrdiff_t stride = static_cast<ptrdiff_t>(FloatStride(*pic));
  const ptrdiff_t pixel = comps;
  if (t < w && h - t > t)
    for (int64_t y = t; y < h - t; ++y) {
      float* row = pic->pData + y * stride;
      Ramp(row, pixel, comps, t);
      Ramp(row + (w - 1) * pixel, -pixel, comps, t);
    }
  if (t < h)
    for (int64_t x = 0; x < w; ++x) {
      float* column = pic->pData + x * pixel;
      Ramp(column, stride, comps, t);
      Ramp(column + (h - 1) * stride, -stride, comps, t);
    }
}

int KV_FloatPicBufPaddedFilter(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode,
                               double strength) {
  if (!OneComponentPair(dst, src)) return KV_ERR_INVALID_DATA;
  const uint64_t pw = uint64_t{src->uiWidth} + 2 * kPadMargin;
  const uint64_t ph = uint64_t{src->uiHeight} + 2 * kPadMargin;
  if (pw > UINT32_MAX || ph > INT32_MAX) return KV_ERR_INVALID_DATA;
  WorkBlock<float> in(pw * ph, true), out(pw * ph, true);
  if (!in || !out) return KV_ERR_INVALID_DATA;
  const auto width = static_cast<uint32_t>(pw), height = static_cast<uint32_t>(ph);
  int rc = KV_FloatPadArray(in.get(), width, static_cast<int32_t>(height), kPadMargin, kPadMargin,
                            src);
  if (rc == KV_OK)
    rc = PaddedArrayFilter(out.get(), in.get(), width, height, kPadMargin, kPadMargin,
                           kFilterConstant, mode, strength);
  if (rc == KV_OK) rc = KV_FloatUnpadArray(dst, out.get(), width, kPadMargin, kPadMargin);
  return rc;
}

int KV_FloatPicBufTiledPaddedFilter(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode,
                                    double strength) {
  if (!OneComponentPair(dst, src)) return KV_ERR_INVALID_DATA;
  ScopedFloatPic copy;
  const SKvFloatPicBuf* from = ReadableSource(*src, *dst, copy);
  if (!from) return KV_ERR_NO_MEMORY;
  const uint32_t w = src->uiWidth, h = src->uiHeight;
  const uint32_t tw = TileLength(w), th = TileLength(h);
  for (uint64_t y0 = 0; y0 < h; y0 += th)
    for (uint64_t x0 = 0; x0 < w; x0 += tw) {
      const uint64_t x1 = std::min<uint64_t>(w, x0 + tw), y1 = std::min<uint64_t>(h, y0 + th);
      const uint64_t ex0 = x0 > kTileMargin ? x0 - kTileMargin : 0;
      const uint64_t ey0 = y0 > kTileMargin ? y0 - kTileMargin : 0;
      const uint64_t ex1 = std::min<uint64_t>(w, x1 + kTileMargin);
      const uint64_t ey1 = std::min<uint64_t>(h, y1 + kTileMargin);
      ScopedFloatPic in, out;
      int rc = KV_FloatPicBufAllocRect(&in, from, int32_t(ex0), int32_t(ex1), int32_t(ey0),
                                       int32_t(ey1));
      if (rc == KV_OK) rc = KV_FloatPicBufAlloc(&out, in.uiWidth, in.uiHeight, 0, 1, true);
      if (rc == KV_OK) rc = KV_FloatPicBufPaddedFilter(&out, &in, mode, strength);
      if (rc == KV_OK)
        rc = KV_FloatPicBufCopyRectAt(uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0),
                                      uint32_t(y1 - y0), dst, uint32_t(x0 - ex0),
                                      uint32_t(y0 - ey0), &out);
      if (rc != KV_OK) return rc;
    }
  return KV_OK;
}

int KV_FloatPicBufDenoise(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode) {
  if (!IsSound(dst) || !IsSound(src) || !SameShape(*dst, *src)) return KV_ERR_INVALID_DATA;
  if (PixelCount(*src) == 0) return KV_OK;
  ScopedFloatPic plane, filtered;
  const uint32_t w = src->uiWidth, h = src->uiHeight;
  if (KV_FloatPicBufAlloc(&plane, w, h, 0, 1, false) != KV_OK ||
      KV_FloatPicBufAlloc(&filtered, w, h, 0, 1, false) != KV_OK)
    return KV_ERR_NO_MEMORY;
  for (uint32_t c = 0; c < src->uiComp; ++c) {
    int rc = KV_ExtractComponentFloat(plane.pData, plane.uiWidthBytes, src->pData, src->uiComp,
                                      src->uiWidthBytes, c, w, PixelCount(*src));
    const double sigma = EstimateNoise(ComponentView(std::as_const(plane), 0));
    if (rc == KV_OK) rc = KV_FloatPicBufTiledPaddedFilter(&filtered, &plane, mode, sigma);
    if (rc == KV_OK)
      rc = KV_CopyComponentFloat(dst->pData, dst->uiComp, dst->uiWidthBytes, c, filtered.pData, 1,
                                 filtered.uiWidthBytes, 0, w, PixelCount(*src));
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}
