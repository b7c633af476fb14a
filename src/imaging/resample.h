#pragma once

// Resampling: changing the size of pixel data.
//
// Integer pictures hold 8-bit samples (bits 8) or 16-bit samples (bits 9 to
// 16, not masked to the significant bits); float pictures 32-bit floats.
// Components are interleaved and rows lie row-bytes apart. Modes:
//   0, 1, 6 and above  nearest neighbour
//   2                  quadratic B-spline filter
//   3                  triangle filter
//   4                  KV_Resample: area average for a reduction by more than
//                      two in both directions of a rectangle at the source's
//                      origin, of its full height and over 999,999 pixels;
//                      else the B-spline filter. Elsewhere nearest neighbour.
//   5                  KV_Resample: area average. Elsewhere nearest neighbour.
// The work is split in bands of destination rows among the threads of the
// shared row pool (lut/row_bands.h); the result does not depend on how many
// threads take part.
//
// Results: 0; -2 for bits other than 8 and 9..16; -3 when a temporary buffer
// cannot be had; -4 for a null pointer, a zero component count or source
// size, a rectangle that starts outside its source picture, a window outside
// its virtual picture, or rows that overlap or are not aligned for their
// samples; -9 for KV_ResampleWindow with a zero virtual size and for
// KV_PicBufResample with pictures that do not match. An empty destination
// (a zero width or height) is complete at once. On failure nothing is
// written.

#include <cstdint>

struct SKvPicBuf;

// The value of a missing sample of the masked float resampling.
constexpr float kKvMissingSample = -3.4028235e38f;

// Scales the rectW x rectH rectangle whose top-left pixel src addresses, at
// (rectX, rectY) of a srcW x srcH picture, into the whole dstW x dstH
// destination. The filters read context from the rest of the picture and
// repeat its edge pixels; so does a rectangle that reaches past the
// picture's right or bottom edge.
int KV_Resample(void* dst, uint32_t comps, uint32_t dstRowBytes, uint32_t bits, uint32_t dstW,
                uint32_t dstH, const void* src, uint32_t srcRowBytes, uint32_t srcW, uint32_t srcH,
                uint32_t rectX, uint32_t rectY, uint32_t rectW, uint32_t rectH, uint32_t mode);

// Computes the winW x winH window at (winX, winY) of a fullW x fullH virtual
// picture showing the whole srcFullW x srcFullH source picture. src holds
// the srcBufW x srcBufH pixels at (srcX, srcY) of the source picture; a
// destination pixel without source data in it takes the fill pixel (one
// pixel of the destination's format). Modes 2 and 3 filter; all others take
// the nearest pixel.
int KV_ResampleWindow(void* dst, uint32_t winW, uint32_t winH, uint32_t comps, uint32_t dstRowBytes,
                      uint32_t bits, uint32_t fullW, uint32_t fullH, uint32_t winX, uint32_t winY,
                      const void* src, uint32_t srcX, uint32_t srcY, uint32_t srcBufW,
                      uint32_t srcBufH, uint32_t srcFullW, uint32_t srcFullH, uint32_t srcRowBytes,
                      int32_t mode, const void* fill);

// KV_Resample for float pictures, without the area average (modes 4 and 5
// take the nearest pixel). The source picture is (srcRowBytes / 4) / comps
// pixels wide: padding at the end of its rows counts as columns.
int KV_FloatResample(float* dst, uint32_t comps, uint32_t dstRowBytes, uint32_t dstW, uint32_t dstH,
                     const float* src, uint32_t srcRowBytes, uint32_t srcH, uint32_t rectX,
                     uint32_t rectY, uint32_t rectW, uint32_t rectH, uint32_t mode);

// KV_FloatResample of one-component pictures (comps must be 1) whose filters
// leave out missing samples (kKvMissingSample); a destination sample without
// any present source sample is missing.
int KV_FloatResampleMasked(float* dst, uint32_t comps, uint32_t dstRowBytes, uint32_t dstW,
                           uint32_t dstH, const float* src, uint32_t srcRowBytes, uint32_t srcH,
                           uint32_t rectX, uint32_t rectY, uint32_t rectW, uint32_t rectH,
                           uint32_t mode);

// Scales the whole of src into the whole of dst (dst's width and height are
// the target size). -9 for a null picture, a picture whose block does not
// hold its rows, or pictures of different depth or component count;
// otherwise KV_Resample's result.
int KV_PicBufResample(SKvPicBuf* dst, const SKvPicBuf* src, uint32_t mode);

// The filter functions (support 2 and 3 source pixels at scale 1).
double KV_TriangleFilter(double x);
double KV_QuadBSplineFilter(double x);
