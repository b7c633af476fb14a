// Counting a range of each pixel's components, for the histograms of the
// non-spectral channels of spectral pictures.

#include "imaging/pixel_rows.h"
#include "lut/auto_contrast.h"

using namespace kv::detail;

namespace {

// Counts, for each pixel, the components from firstComp up to comps into the blocks of those
// components. Blocks are indexed by absolute component number, so entries below firstComp are
// never read.
template <class TB>
int CountRange(void* const* compBins, const uint16_t* data, uint32_t firstComp, uint32_t comps,
               uint32_t rowBytes, uint32_t mask, uint32_t width, uint64_t pixelCount) {
  return ForEachPixelInPlace(data, Comps<0>{comps}, rowBytes, width, pixelCount,
                             [&](const uint16_t* p) {
                               // Each sample is masked to the significant bits before it indexes
                               // its block.
                               for (uint32_t c = firstComp; c < comps; ++c)
                                 ++static_cast<TB*>(compBins[c])[p[c] & mask];
                             });
}

}  // namespace

int KV_HistoFill16CompRange(void* const* compBins, uint32_t elemSize, const uint16_t* data,
                            uint32_t firstComp, uint32_t comps, uint32_t rowBytes, uint32_t bits,
                            uint32_t width, uint64_t pixelCount) {
  if (!data || !compBins) return KV_ERR_INVALID_DATA;
  if (bits < 9 || bits > 16) return KV_ERR_NOT_SUPPORTED;
  // An empty component range, or less than one whole row, counts nothing and succeeds.
  if (firstComp >= comps || width == 0 || pixelCount < width) return KV_OK;
  // Only the blocks that will be written are checked for null.
  for (uint32_t c = firstComp; c < comps; ++c)
    if (!compBins[c]) return KV_ERR_INVALID_DATA;
  const uint32_t mask = SampleMask<uint32_t>(bits);
  if (elemSize == 4)
    return CountRange<uint32_t>(compBins, data, firstComp, comps, rowBytes, mask, width,
                                pixelCount);
  if (elemSize == 8)
    return CountRange<uint64_t>(compBins, data, firstComp, comps, rowBytes, mask, width,
                                pixelCount);
  return KV_OK;
}
