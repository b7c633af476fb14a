#pragma once

// Float pictures: the record that holds planes of 32-bit float samples, its
// life cycle, copies between pictures, resampling, conversions to and from
// integer pictures and the minimum and maximum searches over a picture.
//
// Every function refuses (with -9) a null record, a record without data
// where data is needed, and a record whose rows cannot hold its pixels (row
// bytes, rounded down to whole floats, shorter than width x components
// floats while there is more than one row).

#include <cstdint>

#include "imaging/pic_buf.h"

// Samples row after row from the top, components interleaved, rows
// uiWidthBytes apart (packed rows: uiWidth x uiComp x 4 bytes). The record
// owns pData (KV_Realloc / KV_Free). fMin and fMax give the nominal value
// range: 0 and 2^bits - 1 for a picture made from an integer picture, cleared
// by KV_FloatPicBufInit, kept by KV_FloatPicBufAlloc.
struct SKvFloatPicBuf {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiWidthBytes;
  uint8_t uiBpc;  // 32 for every picture the library makes
  uint32_t uiComp;
  uint32_t uiSize;  // uiHeight x uiWidthBytes
  float fMin;
  float fMax;
  float* pData;
};

// Every field zero; allocates nothing (an existing block would be forgotten).
void KV_FloatPicBufInit(SKvFloatPicBuf* pic);

// (Re)sizes the block: rowBytes 0 means packed rows. 0; -3 when no block can
// be had, including an empty picture and a size past 32 bits (the format
// fields become 0 and an old block is released); -4 for a null record or
// given row bytes shorter than a row (record unchanged). fMin and fMax stay.
int KV_FloatPicBufAlloc(SKvFloatPicBuf* pic, uint32_t width, uint32_t height, uint32_t rowBytes,
                        uint32_t components, bool zero);

// Releases the block; the other fields keep their values.
void KV_FloatPicBufFree(SKvFloatPicBuf* pic);

// Zeroes the uiSize bytes of the block. 0, or -9 without a record or data.
int KV_FloatPicBufClear(SKvFloatPicBuf* pic);

// dst becomes a packed copy of the whole of a 32-bit src (-9 before dst is
// touched otherwise), or of its columns x0..x1-1 and rows y0..y1-1 (-9 unless
// 0 <= x0 < x1 <= width and 0 <= y0 < y1 <= height). A block that cannot be
// had: -3 (AllocCopy) or -9 (AllocRect), the format fields then 0. dst may be
// src.
int KV_FloatPicBufAllocCopy(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src);
int KV_FloatPicBufAllocRect(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t x0, int32_t x1,
                            int32_t y0, int32_t y1);

// Copies all rows between pictures of one width, height, depth and
// component count.
int KV_FloatPicBufCopy(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src);
// Copies columns x0..x1-1, rows y0..y1-1 of src into the whole of dst, which
// must be exactly that size.
int KV_FloatPicBufCopyRect(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t x0, int32_t x1,
                           int32_t y0, int32_t y1);
// Copies the width x height rectangle at (srcX, srcY) of src to (dstX, dstY)
// of dst; -9 when it leaves either picture.
int KV_FloatPicBufCopyRectAt(uint32_t dstX, uint32_t dstY, uint32_t width, uint32_t height,
                             SKvFloatPicBuf* dst, uint32_t srcX, uint32_t srcY,
                             const SKvFloatPicBuf* src);

// Resampling with the float kernels of resample.h (mode 2 quadratic
// B-spline, 3 triangle, other modes the nearest pixel). Both pictures of
// one depth and component count (-9 otherwise); a source whose rows are
// not packed, or that shares memory with dst, is read from a packed copy
// (-3 when none can be had). Otherwise the resampler's result.
// The whole of src into the whole of dst.
int KV_FloatPicBufResample(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode);
// The same for one-component pictures (-9 otherwise), leaving out missing
// samples (kKvMissingSample).
int KV_FloatPicBufResampleMasked(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t mode);
// The srcW x srcH rectangle at (srcX, srcY) of src into the dstW x dstH
// rectangle at (dstX, dstY) of dst, a plain copy for equal sizes; -9 when a
// rectangle leaves its picture.
int KV_FloatPicBufResampleRect(SKvFloatPicBuf* dst, uint32_t dstX, uint32_t dstY, uint32_t dstW,
                               uint32_t dstH, const SKvFloatPicBuf* src, uint32_t srcX,
                               uint32_t srcY, uint32_t srcW, uint32_t srcH, uint32_t mode);
// Resamples a 32-bit picture into a new packed block of newWidth x
// newHeight pixels that takes the old one's place (fMin and fMax become 0).
// With scaleValues every value is multiplied by (newWidth / width +
// newHeight / height) / 2. -9 for a null picture, one without data or not
// of 32 bits, a new size of 0 or past 32 bits, or a block that cannot be
// had; on a resampling failure the picture is unchanged and the
// resampler's result returned.
int KV_FloatPicBufResize(SKvFloatPicBuf* pic, uint32_t newWidth, uint32_t newHeight, uint32_t mode,
                         bool scaleValues);

// The samples of a 1..16-bit integer picture as their exact float values;
// dst keeps its block when it already has src's width, height and
// components, else gets packed rows. fMin = 0, fMax = 2^bits - 1. -2 for
// other depths, -3 when no block can be had, -9 for unusable pictures.
int KV_FloatPicBufFromPicBuf(SKvFloatPicBuf* dst, const SKvPicBuf* src);

// Scales src into a 1..16-bit integer picture of its width and height and of
// its component count (or any count from a one-component src, whose value
// fills every component): s = (v - min) x M / (max - min) in f32, clamped to
// 0..M, M - s with invert, truncated. The range is min and max when both are
// given, else that of the whole picture. -9 for an empty or non-finite range;
// NaN samples give 0.
int KV_FloatPicBufToPicBuf(SKvPicBuf* dst, const SKvFloatPicBuf* src, const float* min,
                           const float* max, bool invert);

// Minimum and maximum over every component (KV_GetMinMaxFloat). Either
// pointer may be null.
int KV_FloatPicBufGetMinMax(const SKvFloatPicBuf* pic, float* min, float* max);

// Minimum and maximum over the pixels a mask selects: a mask with data, 8
// bits, at least one component, the picture's width and height and rows that
// hold them is read at component 0 of each pixel, and a pixel counts when
// that byte is non-zero (zero with invert); without such a mask every pixel
// counts. NaN samples never count. min and max start at FLT_MAX and -FLT_MAX;
// 0 when a value counted, else -9.
int KV_FloatPicBufGetMinMaxMasked(const SKvFloatPicBuf* pic, float* min, float* max,
                                  const SKvPicBuf* mask, bool invert);
