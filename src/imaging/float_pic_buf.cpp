// Life cycle of float pictures and the copies between them.

#include "imaging/float_pic_buf.h"

#include <cstring>
#include <utility>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/float_kernels.h"
#include "imaging/float_pic_checks.h"

using namespace kv::detail;

namespace {

// Leaves the record without format and without block.
void DropFormat(SKvFloatPicBuf* pic) {
  // Releases the block through KV_FreeAndNull and zeroes every format field, but leaves fMin and
  // fMax as they are. A record left this way has no data, so IsSound refuses it until it is
  // allocated again.
  KV_FreeAndNull(reinterpret_cast<void**>(&pic->pData));
  pic->uiWidth = pic->uiHeight = pic->uiWidthBytes = pic->uiComp = pic->uiSize = 0;
  pic->uiBpc = 0;
}

// The ranges are half-open: x1 and y1 are one past the last column and row. Example: for a width
// of 10, x0 = 2 and x1 = 10 pass, but x1 = 11 fails. x0 is checked against 0 before any cast, so
// the unsigned compare on x1 only ever sees a positive value.
bool ValidRect(const SKvFloatPicBuf& src, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  return x0 >= 0 && x0 < x1 && static_cast<uint32_t>(x1) <= src.uiWidth && y0 >= 0 && y0 < y1 &&
         static_cast<uint32_t>(y1) <= src.uiHeight;
}

bool RectInside(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                const SKvFloatPicBuf& p) {
  // The sums are widened to 64 bits so they cannot wrap. Example: in 32 bits, x = 0xFFFFFFFF with
  // width 2 would wrap to 1 and pass.
  return uint64_t{x} + width <= p.uiWidth && uint64_t{y} + height <= p.uiHeight;
}

// Copies the width x height rectangle at (sx, sy) of src to (dx, dy) of dst;
// the caller has checked both rectangles.
int CopyArea(SKvFloatPicBuf& dst, uint32_t dx, uint32_t dy, const SKvFloatPicBuf& src,
             uint32_t sx, uint32_t sy, uint32_t width, uint32_t height) {
  // The offset is counted in floats: the row start plus the column times the components. Example:
  // stride 40 floats, 3 components, (sx, sy) = (2, 1) gives 40 + 6 = 46. Each picture uses its own
  // stride, so the two may have different row padding.
  const float* from = src.pData + sy * FloatStride(src) + size_t{sx} * src.uiComp;
  float* to = dst.pData + dy * FloatStride(dst) + size_t{dx} * dst.uiComp;
  // Each picture's row bytes go to the kernel separately. The pixel count is formed in 64 bits so
  // width x height cannot wrap.
  return KV_CopyFloat(to, dst.uiWidthBytes, from, src.uiWidthBytes, src.uiComp, width,
                      uint64_t{width} * height);
}

// Makes dst a packed width x height picture of src's components holding the
// rectangle at (x, y) of src. A dst that is src is built aside and then
// takes the new block.
int AllocArea(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, uint32_t x, uint32_t y,
              uint32_t width, uint32_t height, bool zero) {
  // Allocating straight into dst would resize the very block being read. Instead the picture is
  // built in a temporary first, and then the two records are exchanged.
  if (dst == src) {
    ScopedFloatPic fresh;
    const int rc = AllocArea(&fresh, src, x, y, width, height, zero);
    if (rc != KV_OK) return rc;
    // fresh starts with a zero range from Init. dst's range is copied over so that the exchange
    // does not change it.
    fresh.fMin = dst->fMin;
    fresh.fMax = dst->fMax;
    // Only the record part is exchanged. dst takes the new block and format, and fresh takes the
    // old block, which its destructor frees at the end of this scope.
    std::swap(static_cast<SKvFloatPicBuf&>(fresh), *dst);
    return KV_OK;
  }
  // Passing 0 row bytes asks for packed rows. dst's existing block is handed to KV_Realloc, so on
  // success it is reused or replaced.
  const int rc = KV_FloatPicBufAlloc(dst, width, height, 0, src->uiComp, zero);
  if (rc != KV_OK) return rc;
  // The new picture is exactly the rectangle's size, so the copy lands at its origin.
  return CopyArea(*dst, 0, 0, *src, x, y, width, height);
}

}  // namespace

void KV_FloatPicBufInit(SKvFloatPicBuf* pic) {
  // Overwrites every field, pData included. A block the record held is not released and is no
  // longer reachable through it.
  if (pic) *pic = SKvFloatPicBuf{};
}

int KV_FloatPicBufAlloc(SKvFloatPicBuf* pic, uint32_t width, uint32_t height, uint32_t rowBytes,
                        uint32_t components, bool zero) {
  if (!pic) return KV_ERR_ARGUMENT;
  // The packed row length is computed in 64 bits. Example: width 1000 with 3 components gives
  // 12000 bytes.
  const uint64_t packed = uint64_t{width} * components * sizeof(float);
  // Given row bytes that are too short are refused before the record is touched.
  if (rowBytes != 0 && rowBytes < packed) return KV_ERR_ARGUMENT;
  const uint64_t stride = rowBytes != 0 ? rowBytes : packed;
  const uint64_t size = stride * height;
  // The size is a 32-bit field: a larger picture cannot be described.
  if (size == 0 || size > UINT32_MAX) {
    DropFormat(pic);
    return KV_ERR_NO_MEMORY;
  }
  // The old block is handed to KV_Realloc. If that fails, DropFormat releases whatever block the
  // record still points to.
  void* block = KV_Realloc(pic->pData, size, 0);
  if (!block) {
    DropFormat(pic);
    return KV_ERR_NO_MEMORY;
  }
  pic->pData = static_cast<float*>(block);
  pic->uiWidth = width;
  pic->uiHeight = height;
  // The narrowing is lossless: size fits in 32 bits, and height is at least 1 here, so the stride
  // is no larger than size.
  pic->uiWidthBytes = static_cast<uint32_t>(stride);
  pic->uiBpc = 32;
  pic->uiComp = components;
  pic->uiSize = static_cast<uint32_t>(size);
  // Without zero, the samples are whatever KV_Realloc left in the block.
  if (zero) std::memset(block, 0, static_cast<size_t>(size));
  return KV_OK;
}

void KV_FloatPicBufFree(SKvFloatPicBuf* pic) {
  // Only the block goes. Width, height and the other fields remain, so the record now fails
  // IsSound.
  if (pic) KV_FreeAndNull(reinterpret_cast<void**>(&pic->pData));
}

int KV_FloatPicBufClear(SKvFloatPicBuf* pic) {
  if (!pic || !pic->pData) return KV_ERR_INVALID_DATA;
  // uiSize covers height x row bytes, so any row padding is zeroed as well.
  std::memset(pic->pData, 0, pic->uiSize);
  return KV_OK;
}

int KV_FloatPicBufAllocCopy(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src) {
  // Only 32-bit sources are accepted. No zeroing is asked for, because the packed copy overwrites
  // every float of the new block.
  if (!dst || !IsSound(src) || src->uiBpc != 32) return KV_ERR_INVALID_DATA;
  return AllocArea(dst, src, 0, 0, src->uiWidth, src->uiHeight, false);
}

int KV_FloatPicBufAllocRect(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t x0, int32_t x1,
                            int32_t y0, int32_t y1) {
  if (!dst || !IsSound(src) || !ValidRect(*src, x0, x1, y0, y1)) return KV_ERR_INVALID_DATA;
  const int rc = AllocArea(dst, src, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0),
                           static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0), true);
  // Running out of memory is reported as -9, the same code as bad input.
  if (rc == KV_ERR_NO_MEMORY) return KV_ERR_INVALID_DATA;
  // Any other failure, which here can only come from the copy kernel, releases dst's block and
  // clears its format.
  if (rc != KV_OK) DropFormat(dst);
  return rc;
}

int KV_FloatPicBufCopy(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src) {
  // Row bytes may differ between the two pictures, because CopyArea steps through each picture by
  // its own stride.
  if (!IsSound(dst) || !IsSound(src) || !SameFormat(*dst, *src)) return KV_ERR_INVALID_DATA;
  return CopyArea(*dst, 0, 0, *src, 0, 0, src->uiWidth, src->uiHeight);
}

int KV_FloatPicBufCopyRect(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, int32_t x0, int32_t x1,
                           int32_t y0, int32_t y1) {
  if (!IsSound(dst) || !IsSound(src) || dst->uiBpc != src->uiBpc || dst->uiComp != src->uiComp ||
      !ValidRect(*src, x0, x1, y0, y1))
    return KV_ERR_INVALID_DATA;
  // Example: x0 = 2 and x1 = 6 give a width of 4, so dst must be exactly 4 pixels wide.
  const auto width = static_cast<uint32_t>(x1 - x0), height = static_cast<uint32_t>(y1 - y0);
  if (dst->uiWidth != width || dst->uiHeight != height) return KV_ERR_INVALID_DATA;
  return CopyArea(*dst, 0, 0, *src, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), width,
                  height);
}

int KV_FloatPicBufCopyRectAt(uint32_t dstX, uint32_t dstY, uint32_t width, uint32_t height,
                             SKvFloatPicBuf* dst, uint32_t srcX, uint32_t srcY,
                             const SKvFloatPicBuf* src) {
  if (!IsSound(dst) || !IsSound(src) || dst->uiBpc != src->uiBpc || dst->uiComp != src->uiComp)
    return KV_ERR_INVALID_DATA;
  // Both rectangles are checked in 64 bits before any pointer is formed.
  if (!RectInside(dstX, dstY, width, height, *dst) || !RectInside(srcX, srcY, width, height, *src))
    return KV_ERR_INVALID_DATA;
  return CopyArea(*dst, dstX, dstY, *src, srcX, srcY, width, height);
}
