// The histogram record: shaping, clearing, counting a picture, single bins.

#include <algorithm>
#include <cstring>

#include "base/memory.h"
#include "imaging/pic_buf.h"
#include "lut/histo.h"
#include "lut/histo_shape.h"

using namespace kv::detail;

namespace {

void DropBins(SKvHisto* h) {
  KV_FreeAndNull(&h->pHisto);
  KV_Free(h->ppHistoComps);
  h->ppHistoComps = nullptr;
  h->m_uiBinBytes = 0;
}

int Shape(SKvHisto* h, const SKvPicBuf* pic, uint32_t elemSize) {
  if (!h || !pic) return KV_ERR_ARGUMENT;
  // An unchanged shape keeps the bins and the rectangle fields; only a reshape overwrites uiWidth
  // and uiHeight with the picture's size.
  if (h->uiBpc == pic->uiBpc && h->uiComp == pic->uiComp && h->uiElemSize == elemSize &&
      HistoIsShaped(h))
    return KV_OK;
  h->uiWidth = h->uiTotalWidth = pic->uiWidth;
  h->uiHeight = h->uiTotalHeight = pic->uiHeight;
  return HistoReshape(h, elemSize, pic->uiComp, pic->uiBpc);
}

}  // namespace

int kv::detail::HistoReshape(SKvHisto* h, uint32_t elemSize, uint32_t comps, uint32_t bpc) {
  // The shape fields are written before they are validated, so a failed reshape leaves them
  // describing the rejected shape, with no bins.
  h->uiElemSize = elemSize;
  h->uiComp = comps;
  h->uiBpc = bpc;
  if (comps == 0 || bpc == 0 || bpc > kHistoMaxBpc) {
    DropBins(h);
    return KV_ERR_NOT_SUPPORTED;
  }
  const uint64_t bytes = HistoBinBytes(elemSize, comps, bpc);
  // On failure DropBins frees the old block; on success the counts in the part that was kept
  // survive.
  void* bins = KV_Realloc(h->pHisto, bytes, 0);
  if (!bins) {
    DropBins(h);
    return KV_ERR_NO_MEMORY;
  }
  h->pHisto = bins;
  void* pointers = KV_Realloc(h->ppHistoComps, uint64_t{comps} * sizeof(void*), 0);
  if (!pointers) {
    DropBins(h);
    return KV_ERR_NO_MEMORY;
  }
  h->ppHistoComps = static_cast<void**>(pointers);
  h->m_uiBinBytes = bytes;
  // For example, 4-byte counts at 8 bits make 1024-byte blocks; three components then put blocks
  // at 0 (combined), 1024, 2048 and 3072.
  const uint64_t blockBytes = uint64_t{elemSize} << bpc;
  auto* base = static_cast<uint8_t*>(h->pHisto);
  for (uint32_t c = 0; c < comps; ++c)
    h->ppHistoComps[c] = base + (comps > 1 ? c + 1 : 0) * blockBytes;
  return KV_OK;
}

void KV_HistoInit(SKvHisto* histo) {
  if (!histo) return;
  *histo = SKvHisto{};
  histo->uiEveryX = 1;
  histo->uiEveryY = 1;
}

int KV_HistoAlloc32(SKvHisto* histo, const SKvPicBuf* pic) {
  return Shape(histo, pic, 4);
}

int KV_HistoAlloc64(SKvHisto* histo, const SKvPicBuf* pic) {
  return Shape(histo, pic, 8);
}

void KV_HistoFree(SKvHisto* histo) {
  if (histo) DropBins(histo);
}

void KV_HistoClear(SKvHisto* histo) {
  if (HistoIsShaped(histo)) std::memset(histo->pHisto, 0, histo->m_uiBinBytes);
}

int KV_HistoCompute(SKvHisto* histo, const SKvPicBuf* pic, bool clear) {
  if (!histo || !pic) return KV_ERR_INVALID_DATA;
  int rc = KV_ERR_NOT_SUPPORTED;
  // A record straight from KV_HistoInit has element size 0, so it returns -2 here.
  if (histo->uiElemSize == 4) rc = KV_HistoAlloc32(histo, pic);
  if (histo->uiElemSize == 8) rc = KV_HistoAlloc64(histo, pic);
  if (rc != KV_OK) return rc;
  if (clear) KV_HistoClear(histo);

  uint32_t x = 0, y = 0, width = pic->uiWidth, height = pic->uiHeight;
  if (histo->uiMode == 1) {
    // A rectangle that starts outside the picture counts nothing but still returns 0, after any
    // clear.
    if (histo->uiX >= pic->uiWidth || histo->uiY >= pic->uiHeight) return KV_OK;
    x = histo->uiX;
    y = histo->uiY;
    // The rectangle is clipped at the picture edge: x 90 with width 50 in a 100-wide picture
    // leaves 10 columns.
    width = std::min(histo->uiWidth, pic->uiWidth - x);
    height = std::min(histo->uiHeight, pic->uiHeight - y);
  } else if (histo->uiMode != 0) {
    return KV_OK;
  }
  if (!HistoPictureFits(pic)) return KV_ERR_INVALID_DATA;
  const uint64_t offset =
      uint64_t{y} * pic->uiWidthBytes + uint64_t{x} * pic->uiComp * ((pic->uiBpc + 7u) / 8u);
  const uint8_t* start = static_cast<const uint8_t*>(pic->pData) + offset;
  return KV_HistoFill(histo->ppHistoComps, histo->pHisto, histo->uiElemSize, start,
                      pic->uiWidthBytes, pic->uiComp, pic->uiBpc, histo->uiEveryX, histo->uiEveryY,
                      width, uint64_t{width} * height);
}

int KV_HistoComputeNoResult(SKvHisto* histo, const SKvPicBuf* pic, bool clear) {
  KV_HistoCompute(histo, pic, clear);
  return KV_OK;
}

int64_t KV_HistoGetBin(const SKvHisto* histo, uint32_t comp, uint32_t bin) {
  // The depth limit keeps the shift below 64 before bin is tested.
  if (!histo || comp >= histo->uiComp || histo->uiBpc > 63 || bin >= (uint64_t{1} << histo->uiBpc))
    return KV_ERR_ARGUMENT;
  if (!HistoIsShaped(histo)) return KV_ERR_INVALID_DATA;
  if (histo->uiElemSize == 4) return HistoComp<uint32_t>(histo, comp)[bin];
  // Any element size other than 4 is read as 64-bit counts.
  return static_cast<int64_t>(HistoComp<uint64_t>(histo, comp)[bin]);
}
