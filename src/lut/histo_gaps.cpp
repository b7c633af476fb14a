// Histograms of stretched data: bins occupied only every few values, found
// and filled in by interpolation.

#include <limits>
#include <type_traits>

#include "lut/histo_analysis.h"
#include "lut/histo_shape.h"

using namespace kv::detail;

namespace {

constexpr uint32_t kStretchedMinBins = 192;
constexpr uint32_t kMaxStretchedBlocks = 192;

// A block counts as stretched when no two neighbouring bins are both occupied and at least
// kStretchedMinBins bins are occupied. For example, a 10-bit block filled every 4th value has 256
// isolated bins and gives 1.
template <class TB>
uint8_t IsStretchedBlock(const TB* bins, uint64_t n) {
  uint64_t occupied = 0;
  for (uint64_t v = 0; v < n; ++v) {
    if (bins[v] == 0) continue;
    // The first pair of adjacent occupied bins settles the answer at 0 without scanning further.
    if (v > 0 && bins[v - 1] != 0) return 0;
    ++occupied;
  }
  return occupied >= kStretchedMinBins ? 1 : 0;
}

// A rounded interpolated count, inside the range of the bin type.
template <class TB>
TB ToCount(double v) {
  constexpr double kMax = static_cast<double>(std::numeric_limits<TB>::max());
  // Zero, negative and NaN values become 0, and values too large for the counter type are clamped
  // to its maximum.
  if (!(v > 0.0)) return 0;
  return v >= kMax ? std::numeric_limits<TB>::max() : static_cast<TB>(v);
}

// Fills each run of empty bins between two occupied bins by linear interpolation. Empty bins
// before the first and after the last occupied bin stay 0. For example, bins[4] = 10 and bins[8] =
// 30 give 15, 20 and 25 in bins 5 to 7, because adding 0.5 before truncation rounds to the nearest
// count.
template <class TB>
void FillGapsBlock(TB* bins, uint64_t n) {
  bool seen = false;
  uint64_t prev = 0;
  for (uint64_t i = 0; i < n; ++i) {
    if (bins[i] == 0) continue;
    if (seen && i > prev + 1) {
      const double span = static_cast<double>(i - prev);
      const double from = static_cast<double>(bins[prev]);
      const double rise = static_cast<double>(bins[i]) - from;
      for (uint64_t k = 1; k < i - prev; ++k)
        bins[prev + k] = ToCount<TB>(static_cast<double>(k) / span * rise + from + 0.5);
    }
    seen = true;
    prev = i;
  }
}

int CheckBlocks(const void* const* blocks, uint32_t count, uint32_t elemSize, uint32_t bpc) {
  // A bpc of at most 32 keeps the block size 2^bpc well inside 64 bits.
  if (!blocks || bpc > 32) return KV_ERR_ARGUMENT;
  for (uint32_t b = 0; b < count; ++b)
    if (!blocks[b]) return KV_ERR_ARGUMENT;
  // A bad counter size returns a different code from bad pointers or bpc.
  return elemSize == 4 || elemSize == 8 ? KV_OK : KV_ERR_INVALID_DATA;
}

// Writes one flag per block, in block order.
int StretchedFlags(uint8_t* flags, const void* const* blocks, uint32_t count, uint32_t elemSize,
                   uint32_t bpc) {
  if (!flags) return KV_ERR_ARGUMENT;
  if (const int rc = CheckBlocks(blocks, count, elemSize, bpc)) return rc;
  const uint64_t n = uint64_t{1} << bpc;
  for (uint32_t b = 0; b < count; ++b)
    flags[b] = elemSize == 4 ? IsStretchedBlock(static_cast<const uint32_t*>(blocks[b]), n)
                             : IsStretchedBlock(static_cast<const uint64_t*>(blocks[b]), n);
  return KV_OK;
}

}  // namespace

int KV_HistoIsStretched(uint8_t* flag, const void* bins, uint32_t elemSize, uint32_t bpc) {
  // The address of the single block pointer serves as a one-entry block list.
  return StretchedFlags(flag, &bins, 1, elemSize, bpc);
}

int KV_HistoIsStretchedRGB(uint8_t* flags, const void* const* blocks, uint32_t elemSize,
                           uint32_t bpc) {
  return StretchedFlags(flags, blocks, 3, elemSize, bpc);
}

int KV_HistoIsStretchedRGBA(uint8_t* flags, const void* const* blocks, uint32_t elemSize,
                            uint32_t bpc) {
  return StretchedFlags(flags, blocks, 4, elemSize, bpc);
}

int KV_HistoIsStretchedComps(uint8_t* flags, const void* const* blocks, uint32_t elemSize,
                             uint32_t n, uint32_t bpc) {
  // The component count is limited to kMaxStretchedBlocks.
  if (n > kMaxStretchedBlocks) return KV_ERR_ARGUMENT;
  return StretchedFlags(flags, blocks, n, elemSize, bpc);
}

int KV_HistoFillGaps(void* bins, uint32_t elemSize, uint32_t bpc) {
  const void* block = bins;
  if (const int rc = CheckBlocks(&block, 1, elemSize, bpc)) return rc;
  const uint64_t n = uint64_t{1} << bpc;
  if (elemSize == 4)
    FillGapsBlock(static_cast<uint32_t*>(bins), n);
  else
    FillGapsBlock(static_cast<uint64_t*>(bins), n);
  return KV_OK;
}

int KV_HistoFillGapsComp(void* const* blocks, uint32_t comp, uint32_t elemSize, uint32_t bpc) {
  if (!blocks) return KV_ERR_ARGUMENT;
  // The block for comp is handed to the single-block fill, which checks that it is not null.
  return KV_HistoFillGaps(blocks[comp], elemSize, bpc);
}
