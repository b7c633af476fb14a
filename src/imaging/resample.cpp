// The resampling entry points: argument checks, then the kernel family of
// the mode (resample_kernels.h).

#include "imaging/resample.h"

#include <cstdint>

#include "base/result_codes.h"
#include "imaging/dispatch_depth.h"
#include "imaging/pic_buf_checks.h"
#include "imaging/resample_kernels.h"

using namespace kv::detail;

namespace {

// Rows of rowSamples samples of b bytes, rowBytes apart: each row must be
// addressable with 32-bit offsets, and several rows must neither overlap nor
// leave a row start unaligned for its samples.
bool RowsFit(const void* first, uint32_t rowBytes, uint64_t rowSamples, uint32_t b, uint32_t rows) {
  // rowSamples is 64-bit, so the byte product cannot wrap. For 300 samples of 2 bytes a row needs
  // 600 bytes: rowBytes 600 passes, 601 fails alignment and 598 makes rows overlap. A single row
  // needs no valid rowBytes.
  if (rowSamples * b > UINT32_MAX || reinterpret_cast<uintptr_t>(first) % b != 0) return false;
  return rows <= 1 || (rowBytes % b == 0 && rowBytes >= rowSamples * b);
}

// Mode 4 takes the area average only for reductions by more than two in both
// directions of a rectangle at the source's origin, of its full height and
// of more than 999,999 pixels.
bool LargeShrink(const ResampleTarget& dst, const ResampleSource& src) {
  // The ratios are in double: 3000 into 1000 is 3 and qualifies, 2000 into 1000 is exactly 2 and
  // does not. A 3000 x 2000 source into 1000 x 600 has 6,000,000 pixels and takes the area
  // average.
  return static_cast<double>(src.rectW) / dst.width > 2.0 &&
         static_cast<double>(src.rectH) / dst.height > 2.0 && src.rectH == src.height &&
         src.rectX == 0 && src.rectY == 0 && uint64_t{src.rectW} * src.rectH > 999999;
}

// Modes 2 and 3 filter, every other mode takes the nearest pixel.
int FilterOrNearest(SampleKind kind, const ResampleTarget& dst, const ResampleSource& src,
                    uint32_t comps, uint32_t mode) {
  // The last argument is the filter's support, 3 for the B-spline and 2 for the triangle.
  if (mode == 2) return FilteredResize(kind, dst, src, comps, KV_QuadBSplineFilter, 3);
  if (mode == 3) return FilteredResize(kind, dst, src, comps, KV_TriangleFilter, 2);
  return NearestResize(kind, dst, src, comps);
}

// Shared by plain and masked floats. The source width is derived from the row bytes by integer
// division: 1000 bytes with 3 components give 250 floats and 83 pixels.
int FloatResample(SampleKind kind, float* dst, uint32_t comps, uint32_t dstRowBytes, uint32_t dstW,
                  uint32_t dstH, const float* src, uint32_t srcRowBytes, uint32_t srcH,
                  uint32_t rectX, uint32_t rectY, uint32_t rectW, uint32_t rectH, uint32_t mode) {
  // An empty destination returns before any pointer is checked, so null pointers with a zero size
  // still succeed.
  if (dstW == 0 || dstH == 0) return KV_OK;
  if (!dst || !src || comps == 0 || (kind == SampleKind::kMaskedFloat && comps != 1) ||
      rectW == 0 || rectH == 0 || srcH == 0)
    return KV_ERR_ARGUMENT;
  const uint32_t width = srcRowBytes / 4 / comps;
  // width is 0 when a row holds fewer than 4 x comps bytes.
  if (width == 0 || rectX >= width || rectY >= srcH) return KV_ERR_ARGUMENT;
  // Since width comes from srcRowBytes, the source check mostly tests alignment and the row-size
  // limit.
  if (!RowsFit(dst, dstRowBytes, uint64_t{dstW} * comps, 4, dstH) ||
      !RowsFit(src, srcRowBytes, uint64_t{width} * comps, 4, srcH))
    return KV_ERR_ARGUMENT;
  const ResampleTarget t{dst, dstRowBytes, dstW, dstH};
  const ResampleSource s{src, srcRowBytes, width, srcH, rectX, rectY, rectW, rectH};
  // Floats never reach the area average, so modes 4 and 5 fall through to the nearest pixel.
  return FilterOrNearest(kind, t, s, comps, mode);
}

}  // namespace

int KV_Resample(void* dst, uint32_t comps, uint32_t dstRowBytes, uint32_t bits, uint32_t dstW,
                uint32_t dstH, const void* src, uint32_t srcRowBytes, uint32_t srcW, uint32_t srcH,
                uint32_t rectX, uint32_t rectY, uint32_t rectW, uint32_t rectH, uint32_t mode) {
  // Depth is checked before the empty-destination shortcut, so unsupported bits give -2 even when
  // nothing would be written.
  const DepthClass depth = DepthOf(bits);
  if (depth != DepthClass::k8 && depth != DepthClass::k16) return KV_ERR_NOT_SUPPORTED;
  if (dstW == 0 || dstH == 0) return KV_OK;
  if (!dst || !src || comps == 0 || srcW == 0 || srcH == 0 || rectW == 0 || rectH == 0 ||
      rectX >= srcW || rectY >= srcH)
    return KV_ERR_ARGUMENT;
  // b is the sample size in bytes, used for both alignment and row length.
  const uint32_t b = depth == DepthClass::k8 ? 1 : 2;
  if (!RowsFit(dst, dstRowBytes, uint64_t{dstW} * comps, b, dstH) ||
      !RowsFit(src, srcRowBytes, uint64_t{srcW} * comps, b, srcH))
    return KV_ERR_ARGUMENT;
  const SampleKind kind = depth == DepthClass::k8 ? SampleKind::k8 : SampleKind::k16;
  const ResampleTarget t{dst, dstRowBytes, dstW, dstH};
  const ResampleSource s{src, srcRowBytes, srcW, srcH, rectX, rectY, rectW, rectH};
  if (mode == 5 || (mode == 4 && LargeShrink(t, s))) {
    // Enlargements by more than two have no blocks to average: the nearest
    // pixel is their area average.
    return AreaBlocksFit(t, s) ? AreaShrink(kind, t, s, comps) : NearestResize(kind, t, s, comps);
  }
  // Mode 4 without a large shrink takes the B-spline filter of mode 2.
  return FilterOrNearest(kind, t, s, comps, mode == 4 ? 2 : mode);
}

int KV_ResampleWindow(void* dst, uint32_t winW, uint32_t winH, uint32_t comps, uint32_t dstRowBytes,
                      uint32_t bits, uint32_t fullW, uint32_t fullH, uint32_t winX, uint32_t winY,
                      const void* src, uint32_t srcX, uint32_t srcY, uint32_t srcBufW,
                      uint32_t srcBufH, uint32_t srcFullW, uint32_t srcFullH, uint32_t srcRowBytes,
                      int32_t mode, const void* fill) {
  // A zero virtual size is reported as -9 before the depth and empty-window checks.
  if (fullW == 0 || fullH == 0) return KV_ERR_INVALID_DATA;
  const DepthClass depth = DepthOf(bits);
  if (depth != DepthClass::k8 && depth != DepthClass::k16) return KV_ERR_NOT_SUPPORTED;
  if (winW == 0 || winH == 0) return KV_OK;
  // The window bounds are summed in 64 bits, so winX 4,294,967,295 plus winW 1 exceeds fullW
  // instead of wrapping to 0.
  if (!dst || !fill || comps == 0 || srcFullW == 0 || srcFullH == 0 ||
      uint64_t{winX} + winW > fullW || uint64_t{winY} + winH > fullH)
    return KV_ERR_ARGUMENT;
  const uint32_t b = depth == DepthClass::k8 ? 1 : 2;
  // A zero buffer width or height means no source pixels: src may then be null, and zero buffer
  // sizes are passed on.
  const bool hasBuffer = srcBufW != 0 && srcBufH != 0;
  // The fill pixel must be aligned for one sample of the destination depth.
  if (!RowsFit(dst, dstRowBytes, uint64_t{winW} * comps, b, winH) ||
      reinterpret_cast<uintptr_t>(fill) % b != 0 ||
      (hasBuffer && (!src || !RowsFit(src, srcRowBytes, uint64_t{srcBufW} * comps, b, srcBufH))))
    return KV_ERR_ARGUMENT;
  const SampleKind kind = depth == DepthClass::k8 ? SampleKind::k8 : SampleKind::k16;
  const ResampleWindow w{dst, dstRowBytes, fullW, fullH, winX, winY, winW, winH};
  const ResampleBuffer s{
      src,      srcRowBytes, srcX, srcY, hasBuffer ? srcBufW : 0, hasBuffer ? srcBufH : 0,
      srcFullW, srcFullH,    fill};
  // mode is signed here; negative modes, like 0, 1 and 4 and above, take the nearest pixel.
  if (mode == 2) return FilteredWindow(kind, w, s, comps, KV_QuadBSplineFilter, 3);
  if (mode == 3) return FilteredWindow(kind, w, s, comps, KV_TriangleFilter, 2);
  return NearestWindow(kind, w, s, comps);
}

int KV_FloatResample(float* dst, uint32_t comps, uint32_t dstRowBytes, uint32_t dstW, uint32_t dstH,
                     const float* src, uint32_t srcRowBytes, uint32_t srcH, uint32_t rectX,
                     uint32_t rectY, uint32_t rectW, uint32_t rectH, uint32_t mode) {
  return FloatResample(SampleKind::kFloat, dst, comps, dstRowBytes, dstW, dstH, src, srcRowBytes,
                       srcH, rectX, rectY, rectW, rectH, mode);
}

int KV_FloatResampleMasked(float* dst, uint32_t comps, uint32_t dstRowBytes, uint32_t dstW,
                           uint32_t dstH, const float* src, uint32_t srcRowBytes, uint32_t srcH,
                           uint32_t rectX, uint32_t rectY, uint32_t rectW, uint32_t rectH,
                           uint32_t mode) {
  return FloatResample(SampleKind::kMaskedFloat, dst, comps, dstRowBytes, dstW, dstH, src,
                       srcRowBytes, srcH, rectX, rectY, rectW, rectH, mode);
}

// The rectangle is the whole source at its origin, so mode 4 takes the area average whenever both
// ratios exceed 2 and the source has more than 999,999 pixels.
int KV_PicBufResample(SKvPicBuf* dst, const SKvPicBuf* src, uint32_t mode) {
  if (!dst || !src || dst->uiBpc != src->uiBpc || dst->uiComp != src->uiComp || !PicHolds(dst) ||
      !PicHolds(src))
    return KV_ERR_INVALID_DATA;
  return KV_Resample(dst->pData, dst->uiComp, dst->uiWidthBytes, dst->uiBpc, dst->uiWidth,
                     dst->uiHeight, src->pData, src->uiWidthBytes, src->uiWidth, src->uiHeight, 0,
                     0, src->uiWidth, src->uiHeight, mode);
}
