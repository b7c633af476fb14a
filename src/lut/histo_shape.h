#pragma once

// The block layout of SKvHisto, shared by the histogram operations.

#include <cstdint>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/histo.h"

namespace kv::detail {

constexpr uint32_t kHistoMaxBpc = 16;

inline uint32_t HistoBlockCount(uint32_t comps) {
  return comps > 1 ? comps + 1 : 1;
}

// elemSize x blocks x 2^bpc (at most 2^51, no overflow for any u32 count).
inline uint64_t HistoBinBytes(uint32_t elemSize, uint32_t comps, uint32_t bpc) {
  return uint64_t{elemSize} * HistoBlockCount(comps) * (uint64_t{1} << bpc);
}

// True when the record holds bins the library shaped and its shape fields
// still describe them.
inline bool HistoIsShaped(const SKvHisto* h) {
  return h && h->pHisto && h->ppHistoComps && (h->uiElemSize == 4 || h->uiElemSize == 8) &&
         h->uiComp >= 1 && h->uiBpc >= 1 && h->uiBpc <= kHistoMaxBpc &&
         h->m_uiBinBytes == HistoBinBytes(h->uiElemSize, h->uiComp, h->uiBpc);
}

// True when the picture has data and its rows lie inside its block.
inline bool HistoPictureFits(const SKvPicBuf* pic) {
  if (!pic || !pic->pData) return false;
  if (pic->uiWidth == 0 || pic->uiHeight == 0) return true;
  const uint64_t row = uint64_t{pic->uiWidth} * pic->uiComp * ((pic->uiBpc + 7u) / 8u);
  if (pic->uiHeight > 1 && pic->uiWidthBytes < row) return false;
  return pic->uiSize >= uint64_t{pic->uiHeight - 1} * pic->uiWidthBytes + row;
}

// Sets the shape fields and resizes the bins to them (old counts kept, new
// bins undefined), rebuilding the component pointers. 0; -2 for a depth
// outside 1..16 bits or no components and -3 without memory, both leaving
// the record without bins.
int HistoReshape(SKvHisto* h, uint32_t elemSize, uint32_t comps, uint32_t bpc);

// Calls fn with a typed null pointer (uint32_t* or uint64_t*) for the
// element size, so that one template serves both bin widths; -9 for other
// sizes.
template <class Fn>
int WithBinType(uint32_t elemSize, Fn&& fn) {
  if (elemSize == 4) return fn(static_cast<uint32_t*>(nullptr));
  if (elemSize == 8) return fn(static_cast<uint64_t*>(nullptr));
  return KV_ERR_INVALID_DATA;
}

template <class TB>
const TB* HistoComp(const SKvHisto* h, uint32_t comp) {
  return static_cast<const TB*>(h->ppHistoComps[comp]);
}

}  // namespace kv::detail
