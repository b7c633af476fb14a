#pragma once

// The integer picture buffer in which every plane travels, and the small
// functions that size, copy, combine and release it.

#include <cstdint>

// Pixels row after row from the top, components interleaved (component 0
// first), samples of 1, 2, 4 or 8 bytes by depth (17..32 bits take 4 bytes).
// A three-component colour picture holds blue, green, red. The record owns
// pData; rows may end in padding.
struct SKvPicBuf {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiWidthBytes;  // bytes from one row start to the next
  uint8_t uiBpc;          // significant bits per component
  uint32_t uiComp;        // interleaved components per pixel
  uint64_t uiSize;        // uiHeight x uiWidthBytes
  void* pData;
};

// Every field zero; allocates nothing (an existing block would be forgotten).
void KV_PicBufInit(SKvPicBuf* buf);

// width x components x bytes per component rounded up to a multiple of
// alignment; 0 when alignment is 0 or the result does not fit 32 bits.
uint32_t KV_GetWidthBytes(uint32_t width, uint32_t bpc, uint32_t components, uint32_t alignment);

// (Re)sizes a buffer, reusing its block; rowBytes 0 takes the default row
// layout (rounded up to 4 bytes). 0; -3 when no block can be had (the record
// is left empty, an old block released; also for an empty picture); -4 for
// given row bytes shorter than a row, a depth above 64 bits or a row that
// does not fit 32 bits (the record unchanged).
int KV_PicBufAlloc(SKvPicBuf* buf, uint32_t width, uint32_t height, uint32_t rowBytes, uint32_t bpc,
                   uint32_t components, bool zero);

// Releases the block; the format fields stay.
void KV_PicBufFree(SKvPicBuf* buf);

// Copies the common top-left area of two buffers of one depth and component
// count (one block copy when the layouts coincide). 0 or -9.
int KV_PicBufCopy(SKvPicBuf* dst, const SKvPicBuf* src);

// Copies the width x height rectangle at (srcX, srcY) of src to (dstX, dstY)
// of dst. -9 for null buffers or different formats, -4 when the rectangle
// leaves either buffer.
int KV_PicBufCopyRect(uint32_t dstX, uint32_t dstY, uint32_t width, uint32_t height, SKvPicBuf* dst,
                      uint32_t srcX, uint32_t srcY, const SKvPicBuf* src);

// dst |= src (or &=) byte for byte over the whole block; both buffers must
// have the same width, height, row bytes, depth and components, else -4.
int KV_PicBufOr(SKvPicBuf* dst, const SKvPicBuf* src);
int KV_PicBufAnd(SKvPicBuf* dst, const SKvPicBuf* src);

// Compares by mode: 0 width and height; 1 plus depth; 2 plus depth and
// components; 3 width, height and components; 4 components; 5 depth; 6 depth
// and components. False for null buffers and other modes.
bool KV_PicBufIsCompatible(const SKvPicBuf* a, const SKvPicBuf* b, uint32_t mode);

// Raw rows: pixelCount / width rows of ((bpc + 7) / 8) x comps x width bytes.
// Row bytes shorter than such a row (with more than one row) print
// "\nFailure!" and give -4 with nothing written.
int KV_CopyRows(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                uint32_t comps, uint32_t bpc, uint32_t width, uint32_t pixelCount);
// KV_CopyRows, returning 0 at once for width or pixelCount 0.
int KV_CopyPixels(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                  uint32_t comps, uint32_t bpc, uint32_t width, uint32_t pixelCount);
int KV_FillRows(uint8_t* dst, uint32_t dstRowBytes, uint8_t value, uint32_t comps, uint32_t bpc,
                uint32_t width, uint32_t pixelCount);

// Largest sample value of a depth, 2^bits - 1: 0 for 0 bits, 0xFFFFFFFF for
// 32 bits and more. The 16-bit form keeps the low 16 bits.
uint32_t KV_GetMaxValue(uint32_t bits);
uint16_t KV_GetMaxValue16(uint32_t bits);

// Releases *p through KV_Free and nulls it; always 0.
int KV_FreePtr(void** p);

namespace kv::detail {

// The comparison modes of KV_PicBufIsCompatible over what two pictures share.
bool FormatsMatch(bool sameSize, bool sameDepth, bool sameComps, uint32_t mode);

}  // namespace kv::detail
