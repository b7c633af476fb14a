#pragma once

// Border tapering of integer pictures, and the centred crop and paste of
// arrays of 32-bit elements (contiguous rows), the steps around a circular
// convolution.

#include <cstdint>

#include "imaging/pic_buf.h"

// Linear ramps towards the four borders over t pixels, in place, on every
// component: a pixel at distance d (0..t) from a border gets the integer
// part of S / t x d, S the pixel at distance t in its row (left, right) or
// column (top, bottom). Left and right first, on rows t .. height - t - 1,
// then top and bottom on every column. All four borders ramp alike, so the
// outermost rows and columns become 0. Nothing happens for t below 1, a
// border whose source pixel lies outside the picture, a picture without
// data or with rows too short for it, or samples of the other size (8:
// 1..8 bits, 16: 9..16 bits). KV_PicBufTaperEdges picks the member by
// depth.
void KV_TaperEdges8(SKvPicBuf* plane, int32_t t);
void KV_TaperEdges16(SKvPicBuf* plane, int32_t t);
void KV_PicBufTaperEdges(SKvPicBuf* plane, uint32_t t);

// Copies the dstWidth x dstHeight block at the centre of the srcWidth x
// srcHeight array (top-left corner at column (srcWidth - dstWidth) / 2, row
// (srcHeight - dstHeight) / 2) into dst. Nothing happens for null arrays or
// a block that is empty or larger than the source.
void KV_CropCentre(const void* src, int32_t srcWidth, uint32_t srcHeight, void* dst,
                   int32_t dstWidth, int32_t dstHeight);
// Copies src into the centre of dst (top-left corner as above), then
// extends each pasted row by its first and last element over up to extend
// elements to the left and right, and the first and last pasted rows (whole
// width) over up to extend rows above and below; the extension stops at
// dst's borders. Nothing happens for null arrays or a source that is empty
// or larger than dst.
void KV_PasteCentre(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src,
                    int32_t srcWidth, int32_t srcHeight, int32_t extend);
