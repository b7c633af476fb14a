#pragma once

// One-component integer planes and float data: sums of planes, scaling of
// float arrays, conversions to and from float pictures, and padded float
// arrays with the padded filter built on them.
//
// Planes are one-component pictures with bytes (1..8 bits) or 16-bit words
// (9..16 bits); the members named 8 and 16 take only their own kind, the
// others pick by depth. Float pictures have one component. Plain float
// arrays are contiguous width x height values. Every function returns 0, or
// -9 with nothing written for a null argument, a picture without data, of
// another kind or whose block does not hold its rows, or sizes that do not
// match as each says.

#include <cstdint>

#include "imaging/float_pic_buf.h"
#include "imaging/pic_buf.h"

// sums[y x width + x] += sample (x, y) over the plane.
int KV_AccumulatePicBuf8(float* sums, const SKvPicBuf* plane);
int KV_AccumulatePicBuf16(float* sums, const SKvPicBuf* plane);
int KV_AccumulatePicBuf(float* sums, const SKvPicBuf* plane);

// Every value divided by divisor; -4 for a null array or a divisor that is
// 0 or not a number (nothing written).
int KV_DivideFloats(float* array, uint32_t width, uint32_t height, float divisor);

// Plane into a float picture of its width and height: the sample as it is
// (8), or sample x 256 / 2^bits, onto the 8-bit range (16).
int KV_PicBufToFloat8(SKvFloatPicBuf* dst, const SKvPicBuf* src);
int KV_PicBufToFloat16(SKvFloatPicBuf* dst, const SKvPicBuf* src);
// Float picture into a plane of its width and height. 8: v = value + 0.5
// (single precision), 255 from v >= 255, trunc(v) for 0 < v < 255, else 0.
// 16: v = value x 2^bits / 256 + 0.5 (double), M = 2^bits - 1, M from
// v >= M, trunc(v) for 0 < v < M, else 0. Not a number gives 0.
int KV_FloatToPicBuf8(SKvPicBuf* dst, const SKvFloatPicBuf* src);
int KV_FloatToPicBuf16(SKvPicBuf* dst, const SKvFloatPicBuf* src);

// Zeroes the paddedWidth x paddedHeight array and writes the plane's
// samples at column marginX, row marginY; the array must hold the plane
// with both margins on every side.
int KV_PadPicBufToFloat(float* dst, uint32_t paddedWidth, uint32_t paddedHeight, uint32_t marginX,
                        uint32_t marginY, const SKvPicBuf* src);
// Reads the plane's width x height values from column marginX, row marginY
// of the padded array (rows paddedWidth apart): floor(value + 0.5) limited
// to 0 .. 2^bits - 1, not a number giving 0. The array must hold the plane
// with both margins on every side.
int KV_UnpadFloatToPicBuf(SKvPicBuf* dst, const float* src, uint32_t paddedWidth,
                          uint32_t paddedHeight, uint32_t marginX, uint32_t marginY);

// src padded by 30 on every side into a float array, the padded-array
// filter, and the centre back into dst, a plane of src's width and height.
// -9 for planes that do not fit and when the work arrays cannot be had; no
// filter has been chosen for the padded arrays, so otherwise -2. dst is
// never written.
int KV_PicBufPaddedFilter(SKvPicBuf* dst, const SKvPicBuf* src);
