// Resampling of float pictures through the float resampling kernels.

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/float_pic_buf.h"
#include "imaging/float_pic_checks.h"
#include "imaging/resample.h"

using namespace kv::detail;

namespace {

bool Resamplable(const SKvFloatPicBuf* dst, const SKvFloatPicBuf* src) {
  return IsSound(dst) && IsSound(src) && dst->uiBpc == src->uiBpc && dst->uiComp == src->uiComp;
}

bool Packed(const SKvFloatPicBuf& p) {
  // Both sides are computed in 64 bits, so a product past 32 bits still compares correctly.
  return uint64_t{p.uiWidthBytes} == uint64_t{p.uiWidth} * p.uiComp * sizeof(float);
}

// The picture the resampler reads: src itself, or a packed copy of it when
// its rows end in padding (the resampler takes a picture's width from its
// row bytes, so padding would be read as columns) or when it shares memory
// with dst. Null when the copy cannot be had.
const SKvFloatPicBuf* ResamplerSource(const SKvFloatPicBuf& src, const SKvFloatPicBuf& dst,
                                      ScopedFloatPic& copy) {
  // The copy is made with KV_FloatPicBufAllocCopy, which accepts only 32-bit sources. Any failure
  // of that call yields null.
  if (Packed(src) && !SharesMemory(src, dst)) return &src;
  return KV_FloatPicBufAllocCopy(&copy, &src) == KV_OK ? &copy : nullptr;
}

bool RectInside(const SKvFloatPicBuf& p, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  // The sums are widened to 64 bits so the corner cannot wrap past the picture's edge.
  return uint64_t{x} + w <= p.uiWidth && uint64_t{y} + h <= p.uiHeight;
}

float* PixelAt(const SKvFloatPicBuf& p, uint32_t x, uint32_t y) {
  // The offset is counted in floats, using the picture's own stride and component count.
  return p.pData + y * FloatStride(p) + size_t{x} * p.uiComp;
}

template <class Resampler>
int ResampleWhole(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode,
                  Resampler resampler) {
  // copy lives in this frame, so a packed copy stays valid until the resampler returns and is
  // freed afterwards.
  ScopedFloatPic copy;
  const SKvFloatPicBuf* s = ResamplerSource(*src, *dst, copy);
  if (!s) return KV_ERR_NO_MEMORY;
  // The whole source is passed, from origin 0, 0 at its full width and height. dst is written
  // through its own row bytes.
  return resampler(dst->pData, dst->uiComp, dst->uiWidthBytes, dst->uiWidth, dst->uiHeight,
                   s->pData, s->uiWidthBytes, s->uiHeight, 0, 0, s->uiWidth, s->uiHeight, mode);
}

}  // namespace

int KV_FloatPicBufResample(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode) {
  if (!Resamplable(dst, src)) return KV_ERR_INVALID_DATA;
  return ResampleWhole(dst, src, mode, KV_FloatResample);
}

int KV_FloatPicBufResampleMasked(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode) {
  if (!Resamplable(dst, src) || src->uiComp != 1) return KV_ERR_INVALID_DATA;
  return ResampleWhole(dst, src, mode, KV_FloatResampleMasked);
}

int KV_FloatPicBufResampleRect(SKvFloatPicBuf* dst, uint32_t dstX, uint32_t dstY, uint32_t dstW,
                               uint32_t dstH, const SKvFloatPicBuf* src, uint32_t srcX,
                               uint32_t srcY, uint32_t srcW, uint32_t srcH, uint32_t mode) {
  if (!Resamplable(dst, src) || !RectInside(*dst, dstX, dstY, dstW, dstH) ||
      !RectInside(*src, srcX, srcY, srcW, srcH))
    return KV_ERR_INVALID_DATA;
  // Equal sizes need no filtering, so no resampler and no packed copy are used. CopyRectAt repeats
  // the format checks.
  if (dstW == srcW && dstH == srcH)
    return KV_FloatPicBufCopyRectAt(dstX, dstY, dstW, dstH, dst, srcX, srcY, src);
  ScopedFloatPic copy;
  const SKvFloatPicBuf* s = ResamplerSource(*src, *dst, copy);
  if (!s) return KV_ERR_NO_MEMORY;
  // Both pixel pointers come from the picture actually read. When s is the packed copy, the
  // offsets therefore use the copy's stride rather than src's.
  return KV_FloatResample(PixelAt(*dst, dstX, dstY), dst->uiComp, dst->uiWidthBytes, dstW, dstH,
                          PixelAt(*s, srcX, srcY), s->uiWidthBytes, s->uiHeight, srcX, srcY, srcW,
                          srcH, mode);
}

int KV_FloatPicBufResize(SKvFloatPicBuf* pic, uint32_t newWidth, uint32_t newHeight, uint32_t mode,
                         bool scaleValues) {
  if (!IsSound(pic) || pic->uiBpc != 32 || newWidth == 0 || newHeight == 0)
    return KV_ERR_INVALID_DATA;
  // Example: width 200 with 3 components gives 2400 row bytes. These and the total size are
  // computed in 64 bits before the 32-bit check.
  const uint64_t rowBytes = uint64_t{newWidth} * pic->uiComp * sizeof(float);
  const uint64_t size = rowBytes * newHeight;
  if (size == 0 || size > UINT32_MAX) return KV_ERR_INVALID_DATA;
  // resized starts as a copy of the record, so depth, components and range carry over until they
  // are overwritten below.
  SKvFloatPicBuf resized = *pic;
  resized.uiWidth = newWidth;
  resized.uiHeight = newHeight;
  resized.uiWidthBytes = static_cast<uint32_t>(rowBytes);
  resized.uiSize = static_cast<uint32_t>(size);
  // The new block is zeroed and packed. It is separate from pic's block, so ResampleWhole copies
  // pic only if pic's rows are padded.
  resized.pData = static_cast<float*>(KV_Alloc(KV_ALLOC_ZERO, size));
  if (!resized.pData) return KV_ERR_INVALID_DATA;
  const int rc = ResampleWhole(&resized, pic, mode, KV_FloatResample);
  if (rc != KV_OK) {
    // On a resampling failure only the new block is released, and pic is left exactly as it was.
    KV_Free(resized.pData);
    return rc;
  }
  if (scaleValues) {
    // The factor is the mean of the two axis scale factors. Example: 100 x 50 resized to 200 x 100
    // gives (2 + 2) / 2 = 2.
    const float factor =
        (float(newWidth) / float(pic->uiWidth) + float(newHeight) / float(pic->uiHeight)) / 2;
    // The block is packed, so every float in it is a sample and the whole block is scaled.
    for (uint64_t i = 0; i < size / sizeof(float); ++i) resized.pData[i] *= factor;
  }
  // The old block is freed only after the new picture is complete. The record then takes the new
  // one.
  KV_Free(pic->pData);
  resized.fMin = resized.fMax = 0.0f;
  *pic = resized;
  return KV_OK;
}
