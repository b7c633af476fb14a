// Picture-level helpers of the display LUTs: a LUT over a whole picture
// buffer (for export), copies between component layouts, clearing.

#include <algorithm>
#include <cstring>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "imaging/pic_buf_checks.h"
#include "imaging/pixel_dispatch.h"
#include "lut/display_lut_build.h"
#include "lut/lut.h"

using namespace kv::detail;

int KV_PicBufApplyLut(SKvPicBuf* dst, const SKvPicBuf* src, const SKvLut* lut) {
  if (!dst || !src || dst->uiWidth != src->uiWidth || dst->uiHeight != src->uiHeight)
    return KV_ERR_ARGUMENT;
  if (!PicHolds(dst) || !PicHolds(src)) return KV_ERR_ARGUMENT;
  const uint32_t dstRow = dst->uiWidthBytes, srcRow = src->uiWidthBytes;
  // Bands keep every kernel's pixel count inside 32 bits.
  if (dst->uiComp == 3 && dst->uiBpc == 8)
    return ForPictureBands(*dst, src, [&](uint32_t, uint8_t* d, const uint8_t* s, uint32_t w,
                                          uint32_t count) {
      return KV_ConvertToRGB8(d, dstRow, s, src->uiComp, src->uiBpc, srcRow, w, count, lut);
    });
  if (lut && dst->uiComp == src->uiComp && dst->uiBpc == src->uiBpc && lut->uiSrcComp == 1 &&
      lut->uiDstBpc == dst->uiBpc)
    return ForPictureBands(*dst, src, [&](uint32_t, uint8_t* d, const uint8_t* s, uint32_t w,
                                          uint32_t count) {
      return KV_LutApply(d, dstRow, s, srcRow, lut, src->uiComp, src->uiBpc, w, count);
    });
  if (src->uiComp == 1)
    return ForPictureBands(*dst, src, [&](uint32_t, uint8_t* d, const uint8_t* s, uint32_t w,
                                          uint32_t count) {
      return KV_LutApplyMono(d, dst->uiComp, dst->uiBpc, dstRow, s, src->uiBpc, srcRow, lut, w,
                             count);
    });
  return KV_ERR_NOT_SUPPORTED;
}

int KV_PicBufCopyComps(SKvPicBuf* dst, const SKvPicBuf* src) {
  if (!dst || !src || dst->uiBpc != src->uiBpc) return KV_ERR_INVALID_DATA;
  if (dst->uiComp == src->uiComp) return KV_PicBufCopy(dst, src);
  const size_t sample = BytesPerComponent(src->uiBpc);
  if (sample == 0 || !PicHolds(dst) || !PicHolds(src)) return KV_ERR_INVALID_DATA;
  const uint32_t width = std::min(dst->uiWidth, src->uiWidth);
  const uint32_t rows = std::min(dst->uiHeight, src->uiHeight);
  const size_t kept = std::min(dst->uiComp, src->uiComp) * sample;
  const size_t dstPixel = dst->uiComp * sample, srcPixel = src->uiComp * sample;
  for (uint32_t y = 0; y < rows; ++y) {
    auto* d = static_cast<uint8_t*>(dst->pData) + size_t{y} * dst->uiWidthBytes;
    const auto* s = static_cast<const uint8_t*>(src->pData) + size_t{y} * src->uiWidthBytes;
    for (uint32_t x = 0; x < width; ++x, d += dstPixel, s += srcPixel) {
      std::memcpy(d, s, kept);
      std::memset(d + kept, 0, dstPixel - kept);
    }
  }
  return KV_OK;
}

int KV_PicBufZeroData(SKvPicBuf* buf) {
  if (!buf || (!buf->pData && buf->uiSize != 0)) return KV_ERR_INVALID_DATA;
  if (buf->uiSize != 0) std::memset(buf->pData, 0, static_cast<size_t>(buf->uiSize));
  return KV_OK;
}
