// Copying histograms and adding one to another.

#include <cstring>

#include "lut/histo_analysis.h"
#include "lut/histo_shape.h"

using namespace kv::detail;

namespace {

// Adds the counts of src into dst bin by bin; TB is the bin width that KV_HistoAddBins picks from
// the element size.
template <class TB>
void AddBlock(void* dst, const void* src, uint64_t bins) {
  TB* d = static_cast<TB*>(dst);
  const TB* s = static_cast<const TB*>(src);
  for (uint64_t v = 0; v < bins; ++v) d[v] += s[v];
}

}  // namespace

int KV_HistoCopy(SKvHisto* dst, const SKvHisto* src) {
  if (!dst || !src) return KV_ERR_ARGUMENT;
  if (!HistoIsShaped(src)) return KV_ERR_INVALID_DATA;
  // Copying a record onto itself returns before any field or bin is touched.
  if (dst == src) return KV_OK;
  // The destination's storage is kept only when it already has bins of the source's width,
  // component count and bit depth.
  const bool reshape = !HistoIsShaped(dst) || dst->uiBpc != src->uiBpc ||
                       dst->uiComp != src->uiComp || dst->uiElemSize != src->uiElemSize;
  dst->uiMode = src->uiMode;
  dst->uiX = src->uiX;
  dst->uiY = src->uiY;
  dst->uiWidth = src->uiWidth;
  dst->uiHeight = src->uiHeight;
  dst->uiEveryX = src->uiEveryX;
  dst->uiEveryY = src->uiEveryY;
  dst->uiTotalWidth = src->uiTotalWidth;
  dst->uiTotalHeight = src->uiTotalHeight;
  // When reshaping fails, the area fields have already been overwritten.
  if (reshape && HistoReshape(dst, src->uiElemSize, src->uiComp, src->uiBpc) != KV_OK)
    return KV_ERR_INVALID_DATA;
  // After the reshape both records have the same shape, so the source's bin byte count fits the
  // destination.
  std::memcpy(dst->pHisto, src->pHisto, src->m_uiBinBytes);
  return KV_OK;
}

int KV_HistoAdd(SKvHisto* dst, const SKvHisto* src) {
  // Bins line up only when depth, components and element size all match.
  if (!HistoIsShaped(dst) || !HistoIsShaped(src) || dst->uiBpc != src->uiBpc ||
      dst->uiComp != src->uiComp || dst->uiElemSize != src->uiElemSize)
    return KV_ERR_INVALID_DATA;
  return KV_HistoAccumulate(src->pHisto, src->ppHistoComps, dst->pHisto, dst->ppHistoComps,
                            src->uiBpc, static_cast<int32_t>(src->uiComp), src->uiElemSize);
}

int KV_HistoAccumulate(const void* srcCombined, const void* const* srcComps, void* dstCombined,
                       void* const* dstComps, uint32_t bpc, int32_t comps, uint32_t elemSize) {
  return KV_HistoAddBins(srcCombined, srcComps, dstCombined, dstComps, bpc, comps, elemSize);
}

int KV_HistoAddBins(const void* srcCombined, const void* const* srcComps, void* dstCombined,
                    void* const* dstComps, uint32_t bpc, int32_t comps, uint32_t elemSize) {
  if (bpc > 32) return KV_ERR_ARGUMENT;
  // When component 0 is block 0 itself, only block 0 is added, so its counts are not added twice.
  const bool separate = srcComps && comps >= 1 && srcComps[0] != srcCombined;
  // All pointers are checked before any addition, so an error leaves the destination unchanged.
  if (srcCombined && !dstCombined) return KV_ERR_ARGUMENT;
  if (separate) {
    if (!dstComps) return KV_ERR_ARGUMENT;
    for (int32_t c = 0; c < comps; ++c)
      if (!srcComps[c] || !dstComps[c]) return KV_ERR_ARGUMENT;
  }
  if (elemSize != 4 && elemSize != 8) return KV_OK;
  // A bpc of at most 32 keeps this shift in range; bpc 8 gives 256 bins a block.
  const uint64_t bins = uint64_t{1} << bpc;
  auto add = elemSize == 4 ? AddBlock<uint32_t> : AddBlock<uint64_t>;
  if (srcCombined) add(dstCombined, srcCombined, bins);
  if (separate)
    for (int32_t c = 0; c < comps; ++c) add(dstComps[c], srcComps[c], bins);
  return KV_OK;
}
