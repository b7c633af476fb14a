// Point arithmetic over whole float pictures.

#include "base/result_codes.h"
#include "imaging/float_arith.h"
#include "imaging/float_kernels.h"
#include "imaging/float_pic_checks.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

using BinaryKernel = int(float*, uint32_t, const float*, uint32_t, const float*, uint32_t,
                         uint32_t, uint32_t, uint64_t);
using ConstKernel = int(float*, uint32_t, const float*, uint32_t, uint32_t, uint32_t, uint64_t,
                        float);

// Sound pictures all of the format of the first.
template <class... P>
bool OneFormat(const SKvFloatPicBuf* first, const P*... rest) {
  // A fold over the rest: each is checked for soundness and compared with first only; a single
  // argument needs only to be sound.
  return IsSound(first) && ((IsSound(rest) && SameFormat(*first, *rest)) && ...);
}

int Binary(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a, const SKvFloatPicBuf* b,
           BinaryKernel* kernel) {
  if (!OneFormat(dst, a, b)) return KV_ERR_INVALID_DATA;
  // The component count, width and pixel count come from dst; the format check makes them equal
  // for a and b.
  return kernel(dst->pData, dst->uiWidthBytes, a->pData, a->uiWidthBytes, b->pData,
                b->uiWidthBytes, dst->uiComp, dst->uiWidth, PixelCount(*dst));
}

int WithConst(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, float k, ConstKernel* kernel) {
  if (!OneFormat(dst, src)) return KV_ERR_INVALID_DATA;
  return kernel(dst->pData, dst->uiWidthBytes, src->pData, src->uiWidthBytes, dst->uiComp,
                dst->uiWidth, PixelCount(*dst), k);
}

// dst = op(src, k[c]) for every component c.
template <class Op>
int PerComponent(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, const float* k, Op op) {
  // k must hold at least uiComp values, one for each component.
  if (!k || !OneFormat(dst, src)) return KV_ERR_INVALID_DATA;
  const uint32_t comps = dst->uiComp;
  return ForEachRow(
      dst->uiWidth, PixelCount(*dst),
      [&](float* d, const float* s) {
        for (size_t x = 0; x < dst->uiWidth; ++x)
          for (uint32_t c = 0; c < comps; ++c) d[x * comps + c] = op(s[x * comps + c], k[c]);
      },
      MakeRows(dst->pData, dst->uiWidthBytes & ~3u, size_t{comps} * dst->uiWidth),
      MakeRows<const float>(src->pData, src->uiWidthBytes & ~3u,
               size_t{comps} * dst->uiWidth));
}

}  // namespace

int KV_FloatPicBufAdd(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a, const SKvFloatPicBuf* b) {
  return Binary(dst, a, b, KV_AddFloat);
}
int KV_FloatPicBufSubtract(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a, const SKvFloatPicBuf* b) {
  return Binary(dst, a, b, KV_SubtractFloat);
}
int KV_FloatPicBufMultiply(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a, const SKvFloatPicBuf* b) {
  return Binary(dst, a, b, KV_MultiplyFloat);
}
int KV_FloatPicBufDivide(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a, const SKvFloatPicBuf* b) {
  return Binary(dst, a, b, KV_DivideFloat);
}
int KV_FloatPicBufAddConst(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, float k) {
  return WithConst(dst, src, k, KV_AddConstFloat);
}
int KV_FloatPicBufScale(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, float k) {
  return WithConst(dst, src, k, KV_ScaleFloat);
}
int KV_FloatPicBufSubtractFromConst(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, float k) {
  return WithConst(dst, src, k, KV_SubtractFromConstFloat);
}
int KV_FloatPicBufReciprocalScaled(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, float k) {
  return WithConst(dst, src, k, KV_ReciprocalScaledFloat);
}
int KV_FloatPicBufAbs(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src) {
  if (!OneFormat(dst, src)) return KV_ERR_INVALID_DATA;
  return KV_AbsFloat(dst->pData, dst->uiWidthBytes, src->pData, src->uiWidthBytes, dst->uiComp,
                     dst->uiWidth, PixelCount(*dst));
}

int KV_FloatPicBufMultiplyPair(SKvFloatPicBuf* dst1, SKvFloatPicBuf* dst2,
                               const SKvFloatPicBuf* a1, const SKvFloatPicBuf* a2,
                               const SKvFloatPicBuf* b1, const SKvFloatPicBuf* b2) {
  // All six pictures are checked before anything is written; dst1 = a1 x b1 is computed first, and
  // dst2 = a2 + b2 is skipped if that fails.
  if (!OneFormat(dst1, dst2, a1, a2, b1, b2)) return KV_ERR_INVALID_DATA;
  const int rc = KV_FloatPicBufMultiply(dst1, a1, b1);
  return rc != KV_OK ? rc : KV_FloatPicBufAdd(dst2, a2, b2);
}

int KV_FloatPicBufDividePair(SKvFloatPicBuf* dst1, SKvFloatPicBuf* dst2, const SKvFloatPicBuf* a1,
                             const SKvFloatPicBuf* a2, const SKvFloatPicBuf* b1,
                             const SKvFloatPicBuf* b2) {
  // Same order as the multiply pair: dst1 = a1 / b1, then dst2 = a2 - b2 only if the first
  // succeeded.
  if (!OneFormat(dst1, dst2, a1, a2, b1, b2)) return KV_ERR_INVALID_DATA;
  const int rc = KV_FloatPicBufDivide(dst1, a1, b1);
  return rc != KV_OK ? rc : KV_FloatPicBufSubtract(dst2, a2, b2);
}

int KV_FloatPicBufConjugatePair(SKvFloatPicBuf* dst1, SKvFloatPicBuf* dst2,
                                const SKvFloatPicBuf* src1, const SKvFloatPicBuf* src2) {
  if (!OneFormat(dst1, dst2, src1, src2)) return KV_ERR_INVALID_DATA;
  // dst1 is a copy of src1 and dst2 is src2 negated by a scale of -1.
  const int rc = KV_FloatPicBufCopy(dst1, src1);
  return rc != KV_OK ? rc : KV_FloatPicBufScale(dst2, src2, -1.0f);
}

int KV_FloatPicBufMinWithConsts(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, const float* k) {
  // Returns v unless c < v, so a NaN in either v or k leaves v unchanged; the maximum below
  // behaves the same way.
  return PerComponent(dst, src, k, [](float v, float c) { return c < v ? c : v; });
}
int KV_FloatPicBufMaxWithConsts(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, const float* k) {
  return PerComponent(dst, src, k, [](float v, float c) { return v < c ? c : v; });
}
int KV_FloatPicBufSubtractConsts(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, const float* k) {
  return PerComponent(dst, src, k, [](float v, float c) { return v - c; });
}

int KV_FloatPicBufSubtractMin(SKvFloatPicBuf* pic) {
  float lo = 0, hi = 0;
  // A minimum above the maximum, or any failure of the search, is treated as invalid.
  if (KV_FloatPicBufGetMinMax(pic, &lo, &hi) != KV_OK || lo > hi) return KV_ERR_INVALID_DATA;
  // Adds -lo in place, so the smallest value becomes 0; values spanning 3 to 10 become 0 to 7.
  return KV_AddConstFloat(pic->pData, pic->uiWidthBytes, pic->pData, pic->uiWidthBytes,
                          pic->uiComp, pic->uiWidth, PixelCount(*pic), -lo);
}
