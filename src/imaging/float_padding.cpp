// Padded arrays, border tapering, the tiled padded filter and the denoise
// built on it.

#include <cstring>
#include <utility>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/float_filters.h"
#include "imaging/float_kernels.h"
#include "imaging/float_pic_checks.h"
#include "imaging/noise_estimate.h"
#include "imaging/padded_filter_core.h"
#include "imaging/taper_core.h"

using namespace kv::detail;

namespace {

bool OneComponentPair(const SKvFloatPicBuf* dst, const SKvFloatPicBuf* src) {
  return IsSound(dst) && IsSound(src) && SameShape(*dst, *src) && src->uiComp == 1;
}

}  // namespace

int KV_FloatPadArray(float* padded, uint32_t paddedWidth, int32_t paddedHeight, uint32_t mx,
                     uint32_t my, const SKvFloatPicBuf* src) {
  // The width cap keeps paddedWidth x sizeof(float), the padded row size in bytes, within
  // uint32_t.
  if (!padded || !IsSound(src) || src->uiComp != 1 || paddedHeight < 0 ||
      paddedWidth > UINT32_MAX / sizeof(float))
    return KV_ERR_INVALID_DATA;
  // Both sizes must hold the picture plus both margins, checked in 64 bits; a 4 x 3 picture with
  // mx = my = 2 needs at least 8 x 7.
  if (uint64_t{paddedWidth} < uint64_t{src->uiWidth} + 2 * uint64_t{mx} ||
      uint64_t(paddedHeight) < uint64_t{src->uiHeight} + 2 * uint64_t{my})
    return KV_ERR_INVALID_DATA;
  // The whole padded array is zeroed first, so the margins stay 0 and the picture is copied in at
  // (mx, my).
  std::memset(padded, 0, size_t{paddedWidth} * static_cast<size_t>(paddedHeight) * sizeof(float));
  return KV_CopyFloat(padded + size_t{my} * paddedWidth + mx, paddedWidth * uint32_t{sizeof(float)},
                      src->pData, src->uiWidthBytes, 1, src->uiWidth, PixelCount(*src));
}

int KV_FloatUnpadArray(SKvFloatPicBuf* dst, const float* padded, uint32_t paddedWidth, uint32_t mx,
                       uint32_t my) {
  if (!padded || !IsSound(dst) || dst->uiComp != 1 || paddedWidth > UINT32_MAX / sizeof(float))
    return KV_ERR_INVALID_DATA;
  if (uint64_t{paddedWidth} < uint64_t{dst->uiWidth} + 2 * uint64_t{mx}) return KV_ERR_INVALID_DATA;
  // Reads dst's width and height out of the padded array, starting at row my and column mx, so it
  // reverses KV_FloatPadArray.
  return KV_CopyFloat(dst->pData, dst->uiWidthBytes, padded + size_t{my} * paddedWidth + mx,
                      paddedWidth * uint32_t{sizeof(float)}, 1, dst->uiWidth, PixelCount(*dst));
}

void KV_FloatPicBufTaperEdges(SKvFloatPicBuf* pic, int32_t t) {
  // An unsound picture is ignored silently, because this returns nothing.
  if (!IsSound(pic)) return;
  TaperEdges(pic->pData, FloatStride(*pic), pic->uiComp, pic->uiWidth, pic->uiHeight, t);
}

int KV_FloatPicBufPaddedFilter(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode,
                               double strength) {
  if (!OneComponentPair(dst, src)) return KV_ERR_INVALID_DATA;
  const uint64_t pw = uint64_t{src->uiWidth} + 2 * kPadMargin;
  const uint64_t ph = uint64_t{src->uiHeight} + 2 * kPadMargin;
  // The limits match KV_FloatPadArray, which takes a uint32_t width and an int32_t height.
  if (pw > UINT32_MAX || ph > INT32_MAX) return KV_ERR_INVALID_DATA;
  WorkBlock<float> in(pw * ph, true), out(pw * ph, true);
  // An allocation failure is reported as KV_ERR_INVALID_DATA, not KV_ERR_NO_MEMORY.
  if (!in || !out) return KV_ERR_INVALID_DATA;
  const auto width = static_cast<uint32_t>(pw), height = static_cast<uint32_t>(ph);
  int rc =
      KV_FloatPadArray(in.get(), width, static_cast<int32_t>(height), kPadMargin, kPadMargin, src);
  // Pad, filter and unpad run in order, and each step runs only if the previous ones succeeded.
  if (rc == KV_OK)
    rc = PaddedArrayFilter(out.get(), in.get(), width, height, kPadMargin, kPadMargin,
                           kPaddedFilterConstant, mode, strength);
  if (rc == KV_OK) rc = KV_FloatUnpadArray(dst, out.get(), width, kPadMargin, kPadMargin);
  return rc;
}

int KV_FloatPicBufTiledPaddedFilter(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode,
                                    double strength) {
  if (!OneComponentPair(dst, src)) return KV_ERR_INVALID_DATA;
  ScopedFloatPic copy;
  const SKvFloatPicBuf* from = ReadableSource(*src, *dst, copy);
  if (!from) return KV_ERR_NO_MEMORY;
  // Each tile's extended rectangle is copied out and filtered as a whole picture with its own
  // padding, and only the tile's own part is written back. Tiles read from from, so dst can be
  // written while later tiles are read.
  return ForEachPaddedTile(src->uiWidth, src->uiHeight, [&](const PaddedTile& t) {
    ScopedFloatPic in, out;
    int rc = KV_FloatPicBufAllocRect(&in, from, int32_t(t.ex0), int32_t(t.ex1), int32_t(t.ey0),
                                     int32_t(t.ey1));
    if (rc == KV_OK) rc = KV_FloatPicBufAlloc(&out, in.uiWidth, in.uiHeight, 0, 1, true);
    if (rc == KV_OK) rc = KV_FloatPicBufPaddedFilter(&out, &in, mode, strength);
    if (rc == KV_OK)
      rc = KV_FloatPicBufCopyRectAt(t.x0, t.y0, t.x1 - t.x0, t.y1 - t.y0, dst, t.x0 - t.ex0,
                                    t.y0 - t.ey0, &out);
    return rc;
  });
}

int KV_FloatPicBufDenoise(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode) {
  if (!IsSound(dst) || !IsSound(src) || !SameShape(*dst, *src)) return KV_ERR_INVALID_DATA;
  // An empty picture succeeds before any plane is allocated.
  if (PixelCount(*src) == 0) return KV_OK;
  ScopedFloatPic plane, filtered;
  const uint32_t w = src->uiWidth, h = src->uiHeight;
  if (KV_FloatPicBufAlloc(&plane, w, h, 0, 1, false) != KV_OK ||
      KV_FloatPicBufAlloc(&filtered, w, h, 0, 1, false) != KV_OK)
    return KV_ERR_NO_MEMORY;
  for (uint32_t c = 0; c < src->uiComp; ++c) {
    int rc = KV_ExtractComponentFloat(plane.pData, plane.uiWidthBytes, src->pData, src->uiComp,
                                      src->uiWidthBytes, c, w, PixelCount(*src));
    // The noise of each component is estimated from its extracted plane and passed as the filter
    // strength; the estimate is made even when the extraction failed.
    const double sigma = EstimateNoise(ComponentView(std::as_const(plane), 0));
    if (rc == KV_OK) rc = KV_FloatPicBufTiledPaddedFilter(&filtered, &plane, mode, sigma);
    if (rc == KV_OK)
      rc = KV_CopyComponentFloat(dst->pData, dst->uiComp, dst->uiWidthBytes, c, filtered.pData, 1,
                                 filtered.uiWidthBytes, 0, w, PixelCount(*src));
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}
