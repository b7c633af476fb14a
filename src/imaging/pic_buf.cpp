/*
 * Manages picture buffers described by SKvPicBuf: allocating a block of height x row stride bytes,
 * releasing it, copying whole pictures or rectangles, combining two pictures byte by byte with OR
 * and AND, and comparing formats. The width, height, depth, component, stride and size fields
 * travel with pData, and every copy or combine first checks with HoldsItsRows that the fields fit
 * the block. KV_PicBufAlloc hands the current pData to KV_Realloc, so a buffer must start from
 * KV_PicBufInit or an earlier allocation. KV_PicBufInit releases nothing, so a held block goes
 * through KV_PicBufFree first.
 */
#include "imaging/pic_buf.h"

#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/pixel_rows.h"

using kv::detail::BytesPerComponent;

namespace {

// Bytes of pixel data in one row, computed in 64 bits so that a large width cannot wrap.
uint64_t RowLength(const SKvPicBuf& b) {
  return uint64_t{b.uiWidth} * b.uiComp * BytesPerComponent(b.uiBpc);
}

// A buffer whose fields describe a block it really has: rows hold the
// pixels and the block holds the rows.
bool HoldsItsRows(const SKvPicBuf& b) {
  return b.pData != nullptr && RowLength(b) <= b.uiWidthBytes &&
         uint64_t{b.uiHeight} * b.uiWidthBytes <= b.uiSize;
}

// The stride is compared too, so the two blocks line up byte for byte, padding included.
bool SameLayout(const SKvPicBuf* a, const SKvPicBuf* b) {
  return a->uiWidth == b->uiWidth && a->uiHeight == b->uiHeight &&
         a->uiWidthBytes == b->uiWidthBytes && a->uiBpc == b->uiBpc && a->uiComp == b->uiComp;
}

// Widened to 64 bits so that x + width cannot wrap past the edge.
bool RectInside(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const SKvPicBuf& b) {
  return uint64_t{x} + width <= b.uiWidth && uint64_t{y} + height <= b.uiHeight;
}

template <class Op>
int CombineBytes(SKvPicBuf* dst, const SKvPicBuf* src, Op op) {
  if (!dst || !src || !SameLayout(dst, src) || !HoldsItsRows(*dst) || !HoldsItsRows(*src))
    return KV_ERR_ARGUMENT;
  auto* d = static_cast<uint8_t*>(dst->pData);
  const auto* s = static_cast<const uint8_t*>(src->pData);
  // Every byte up to height x stride is combined, row padding included, whatever the sample depth.
  const uint64_t n = uint64_t{src->uiHeight} * src->uiWidthBytes;
  for (uint64_t i = 0; i < n; ++i) d[i] = op(d[i], s[i]);
  return KV_OK;
}

}  // namespace

void KV_PicBufInit(SKvPicBuf* buf) {
  if (buf) *buf = SKvPicBuf{};
}

uint32_t KV_GetWidthBytes(uint32_t width, uint32_t bpc, uint32_t components, uint32_t alignment) {
  if (alignment == 0) return 0;
  const uint64_t bytes = uint64_t{width} * components * BytesPerComponent(bpc);
  // Rounds up to a multiple of alignment: 30 data bytes with alignment 4 give padded 33, and 33 %
  // 4 = 1, so 32.
  const uint64_t padded = bytes + alignment - 1;
  const uint64_t rounded = padded - padded % alignment;
  return rounded > UINT32_MAX ? 0 : static_cast<uint32_t>(rounded);
}

int KV_PicBufAlloc(SKvPicBuf* buf, uint32_t width, uint32_t height, uint32_t rowBytes, uint32_t bpc,
                   uint32_t components, bool zero) {
  if (!buf || bpc > 64) return KV_ERR_ARGUMENT;
  const uint64_t needed = uint64_t{width} * components * BytesPerComponent(bpc);
  // A zero rowBytes takes the data length rounded up to four bytes (30 becomes 32); a given stride
  // must hold the data.
  if (rowBytes == 0) {
    const uint64_t rounded = (needed + 3) & ~uint64_t{3};
    if (rounded > UINT32_MAX) return KV_ERR_ARGUMENT;
    rowBytes = static_cast<uint32_t>(rounded);
  } else if (rowBytes < needed) {
    return KV_ERR_ARGUMENT;
  }

  buf->uiWidth = width;
  buf->uiHeight = height;
  buf->uiBpc = static_cast<uint8_t>(bpc);
  buf->uiComp = components;
  buf->uiWidthBytes = rowBytes;
  buf->uiSize = uint64_t{height} * rowBytes;

  // Blocks grow in 16-byte steps so that refilling a plane of similar size
  // reuses the block.
  const uint64_t rounded = (buf->uiSize + 15) & ~uint64_t{15};
  void* block = KV_Realloc(buf->pData, rounded, 0);
  // When reallocation fails, the old block is released (for a nonzero request) and a fresh block
  // of the exact size is tried.
  if (!block) {
    if (rounded != 0 && buf->pData) KV_Free(buf->pData);
    buf->pData = nullptr;
    block = KV_Alloc(0, buf->uiSize);
  }
  // On failure the fields are reset, so the buffer does not describe a block it lacks.
  if (!block) {
    KV_PicBufInit(buf);
    return KV_ERR_NO_MEMORY;
  }
  buf->pData = block;
  // Only uiSize bytes are cleared; the rounding bytes past it are left as they are.
  if (zero) std::memset(block, 0, static_cast<size_t>(buf->uiSize));
  return KV_OK;
}

void KV_PicBufFree(SKvPicBuf* buf) {
  // Only the block is released; the size fields keep their values.
  if (buf) KV_FreeAndNull(&buf->pData);
}

int KV_PicBufCopy(SKvPicBuf* dst, const SKvPicBuf* src) {
  if (!dst || !src || dst->uiBpc != src->uiBpc || dst->uiComp != src->uiComp)
    return KV_ERR_INVALID_DATA;
  if (!HoldsItsRows(*dst) || !HoldsItsRows(*src)) return KV_ERR_INVALID_DATA;
  // With equal width, height and size, the whole block is copied in one call, padding included.
  if (dst->uiWidth == src->uiWidth && dst->uiHeight == src->uiHeight &&
      dst->uiSize == src->uiSize) {
    std::memcpy(dst->pData, src->pData, static_cast<size_t>(src->uiSize));
    return KV_OK;
  }
  // Otherwise the overlapping top-left region is copied row by row, each side stepping by its own
  // stride.
  const uint32_t rows = dst->uiHeight < src->uiHeight ? dst->uiHeight : src->uiHeight;
  const uint32_t width = dst->uiWidth < src->uiWidth ? dst->uiWidth : src->uiWidth;
  const size_t bytes = static_cast<size_t>(width) * src->uiComp * BytesPerComponent(src->uiBpc);
  auto* d = static_cast<uint8_t*>(dst->pData);
  const auto* s = static_cast<const uint8_t*>(src->pData);
  for (size_t r = 0; r < rows; ++r)
    std::memcpy(d + r * dst->uiWidthBytes, s + r * src->uiWidthBytes, bytes);
  return KV_OK;
}

int KV_PicBufCopyRect(uint32_t dstX, uint32_t dstY, uint32_t width, uint32_t height, SKvPicBuf* dst,
                      uint32_t srcX, uint32_t srcY, const SKvPicBuf* src) {
  if (!dst || !src || dst->uiBpc != src->uiBpc || dst->uiComp != src->uiComp)
    return KV_ERR_INVALID_DATA;
  if (!HoldsItsRows(*dst) || !HoldsItsRows(*src)) return KV_ERR_INVALID_DATA;
  if (!RectInside(dstX, dstY, width, height, *dst) || !RectInside(srcX, srcY, width, height, *src))
    return KV_ERR_ARGUMENT;
  // An empty rectangle succeeds only after it has passed the bounds checks.
  if (width == 0 || height == 0) return KV_OK;

  const size_t pixelBytes = size_t{BytesPerComponent(src->uiBpc)} * src->uiComp;
  auto* d = static_cast<uint8_t*>(dst->pData) + size_t{dstY} * dst->uiWidthBytes;
  const auto* s = static_cast<const uint8_t*>(src->pData) + size_t{srcY} * src->uiWidthBytes;
  // Full-width rows with equal strides are contiguous, so all the rows copy in one call.
  if (srcX == 0 && dstX == 0 && dst->uiWidth == width && src->uiWidth == width &&
      dst->uiWidthBytes == src->uiWidthBytes) {
    std::memcpy(d, s, size_t{height} * src->uiWidthBytes);
    return KV_OK;
  }
  // Each row of the rectangle is copied on its own.
  const size_t bytes = pixelBytes * width;
  d += pixelBytes * dstX;
  s += pixelBytes * srcX;
  for (size_t r = 0; r < height; ++r)
    std::memcpy(d + r * dst->uiWidthBytes, s + r * src->uiWidthBytes, bytes);
  return KV_OK;
}

int KV_PicBufOr(SKvPicBuf* dst, const SKvPicBuf* src) {
  return CombineBytes(dst, src, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a | b); });
}

int KV_PicBufAnd(SKvPicBuf* dst, const SKvPicBuf* src) {
  return CombineBytes(dst, src, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a & b); });
}

bool kv::detail::FormatsMatch(bool sameSize, bool sameDepth, bool sameComps, uint32_t mode) {
  switch (mode) {
    case 0:
      return sameSize;
    case 1:
      return sameSize && sameDepth;
    case 2:
      return sameSize && sameDepth && sameComps;
    case 3:
      return sameSize && sameComps;
    case 4:
      return sameComps;
    case 5:
      return sameDepth;
    case 6:
      return sameDepth && sameComps;
    default:
      return false;
  }
}

bool KV_PicBufIsCompatible(const SKvPicBuf* a, const SKvPicBuf* b, uint32_t mode) {
  if (!a || !b) return false;
  return kv::detail::FormatsMatch(a->uiWidth == b->uiWidth && a->uiHeight == b->uiHeight,
                                  a->uiBpc == b->uiBpc, a->uiComp == b->uiComp, mode);
}

uint32_t KV_GetMaxValue(uint32_t bits) {
  return kv::detail::SampleMask<uint32_t>(bits);
}

uint16_t KV_GetMaxValue16(uint32_t bits) {
  // Keeps the low 16 bits of the mask.
  return static_cast<uint16_t>(KV_GetMaxValue(bits));
}

int KV_FreePtr(void** p) {
  KV_FreeAndNull(p);
  // Always reports success.
  return KV_OK;
}
