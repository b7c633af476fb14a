#pragma once

// Float filtering steps: an integral image with box sums, a forward-
// difference squared gradient and edge-stopping weights from it, the
// coefficient images and update step of a diffusion filter, the sum of two
// float pictures, a Gaussian kernel and the bilinear resampling of a square
// kernel. Nothing here allocates.
//
// Float pictures have one component and are read at their own row bytes.
// Operations on pictures return 0, or -9 with nothing written for a null
// picture, one without data, with more than one component or rows too short
// for it, or pictures not of one width and height. Plain arrays are
// contiguous width x height floats; nothing happens for a null array.

#include <cstdint>

#include "imaging/float_pic_buf.h"

// dst = a + b.
int KV_FloatArraysAdd(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a, const SKvFloatPicBuf* b);

// In place: value(x, y) becomes the sum of the values at x' <= x, y' <= y
// (single-precision sums).
void KV_IntegralImage(float* array, uint32_t width, uint32_t height);
// Box sums of side r = size from an integral image, for x in r ..
// width - r - 1 and y in r .. height - r - 1: the sum of the r x r values
// at columns x - r + r/2 + 1 .. x + r/2 and the rows likewise (centred for
// odd r), not below 0. dst elsewhere keeps its values; nothing happens
// unless width and height both exceed 2 x size.
void KV_BoxSumFromIntegral(float* dst, const float* integral, uint32_t width, uint32_t height,
                           uint32_t size);

// dst = (src(x + 1, y) - src(x, y))^2 + (src(x, y + 1) - src(x, y))^2; the
// last column and the last row repeat their neighbour. Needs 2 x 2 pixels.
int KV_SquaredGradient(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src);
// work := KV_SquaredGradient of src, then for each value g of work: weight
// 1 when g < 1e-20 or g < 0.3 k, else 1 - exp(-2.33666 / (g / k)^2) (0
// when k is not above 0).
int KV_EdgeStopWeights(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, SKvFloatPicBuf* work,
                       float k);

// The coefficient images of src read as one run of values (the left of a
// row's first value is the last value of the row above): with L, R, U, D
// the neighbours and C the value, mxMinus = (L + C) / 2, mxPlus = (R + C) /
// 2, cx = -(L + R) / 2 - C, myMinus = (U + C) / 2, myPlus = (D + C) / 2,
// cy = -(U + D) / 2 - C. A missing neighbour (left of the very first value,
// right of the very last, above the first row, below the last) is C.
int KV_DiffusionCoefficients(SKvFloatPicBuf* mxMinus, SKvFloatPicBuf* cx, SKvFloatPicBuf* mxPlus,
                             SKvFloatPicBuf* myMinus, SKvFloatPicBuf* cy, SKvFloatPicBuf* myPlus,
                             const SKvFloatPicBuf* src);
// The same on rows and columns 1 .. size - 2 only; on those rows column 1
// is then copied into column 0 and column width - 2 into column width - 1
// of all six. The first and last rows are not written; pictures smaller
// than 3 x 3 have no interior.
int KV_DiffusionCoefficientsInterior(SKvFloatPicBuf* mxMinus, SKvFloatPicBuf* cx,
                                     SKvFloatPicBuf* mxPlus, SKvFloatPicBuf* myMinus,
                                     SKvFloatPicBuf* cy, SKvFloatPicBuf* myPlus,
                                     const SKvFloatPicBuf* src);
// One update of u: s = centre u(i) + mxMinus u(i - 1) + myMinus u(i - width)
// + mxPlus u(i + 1) + myPlus u(i + width) over the neighbours that exist
// (u read as one run of values), dst = u (s lambda + 1); then each row's
// first and last values repeat their neighbours, and so do the first and
// last rows. Needs 2 x 2 pixels.
int KV_DiffusionStep(SKvFloatPicBuf* dst, const SKvFloatPicBuf* myMinus,
                     const SKvFloatPicBuf* mxMinus, const SKvFloatPicBuf* centre,
                     const SKvFloatPicBuf* mxPlus, const SKvFloatPicBuf* myPlus,
                     const SKvFloatPicBuf* u, float lambda);

// Around the centre (width / 2, height / 2): every element within R =
// max(4 sigma, 3) across and down gets exp(-(dx^2 + dy^2) / sigma^2); then
// the whole picture is divided by the sum of those values. A sigma that is
// not above 0 gives 1 at the centre and 0 around it.
int KV_GaussianKernel(SKvFloatPicBuf* kernel, float sigma);
// Bilinear resampling of a srcSize x srcSize kernel to dstWidth x
// dstHeight, divided by the sum of the results (left as they are when that
// sum is 0).
void KV_ResampleKernelBilinear(float* dst, const float* src, uint32_t dstWidth, uint32_t dstHeight,
                               uint32_t srcSize);
