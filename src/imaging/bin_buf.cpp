/*
 * Manages SKvBinBuf mask records: zeroing them, computing padded row widths, allocating or
 * resizing their data block through KV_Realloc, filling, scanning for set pixels and freeing.
 * KV_BinBufAlloc writes the format fields before the block is resized, and each out-of-memory path
 * ends with the record zeroed through KV_BinBufInit.
 */
#include "imaging/bin_buf.h"

#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"

namespace {

constexpr uint64_t kMaxMaskBytes = 0x7FFFFFFF;

// Bytes one row's pixels take, eight pixels per byte: width 10 gives 2.
uint64_t PixelBytes(uint32_t width) {
  return (uint64_t{width} + 7) / 8;
}

void Empty(SKvBinBuf* buf) {
  KV_Free(buf->pData);
  KV_BinBufInit(buf);
}

}  // namespace

void KV_BinBufInit(SKvBinBuf* buf) {
  if (buf) *buf = SKvBinBuf{};
}

uint32_t KV_GetBinWidthBytes(uint32_t width, uint32_t alignment) {
  if (alignment == 0) return 0;
  // Example: width 10 with alignment 4 gives 2 + 3 = 5, which rounds down to 4.
  const uint64_t padded = PixelBytes(width) + alignment - 1;
  const uint64_t rounded = padded - padded % alignment;
  return rounded > UINT32_MAX ? 0 : static_cast<uint32_t>(rounded);
}

int KV_BinBufAlloc(SKvBinBuf* buf, uint32_t width, uint32_t height, uint32_t rowBytes, bool zero) {
  if (!buf) return KV_ERR_ARGUMENT;
  if (rowBytes == 0) {
    // Width 33 needs 5 bytes, which becomes 8.
    rowBytes = static_cast<uint32_t>((PixelBytes(width) + 3) & ~uint64_t{3});
  } else if (rowBytes < PixelBytes(width)) {
    return KV_ERR_ARGUMENT;
  }
  const uint64_t size = uint64_t{rowBytes} * height;
  if (size >= kMaxMaskBytes) {
    Empty(buf);
    return KV_ERR_NO_MEMORY;
  }
  buf->uiWidth = width;
  buf->uiHeight = height;
  buf->uiWidthBytes = rowBytes;
  buf->uiSize = static_cast<uint32_t>(size);
  void* block = KV_Realloc(buf->pData, size, 0);
  if (!block) {
    // A failed resize keeps the old block; an empty mask has released it.
    if (size != 0) KV_Free(buf->pData);
    buf->pData = nullptr;
    KV_BinBufInit(buf);
    return KV_ERR_NO_MEMORY;
  }
  buf->pData = static_cast<uint8_t*>(block);
  // Zeroing covers all of uiSize, including the padding bytes behind each row.
  if (zero) std::memset(buf->pData, 0, buf->uiSize);
  return KV_OK;
}

void KV_BinBufFill(SKvBinBuf* buf, bool set) {
  if (buf && buf->pData) std::memset(buf->pData, set ? 0xFF : 0x00, buf->uiSize);
}

bool KV_BinBufIsEmpty(const SKvBinBuf* buf) {
  if (!buf || !buf->pData) return true;
  // Only bytes the block really has are read, whatever the fields claim.
  const uint64_t bytes =
      PixelBytes(buf->uiWidth) < buf->uiWidthBytes ? PixelBytes(buf->uiWidth) : buf->uiWidthBytes;
  for (uint64_t y = 0; y < buf->uiHeight; ++y) {
    const uint64_t start = y * buf->uiWidthBytes;
    // A row reaching past uiSize ends the scan, so only the rows before it decide the result.
    if (start + bytes > buf->uiSize) break;
    for (uint64_t i = 0; i < bytes; ++i)
      if (buf->pData[start + i]) return false;
  }
  return true;
}

void KV_BinBufFree(SKvBinBuf* buf) {
  if (!buf) return;
  KV_Free(buf->pData);
  buf->pData = nullptr;
}
