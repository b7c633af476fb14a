#pragma once

// Operations on whole pictures: a per-component constant, a fill or a
// binary-mask painting run over every pixel through the pixel-format
// dispatchers, and two-picture combinations sample by sample.
//
// Pictures are checked first: a null picture, a picture whose block is
// missing or smaller than its rows, or pictures that do not match give -9
// with nothing written. The wrappers then answer what their dispatcher
// answers (-2 for a depth or layout it does not serve, -3 out of memory),
// never 0 for work not done.

#include <cstdint>

struct SKvPicBuf;
struct SKvBinBuf;

// dst and src of the same width, height, depth and components.
int KV_PicBufDivideByConst(SKvPicBuf* dst, const SKvPicBuf* src, const double* divisors);
int KV_PicBufMultiplyByConst(SKvPicBuf* dst, const SKvPicBuf* src, const double* factors);
int KV_PicBufSubtractConst(SKvPicBuf* dst, const SKvPicBuf* src, const int32_t* values);
int KV_PicBufAddConst(SKvPicBuf* dst, const SKvPicBuf* src, const int32_t* addends);
int KV_PicBufAddConstWrap(SKvPicBuf* dst, const SKvPicBuf* src, const int32_t* addends);
// One constant per component, cut to the sample width (bytes up to 8 bits,
// 16 bits up to 16); deeper pictures give -2.
int KV_PicBufMaxWithConst(SKvPicBuf* dst, const SKvPicBuf* src, const uint32_t* constants);
int KV_PicBufMinWithConst(SKvPicBuf* dst, const SKvPicBuf* src, const uint32_t* constants);
// Every pixel set to pixel (one u32 per component, cut likewise).
int KV_PicBufFill(SKvPicBuf* pic, const uint32_t* pixel);
// The colour where the mask (of the picture's width and height) is set, 0
// elsewhere. colour holds one pixel in its bytes in memory order; a pixel
// whose storage is wider than its 8 bytes gives -9.
int KV_PicBufPaintBinary(SKvPicBuf* dst, const SKvBinBuf* mask, uint64_t colour);
// The same with a pointer to one pixel of the picture's format.
int KV_PicBufPaintBinaryPixel(SKvPicBuf* dst, const SKvBinBuf* mask, const void* pixel);

// Two-picture operations over the common area (smallest width, height and
// component count) of dst, a and b, for samples of 1..16 bits (-2 deeper).
// Blend: a and b weighted percent : 100 - percent, as
// floor((floor(2 a p / 100) + floor(2 b (100 - p) / 100)) / 2); all three of
// one depth and component count; percent above 100 gives -4. The masked
// forms take optional 8-bit masks (null: set everywhere) read at the same
// pixel: the operation where both are set, b where only maskB is, a
// elsewhere.
int KV_PicBufBlend(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b, uint32_t percent);
int KV_PicBufBlendMasked(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* maskA,
                         const SKvPicBuf* b, const SKvPicBuf* maskB, uint32_t percent);
// a and b of one depth; results clamped to 0 .. 2^(dst depth) - 1. When the
// destination holds bytes and the sources 16-bit samples (or the other way
// round), each value passes through the 8-bit scale (v / 2^(bits - 8), then
// trunc(v x 2^(dstBits - 8))).
int KV_PicBufSubtract(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b, bool swap);
int KV_PicBufAdd(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b);
int KV_PicBufAbsDiff(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b);
int KV_PicBufAbsDiffMasked(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* maskA,
                           const SKvPicBuf* b, const SKvPicBuf* maskB);
int KV_PicBufMax(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b);
int KV_PicBufMin(SKvPicBuf* dst, const SKvPicBuf* a, const SKvPicBuf* b);

// Changes a picture's depth (KV_ConvertBits: shifts only) and then its
// component count to 1 (KV_ReduceToGray with the default weights) or 3 (a
// grey picture expanded; several components reduced to grey first), each
// step into a new block that replaces the old one; comps may also be the
// present count. 0; -9 for a null, empty or short picture; -4 for another
// component count; -2 for depths outside 1..16; -3 out of memory. On a
// failure the picture keeps the last step that succeeded.
int KV_PicBufConvertFormat(SKvPicBuf* pic, uint32_t comps, uint32_t bits);
