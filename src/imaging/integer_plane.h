#pragma once

// Components of integer pictures as plane views, for the filters.

#include <cstdint>

#include "imaging/pic_buf.h"
#include "imaging/pic_buf_checks.h"
#include "imaging/plane_view.h"

namespace kv::detail {

// A picture with data whose samples are of type T (bytes for 1..8 bits,
// 16-bit words for 9..16) and whose rows hold them.
template <class T>
bool HoldsSamples(const SKvPicBuf* p) {
  if (!p || !p->pData) return false;
  const bool depth =
      sizeof(T) == 1 ? (p->uiBpc >= 1 && p->uiBpc <= 8) : (p->uiBpc >= 9 && p->uiBpc <= 16);
  if (!depth) return false;
  if (p->uiHeight <= 1) return true;
  return p->uiWidthBytes % sizeof(T) == 0 &&
         p->uiWidthBytes / sizeof(T) >= uint64_t{p->uiWidth} * p->uiComp;
}

template <class T>
PlaneView<T> IntegerComponent(const SKvPicBuf& p, uint32_t c) {
  return {static_cast<T*>(p.pData) + c, p.uiWidthBytes / sizeof(T), p.uiComp, p.uiWidth,
          p.uiHeight};
}

// A one-component picture whose block holds its samples of type T.
template <class T>
bool IsPlane(const SKvPicBuf* p) {
  return HoldsSamples<T>(p) && p->uiComp == 1 && PicHolds(p);
}

// fn(T{}) with the sample type of a depth class: bytes for up to 8 bits,
// 16-bit words above (HoldsSamples then refuses depths past 16 bits).
template <class Fn>
auto BySampleType(uint32_t bits, Fn&& fn) {
  return bits <= 8 ? fn(uint8_t{}) : fn(uint16_t{});
}

}  // namespace kv::detail
