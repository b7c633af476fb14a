// A picture's depth and component count changed in place, each step into a
// new block that replaces the old one.

#include <utility>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "imaging/pic_buf_checks.h"
#include "imaging/pic_buf_ops.h"
#include "imaging/pixel_dispatch.h"

using namespace kv::detail;

namespace {

// Makes next (width and height of pic, the given depth and components),
// fills it by step over bands of rows, and swaps it into pic; the old block
// goes with next.
template <class Step>
int Replace(SKvPicBuf* pic, ScopedPicBuf& next, uint32_t bits, uint32_t comps, Step&& step) {
  const int rc = KV_PicBufAlloc(&next, pic->uiWidth, pic->uiHeight, 0, bits, comps, false);
  if (rc != KV_OK) return rc == KV_ERR_ARGUMENT ? KV_ERR_NOT_SUPPORTED : KV_ERR_NO_MEMORY;
  if (const int filled = ForPictureBands(
          next, pic,
          [&](uint32_t, uint8_t* d, const uint8_t* s, uint32_t w, uint32_t count) {
            return step(d, next.uiWidthBytes, s, w, count);
          }))
    return filled;
  std::swap(static_cast<SKvPicBuf&>(next), *pic);
  return KV_OK;
}

}  // namespace

int KV_PicBufConvertFormat(SKvPicBuf* pic, uint32_t comps, uint32_t bits) {
  if (!pic || !PicHolds(pic)) return KV_ERR_INVALID_DATA;
  if (comps != 1 && comps != 3 && comps != pic->uiComp) return KV_ERR_ARGUMENT;
  if (bits == 0 || bits > 16 || pic->uiBpc == 0 || pic->uiBpc > 16) return KV_ERR_NOT_SUPPORTED;
  if (pic->uiWidth == 0 || pic->uiHeight == 0) return KV_ERR_INVALID_DATA;
  ScopedPicBuf deeper, grey, expanded;
  if (bits != pic->uiBpc) {
    const uint32_t from = pic->uiBpc, n = pic->uiComp;
    const uint32_t srcRow = pic->uiWidthBytes;
    if (const int rc = Replace(pic, deeper, bits, n,
                               [&](uint8_t* d, uint32_t dstRow, const uint8_t* s, uint32_t w,
                                   uint32_t c) {
                                 return KV_ConvertBits(d, bits, dstRow, s, from, srcRow, n, w, c);
                               }))
      return rc;
  }
  if (comps == pic->uiComp) return KV_OK;
  if (pic->uiComp != 1) {
    const uint32_t n = pic->uiComp, srcRow = pic->uiWidthBytes;
    if (const int rc = Replace(
            pic, grey, bits, 1,
            [&](uint8_t* d, uint32_t dstRow, const uint8_t* s, uint32_t w, uint32_t c) {
              return KV_ReduceToGray(d, dstRow, s, n, srcRow, nullptr, bits, w, c);
            }))
      return rc;
  }
  if (comps == 1) return KV_OK;
  const uint32_t srcRow = pic->uiWidthBytes;
  return Replace(pic, expanded, bits, comps,
                 [&](uint8_t* d, uint32_t dstRow, const uint8_t* s, uint32_t w, uint32_t c) {
                   return KV_ExpandGray(d, comps, dstRow, s, srcRow, bits, w, c);
                 });
}
