/*
 * Runs a picture through an intensity curve. After the format checks, a LUT is allocated with the
 * source depth, one source component and one value per picture component. FillCurve writes the
 * chosen curve into each component's values, and ForPictureBands then applies the LUT band by band
 * from src into dst. Equalisation computes a histogram of the whole source once, before any curve
 * is filled; the other modes are shaped by low and high, and the gamma modes also by gamma.
 */
#include "lut/pic_buf_intensity.h"

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "imaging/pic_buf_checks.h"
#include "imaging/pixel_dispatch.h"
#include "lut/histo.h"
#include "lut/lut.h"
#include "lut/lut_fill.h"

using namespace kv::detail;

namespace {

// Fills the curve of mode into every component's values of the LUT; the
// first refusal stops it.
int FillCurve(SKvLut& lut, const SKvPicBuf& src, uint32_t mode, uint32_t low, uint32_t high,
              double gamma) {
  const uint32_t comps = src.uiComp;
  // Largest destination value: an 8-bit destination gives 255 and a 16-bit one 65535; the 64-bit
  // shift keeps the subtraction from overflowing.
  const uint32_t max = static_cast<uint32_t>((uint64_t{1} << lut.uiDstBpc) - 1);
  // Logarithmic and exponential curves are refused for pictures of more than one component.
  if ((mode == KV_INTENSITY_LOG || mode == KV_INTENSITY_EXP) && comps != 1)
    return KV_ERR_NOT_SUPPORTED;
  SKvHisto histo;
  KV_HistoInit(&histo);
  int rc = KV_OK;
  if (mode == KV_INTENSITY_EQUALIZE) {
    rc = KV_HistoAlloc32(&histo, &src);
    // An allocation that reports success but leaves no buffer counts as out of memory.
    if (rc == KV_OK && !histo.pHisto) rc = KV_ERR_NO_MEMORY;
    if (rc == KV_OK) rc = KV_HistoCompute(&histo, &src, true);
  }
  // The loop stops at the first refusal, so an unknown mode is refused at component 0.
  for (uint32_t c = 0; c < comps && rc == KV_OK; ++c) {
    switch (mode) {
      case KV_INTENSITY_LINEAR:
        rc = KV_LutFillLinear(&lut, c, low, 0, high, max);
        break;
      case KV_INTENSITY_EQUALIZE:
        rc = KV_LutFillEqualize(&lut, c, &histo);
        break;
      case KV_INTENSITY_LOG:
        rc = KV_LutFillLog(&lut, c, low, 0, high, max);
        break;
      case KV_INTENSITY_EXP:
        rc = KV_LutFillExp(&lut, c, low, 0, high, max);
        break;
      case KV_INTENSITY_GAMMA:
        rc = KV_LutFillGamma(&lut, c, low, 0, high, max, gamma);
        break;
      case KV_INTENSITY_GAMMA_WINDOW:
        rc = KV_LutFillGammaWindow(&lut, c, low, 0, high, max, gamma);
        break;
      default:
        rc = KV_ERR_NOT_SUPPORTED;
    }
  }
  // Reached on every path after KV_HistoInit, error paths included.
  KV_HistoFree(&histo);
  return rc;
}

}  // namespace

int KV_PicBufIntensityTransform(SKvPicBuf* dst, const SKvPicBuf* src, uint32_t mode, uint32_t low,
                                uint32_t high, double gamma) {
  if (!dst || !src || !SameFormat(*dst, *src) || !PicHolds(dst) || !PicHolds(src))
    return KV_ERR_INVALID_DATA;
  if (src->uiComp == 0 || src->uiBpc == 0 || src->uiBpc > 16) return KV_ERR_NOT_SUPPORTED;
  // One source component with a value per picture component: each
  // component keeps its own curve.
  SKvLut lut;
  int rc = KV_LutAlloc(&lut, src->uiBpc, 1, dst->uiBpc, src->uiComp);
  // A depth or component count that KV_LutAlloc refuses is reported as not supported; any other
  // failure is reported as no memory.
  if (rc == KV_ERR_ARGUMENT) return KV_ERR_NOT_SUPPORTED;
  if (rc != KV_OK) return KV_ERR_NO_MEMORY;
  rc = FillCurve(lut, *src, mode, low, high, gamma);
  if (rc != KV_OK) return rc;
  // Each band that the callback receives is mapped through the LUT by KV_LutApply, with each
  // picture's own row stride.
  return ForPictureBands(*dst, src,
                         [&](uint32_t, uint8_t* d, const uint8_t* s, uint32_t w, uint32_t count) {
                           return KV_LutApply(d, dst->uiWidthBytes, s, src->uiWidthBytes, &lut,
                                              src->uiComp, src->uiBpc, w, count);
                         });
}
