#pragma once

// Checks of picture records before a picture-level operation touches them.

#include <algorithm>
#include <cstdint>

#include "imaging/pic_buf.h"
#include "imaging/pixel_rows.h"

namespace kv::detail {

// Bytes of one row's samples.
inline uint64_t PicRowBytes(const SKvPicBuf& p) {
  return uint64_t{p.uiWidth} * p.uiComp * BytesPerComponent(p.uiBpc);
}

// A picture whose block really holds its rows (an empty picture needs none).
inline bool PicHolds(const SKvPicBuf* p) {
  if (!p) return false;
  if (p->uiWidth == 0 || p->uiHeight == 0) return true;
  return p->pData && p->uiWidthBytes >= PicRowBytes(*p) &&
         uint64_t{p->uiWidthBytes} * (p->uiHeight - 1) + PicRowBytes(*p) <= p->uiSize;
}

// A picture record that releases its block when it goes out of scope.
struct ScopedPicBuf : SKvPicBuf {
  ScopedPicBuf() { KV_PicBufInit(this); }
  ~ScopedPicBuf() { KV_PicBufFree(this); }
  ScopedPicBuf(const ScopedPicBuf&) = delete;
  ScopedPicBuf& operator=(const ScopedPicBuf&) = delete;
};

inline bool SameFormat(const SKvPicBuf& a, const SKvPicBuf& b) {
  return a.uiWidth == b.uiWidth && a.uiHeight == b.uiHeight && a.uiBpc == b.uiBpc &&
         a.uiComp == b.uiComp;
}

// Calls fn(firstRow, dstRow0, srcRow0, width, pixelCount) over the picture in bands of
// rows whose pixel count fits 32 bits; stops at the first failure.
template <class Fn>
int ForPictureBands(const SKvPicBuf& dst, const SKvPicBuf* src, Fn&& fn) {
  if (dst.uiWidth == 0 || dst.uiHeight == 0) return KV_OK;
  const uint32_t band =
      static_cast<uint32_t>(std::min<uint64_t>(dst.uiHeight, UINT32_MAX / dst.uiWidth));
  for (uint32_t y = 0; y < dst.uiHeight; y += band) {
    const uint32_t rows = std::min(band, dst.uiHeight - y);
    auto* d = static_cast<uint8_t*>(dst.pData) + uint64_t{y} * dst.uiWidthBytes;
    const uint8_t* s =
        src ? static_cast<const uint8_t*>(src->pData) + uint64_t{y} * src->uiWidthBytes : nullptr;
    const int rc = fn(y, d, s, dst.uiWidth, dst.uiWidth * rows);
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}

}  // namespace kv::detail
