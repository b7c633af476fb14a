#pragma once

// Point operations on float data: element-wise kernels on raw rows (see
// float_kernels.h for the convention), in-place kernels over packed runs,
// and the picture operations built on them.
//
// Picture operations return -9 when a picture is null, has no data, has rows
// too short for its pixels, or does not match the others as each says; else
// 0. A destination may be one of the sources.

#include <cstdint>

#include "imaging/float_pic_buf.h"

// Two-picture kernels, per value a of a and b of b:
//   Add a + b, Subtract a - b, Multiply a x b,
//   Divide a / b where b is not 0 (NaN is not 0), 0 where b is 0.
#define KV_DECLARE_FLOAT_BINARY(Name)                                                         \
  int KV_##Name##Float(float* dst, uint32_t dstRowBytes, const float* a, uint32_t aRowBytes,  \
                       const float* b, uint32_t bRowBytes, uint32_t components, uint32_t width, \
                       uint64_t pixelCount);
KV_DECLARE_FLOAT_BINARY(Add)
KV_DECLARE_FLOAT_BINARY(Subtract)
KV_DECLARE_FLOAT_BINARY(Multiply)
KV_DECLARE_FLOAT_BINARY(Divide)
#undef KV_DECLARE_FLOAT_BINARY

// Constant kernels, per value v:
//   AddConst v + k, Scale v x k, SubtractFromConst k - v,
//   ReciprocalScaled k / v where v is not 0, 0 where v is 0,
//   MinWithConst min(v, k), MaxWithConst max(v, k).
#define KV_DECLARE_FLOAT_CONST(Name)                                                               \
  int KV_##Name##Float(float* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes, \
                       uint32_t components, uint32_t width, uint64_t pixelCount, float k);
KV_DECLARE_FLOAT_CONST(AddConst)
KV_DECLARE_FLOAT_CONST(Scale)
KV_DECLARE_FLOAT_CONST(SubtractFromConst)
KV_DECLARE_FLOAT_CONST(ReciprocalScaled)
KV_DECLARE_FLOAT_CONST(MinWithConst)
KV_DECLARE_FLOAT_CONST(MaxWithConst)
#undef KV_DECLARE_FLOAT_CONST

int KV_AbsFloat(float* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
                uint32_t components, uint32_t width, uint64_t pixelCount);

// The mean of the components, one value a pixel (0 for 0 components).
int KV_MeanOfComponentsFloat(float* dst, uint32_t dstRowBytes, const float* src,
                             uint32_t srcRowBytes, uint32_t components, uint32_t width,
                             uint64_t pixelCount);

// In place over width x height x components contiguous values: v x k;
// ln(abs(v)) where v is not 0; 1 / v where v is not 0 (0 stays 0).
void KV_ScaleFloatInPlace(float* data, uint32_t width, uint32_t height, uint32_t components,
                          float k);
void KV_LogAbsFloatInPlace(float* data, uint32_t width, uint32_t height, uint32_t components);
void KV_ReciprocalFloatInPlace(float* data, uint32_t width, uint32_t height, uint32_t components);

// The kernels over whole pictures of one width, height, depth and component
// count.
int KV_FloatPicBufAdd(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a, const SKvFloatPicBuf* b);
int KV_FloatPicBufSubtract(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a, const SKvFloatPicBuf* b);
int KV_FloatPicBufMultiply(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a, const SKvFloatPicBuf* b);
int KV_FloatPicBufDivide(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a, const SKvFloatPicBuf* b);
int KV_FloatPicBufAddConst(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, float k);
int KV_FloatPicBufScale(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, float k);
int KV_FloatPicBufSubtractFromConst(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, float k);
int KV_FloatPicBufReciprocalScaled(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, float k);
int KV_FloatPicBufAbs(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src);

// Pairs (all six, or four, pictures of one format): dst1 = a1 x b1 and
// dst2 = a2 + b2; dst1 = a1 / b1 and dst2 = a2 - b2; dst1 = src1 and
// dst2 = -src2.
int KV_FloatPicBufMultiplyPair(SKvFloatPicBuf* dst1, SKvFloatPicBuf* dst2,
                               const SKvFloatPicBuf* a1, const SKvFloatPicBuf* a2,
                               const SKvFloatPicBuf* b1, const SKvFloatPicBuf* b2);
int KV_FloatPicBufDividePair(SKvFloatPicBuf* dst1, SKvFloatPicBuf* dst2, const SKvFloatPicBuf* a1,
                             const SKvFloatPicBuf* a2, const SKvFloatPicBuf* b1,
                             const SKvFloatPicBuf* b2);
int KV_FloatPicBufConjugatePair(SKvFloatPicBuf* dst1, SKvFloatPicBuf* dst2,
                                const SKvFloatPicBuf* src1, const SKvFloatPicBuf* src2);

// One constant a component (k[c], uiComp values): min(v, k[c]),
// max(v, k[c]), v - k[c]. -9 also for a null k.
int KV_FloatPicBufMinWithConsts(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, const float* k);
int KV_FloatPicBufMaxWithConsts(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, const float* k);
int KV_FloatPicBufSubtractConsts(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, const float* k);

// Subtracts the minimum over all components from every value, in place; -9
// also for a picture without a value (empty, or only NaN).
int KV_FloatPicBufSubtractMin(SKvFloatPicBuf* pic);

// Three-component pictures of one width, height and depth; with s2, s1, s0
// the source components: dst 2 = (m0 s2 + m1 s1 + m2 s0) / 100,
// dst 1 = (m3 s2 + m4 s1 + m5 s0) / 100, dst 0 = (m6 s2 + m7 s1 + m8 s0) / 100.
int KV_FloatPicBufColorMatrix(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t m0,
                              int32_t m1, int32_t m2, int32_t m3, int32_t m4, int32_t m5,
                              int32_t m6, int32_t m7, int32_t m8);

// Pictures of one format: dst = dst x a / b where b is not 0, a where b is 0.
// Only one-component pictures are changed.
int KV_FloatPicBufMultiplyRatio(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a,
                                const SKvFloatPicBuf* b);

// src a picture of 8 or 9..16 bits with compA and compB below its component
// count (at least 2), dst of its width and height: component 0 of dst =
// max(r x scale + offset, 0) with r = a / b, or 2^bits - 1 where b is 0.
int KV_FloatPicBufComponentRatio(SKvFloatPicBuf* dst, const SKvPicBuf* src, uint32_t compA,
                                 uint32_t compB, double scale, double offset);

// One-component float picture, one-component 8-bit mask of its size: every
// pixel whose mask byte is non-zero (where true) or zero (where false)
// becomes value.
int KV_FloatPicBufFillMasked(SKvFloatPicBuf* pic, const SKvPicBuf* mask, bool where, float value);

// Every value equal to from (NaN never is) becomes to.
int KV_FloatPicBufReplaceValue(SKvFloatPicBuf* pic, float from, float to);

// dst (one component) = the mean of src's components; one width, height
// and depth.
int KV_FloatPicBufMeanOfComponents(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src);

// Exchanges components 0 and 2 (dst may be src); pictures of one width,
// height, depth and component count of at least 3.
int KV_FloatPicBufSwapRB(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src);

// Exchanges the complete contents of two records.
void KV_FloatPicBufSwap(SKvFloatPicBuf* a, SKvFloatPicBuf* b);

// what 0: same width and height; 1: and depth; 2: and depth and
// components; 3: width, height and components; 4: components; 5: depth;
// 6: depth and components. False for null records and other values.
bool KV_FloatPicBufSameFormat(const SKvFloatPicBuf* a, const SKvFloatPicBuf* b, uint32_t what);

// Both set, a no wider and no higher than b, b within maxWidth x maxHeight.
bool KV_FloatPicBufFitsIn(const SKvFloatPicBuf* a, const SKvFloatPicBuf* b, uint32_t maxWidth,
                          uint32_t maxHeight);
