#pragma once

// The counting loop every histogram fill kernel is written on, once for all
// sample widths, component counts, bin widths and sample-to-bin rules.
//
// Counting is bound by the increments themselves (a load and a store each),
// and neighbouring pixels of real pictures often fall in the same bin, so a
// run of increments of one bin waits on itself. Large fills of the common
// layouts therefore count alternate sampled pixels into two sets of 32-bit
// scratch blocks and add them to the target at the end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "imaging/pixel_rows.h"
#include "lut/row_bands.h"

namespace kv::detail {

// Sample to bin index: masked to the significant bits, then (for the
// shifting kernels) shifted down to the histogram's bits.
template <bool kShift>
struct SampleBin {
  uint32_t mask;
  uint32_t shift;
  template <class TS>
  uint32_t operator()(TS s) const {
    const uint32_t v = static_cast<uint32_t>(s) & mask;
    if constexpr (kShift) return v >> shift;
    return v;
  }
};

// Where one fill counts: one block per component and, for the mean-taking
// kernels, the combined block (null otherwise).
struct HistoTarget {
  void* const* compBins;
  void* combined;
  uint32_t elemSize;
  uint32_t binCount;  // bins of a block; 0: no scratch blocks
};

// The sampled area of a raw-row buffer.
template <class TS>
struct HistoArea {
  const TS* data;
  uint32_t rowBytes;
  uint32_t everyX;
  uint32_t everyY;
  uint32_t width;
  uint64_t pixelCount;
};

// Which sampled pixels count: every one, or those whose sample in a mask
// picture (one TM a pixel, rows of its own row bytes) is not 0.
struct AllPixels {
  static constexpr bool Keep(size_t, size_t) { return true; }
  AllPixels From(size_t) const { return *this; }
};

template <class TM>
struct MaskedPixels {
  const TM* data;
  uint32_t rowBytes;
  bool Keep(size_t r, size_t x) const {
    return reinterpret_cast<const TM*>(reinterpret_cast<const uint8_t*>(data) + r * rowBytes)[x] !=
           0;
  }
  // The selection of the rows from first on.
  MaskedPixels From(size_t first) const {
    return {reinterpret_cast<const TM*>(reinterpret_cast<const uint8_t*>(data) + first * rowBytes),
            rowBytes};
  }
  // The mask's rows must hold width samples each, aligned for TM.
  bool Fits(size_t rows, uint32_t width) const {
    if (!data || reinterpret_cast<uintptr_t>(data) % alignof(TM) != 0) return false;
    return Rows<const TM>{data, rowBytes, width}.Fits(rows);
  }
};

// Fills of at least this many sampled pixels per bin of a block pay for
// clearing and adding the scratch blocks.
constexpr uint64_t kLanePixelsPerBin = 4;

// The scratch blocks live as long as their thread, so the viewer's fill of
// every shown frame does not map fresh pages each time.
std::vector<uint32_t>& HistoLaneScratch();

// Block pointers of one set, typed: N::kFixed entries, or the caller's
// array for a run-time count.
template <class TB, class N>
struct BlockSet {
  static constexpr size_t kSize = N::kFixed > 0 ? N::kFixed : 1;
  TB* comp[kSize];
  void* const* compVar;  // run-time count: the caller's pointers
  TB* combined;

  TB* Comp(uint32_t c) const {
    if constexpr (N::kFixed > 0) return comp[c];
    return static_cast<TB*>(compVar[c]);
  }
};

template <class TB, class TS, class N, class Bin, bool kMean>
inline void CountPixel(const TS* p, N n, const BlockSet<TB, N>& b, Bin bin) {
  using Sum = std::conditional_t<N::kFixed == 0, uint64_t, uint32_t>;
  Sum sum = 0;
  for (uint32_t c = 0; c < n.get(); ++c) {
    const uint32_t v = bin(p[c]);
    ++b.Comp(c)[v];
    if constexpr (kMean) sum += v;
  }
  if constexpr (kMean) ++b.combined[sum / n.get()];
}

// Counts rows [r0, r1) with step everyY; pixels of a row alternate between
// set a and set b when b is given.
template <class TB, class TS, class N, class Bin, bool kMean, class TL, class Sel>
void CountRows(const HistoArea<TS>& area, size_t r0, size_t r1, N n, const BlockSet<TB, N>& a,
               const BlockSet<TL, N>* b, Bin bin, const Sel& sel) {
  const size_t step = area.everyX, width = area.width, comps = n.get();
  const auto* base = reinterpret_cast<const uint8_t*>(area.data);
  for (size_t r = r0; r < r1; r += area.everyY) {
    const TS* row = reinterpret_cast<const TS*>(base + r * area.rowBytes);
    size_t x = 0;
    if (b) {
      // Two pairs an iteration keep four independent increments in flight.
#pragma GCC unroll 2
      for (; x + step < width; x += 2 * step) {
        if (sel.Keep(r, x)) CountPixel<TB, TS, N, Bin, kMean>(row + x * comps, n, a, bin);
        if (sel.Keep(r, x + step))
          CountPixel<TL, TS, N, Bin, kMean>(row + (x + step) * comps, n, *b, bin);
      }
    }
    for (; x < width; x += step)
      if (sel.Keep(r, x)) CountPixel<TB, TS, N, Bin, kMean>(row + x * comps, n, a, bin);
  }
}

// Adds a set of 32-bit blocks into the target's blocks, clearing it when
// more rows follow.
template <class TB, class N>
void MergeSet(const BlockSet<TB, N>& target, const BlockSet<uint32_t, N>& set, N n, uint32_t bins,
              bool mean, bool clear) {
  auto add = [bins, clear](TB* dst, uint32_t* src) {
    for (uint32_t v = 0; v < bins; ++v) dst[v] += src[v];
    if (clear) std::fill(src, src + bins, 0u);
  };
  for (uint32_t c = 0; c < n.get(); ++c) add(target.Comp(c), set.Comp(c));
  if (mean) add(target.combined, set.combined);
}

// Scratch blocks are staggered by 64 bytes within a 4 KiB page, so that one
// bin of neighbouring blocks (components of one pixel usually have similar
// values) does not falsely alias in the processor's 4 KiB store check.
constexpr uint32_t kStaggerWords = 16;

template <class N>
BlockSet<uint32_t, N> ScratchSet(uint32_t* base, N n, uint32_t bins, bool mean, uint32_t first) {
  BlockSet<uint32_t, N> set{};
  const size_t stride = size_t{bins} + kStaggerWords;
  for (uint32_t c = 0; c < n.get(); ++c) set.comp[c] = base + (first + c) * stride;
  set.combined = mean ? base + (first + n.get()) * stride : nullptr;
  return set;
}

// Large fills of a fixed layout count alternate sampled pixels into two sets
// of scratch blocks and add both to the target; false when that does not pay
// or the scratch blocks cannot be had.
template <class TB, class TS, class N, class Bin, bool kMean, class Sel>
bool CountInTwoSets(const HistoTarget& t, const HistoArea<TS>& area, size_t rows, N n,
                    const BlockSet<TB, N>& target, Bin bin, const Sel& sel) {
  const uint64_t perRow = (uint64_t{area.width} + area.everyX - 1) / area.everyX;
  const uint64_t sampled = perRow * ((rows + area.everyY - 1) / area.everyY);
  if (t.binCount == 0 || perRow < 2 || sampled < kLanePixelsPerBin * t.binCount) return false;
  const uint32_t blocks = n.get() + (kMean ? 1 : 0);
  std::vector<uint32_t>& scratch = HistoLaneScratch();
  try {
    scratch.assign(size_t{2} * blocks * (t.binCount + kStaggerWords), 0u);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const BlockSet<uint32_t, N> a = ScratchSet(scratch.data(), n, t.binCount, kMean, 0);
  const BlockSet<uint32_t, N> b = ScratchSet(scratch.data(), n, t.binCount, kMean, blocks);
  // A bin of either set takes at most half a row per row: add the sets in
  // before one could wrap.
  const uint64_t rowsPerMerge = (uint64_t{UINT32_MAX} / ((perRow + 1) / 2)) * area.everyY;
  for (size_t r = 0; r < rows; r += rowsPerMerge) {
    const size_t end = rows - r > rowsPerMerge ? r + rowsPerMerge : rows;
    CountRows<uint32_t, TS, N, Bin, kMean>(area, r, end, n, a, &b, bin, sel);
    MergeSet(target, a, n, t.binCount, kMean, end < rows);
    MergeSet(target, b, n, t.binCount, kMean, end < rows);
  }
  return true;
}

template <class TB, class TS, class N, class Bin, bool kMean, class Sel>
void CountInto(const HistoTarget& t, const HistoArea<TS>& area, size_t rows, N n, Bin bin,
               const Sel& sel) {
  BlockSet<TB, N> target{};
  if constexpr (N::kFixed > 0) {
    for (uint32_t c = 0; c < n.get(); ++c) target.comp[c] = static_cast<TB*>(t.compBins[c]);
  } else {
    target.compVar = t.compBins;
  }
  target.combined = static_cast<TB*>(t.combined);
  if constexpr (N::kFixed > 0) {
    if (CountInTwoSets<TB, TS, N, Bin, kMean>(t, area, rows, n, target, bin, sel)) return;
  }
  CountRows<TB, TS, N, Bin, kMean, uint32_t>(area, 0, rows, n, target, nullptr, bin, sel);
}

// Fills of at least this many sampled pixels a band are split into bands
// of rows on the shared row pool.
constexpr uint64_t kHistoBandPixels = uint64_t{1} << 18;

// Counts bands of sampled rows on the shared row pool, each into 32-bit
// blocks of its own, and adds those to the target; false when that does
// not pay or the blocks cannot be had. Counts add up whatever thread made
// them, so the bins are those of one thread.
template <class TB, class TS, class N, class Bin, bool kMean, class Sel>
bool CountInBands(const HistoTarget& t, const HistoArea<TS>& area, size_t rows, N n, Bin bin,
                  const Sel& sel) {
  const uint64_t perRow = (uint64_t{area.width} + area.everyX - 1) / area.everyX;
  const size_t sampledRows = (rows + area.everyY - 1) / area.everyY;
  const uint64_t byPixels = perRow * sampledRows / kHistoBandPixels;
  const auto threads = static_cast<uint32_t>(std::min<uint64_t>(GetMixThreadCount(), byPixels));
  const uint32_t bands = RowBandCount(sampledRows, threads);
  // A band's counts must fit its 32-bit bins.
  if (t.binCount == 0 || bands < 2 || perRow * (sampledRows / bands + 1) > UINT32_MAX) return false;
  const uint32_t blocks = n.get() + (kMean ? 1 : 0);
  const size_t bandWords = size_t{blocks} * t.binCount;
  std::vector<uint32_t> counts;
  std::vector<void*> pointers;
  try {
    counts.assign(bandWords * bands, 0u);
    pointers.resize(size_t{blocks} * bands);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t b = 0; b < pointers.size(); ++b) pointers[b] = counts.data() + b * t.binCount;
  RunRowBands(sampledRows, bands, [&](uint32_t k, RowBand band) {
    void* const* mine = pointers.data() + size_t{k} * blocks;
    const HistoTarget local{mine, kMean ? mine[n.get()] : nullptr, 4, t.binCount};
    const size_t first = band.first * area.everyY;
    const size_t count = std::min(rows - first, (band.end - band.first) * area.everyY);
    HistoArea<TS> part = area;
    part.data = reinterpret_cast<const TS*>(reinterpret_cast<const uint8_t*>(area.data) +
                                            first * area.rowBytes);
    part.pixelCount = uint64_t{area.width} * count;
    CountInto<uint32_t, TS, N, Bin, kMean>(local, part, count, n, bin, sel.From(first));
  });
  for (uint32_t b = 0; b < blocks; ++b) {
    TB* dst = static_cast<TB*>(b < n.get() ? t.compBins[b] : t.combined);
    for (uint32_t k = 0; k < bands; ++k) {
      const uint32_t* src = counts.data() + k * bandWords + size_t{b} * t.binCount;
      for (uint32_t v = 0; v < t.binCount; ++v) dst[v] += src[v];
    }
  }
  return true;
}

// Checks a fill's arguments and counts. The component count n, the sample
// type TS and the bin rule are the kernel's; the combined block is counted
// when kMean is set; sel chooses the pixels that count (a mask must cover
// the area: -9 without one, -4 for rows that do not fit).
template <class TS, class N, bool kMean, class Bin, class Sel = AllPixels>
int FillHisto(const HistoTarget& t, const HistoArea<TS>& area, N n, Bin bin, const Sel& sel = {}) {
  if (!area.data) return KV_ERR_INVALID_DATA;
  if (n.get() == 0) return KV_ERR_NOT_SUPPORTED;
  if (!t.compBins) return KV_ERR_INVALID_DATA;
  if (area.everyX == 0 || area.everyY == 0) return KV_ERR_ARGUMENT;
  if (area.width == 0 || area.pixelCount < area.width) return KV_OK;
  if (t.elemSize != 4 && t.elemSize != 8) return KV_ERR_NOT_SUPPORTED;
  for (uint32_t c = 0; c < n.get(); ++c)
    if (!t.compBins[c]) return KV_ERR_INVALID_DATA;
  if (kMean && !t.combined) return KV_ERR_INVALID_DATA;
  if (reinterpret_cast<uintptr_t>(area.data) % alignof(TS) != 0) return KV_ERR_ARGUMENT;
  const size_t rows = static_cast<size_t>(area.pixelCount / area.width);
  const Rows<const TS> r{area.data, area.rowBytes, size_t{n.get()} * area.width};
  if (!r.Fits(rows)) return KV_ERR_ARGUMENT;
  if constexpr (!std::is_same_v<Sel, AllPixels>) {
    if (!sel.data) return KV_ERR_INVALID_DATA;
    if (!sel.Fits(rows, area.width)) return KV_ERR_ARGUMENT;
  }
  if (t.elemSize == 4) {
    if (!CountInBands<uint32_t, TS, N, Bin, kMean>(t, area, rows, n, bin, sel))
      CountInto<uint32_t, TS, N, Bin, kMean>(t, area, rows, n, bin, sel);
  } else if (!CountInBands<uint64_t, TS, N, Bin, kMean>(t, area, rows, n, bin, sel)) {
    CountInto<uint64_t, TS, N, Bin, kMean>(t, area, rows, n, bin, sel);
  }
  return KV_OK;
}

// The depths a sample type serves: u8 8 bits, u16 9..16, u32 17..32.
template <class TS>
bool HistoBitsFit(uint32_t bits) {
  if constexpr (sizeof(TS) == 1) return bits == 8;
  if constexpr (sizeof(TS) == 2) return bits >= 9 && bits <= 16;
  return bits >= 17 && bits <= 32;
}

// Blocks beyond 16 bits are too large for a second set.
inline uint32_t HistoLaneBins(uint32_t bits) {
  return bits <= 16 ? 1u << bits : 0;
}

// One member of the masking fill family: samples masked to their bits, NC
// components (0: comps at run time), the mean when kMean is set.
template <class TS, int NC, bool kMean, class Sel>
int CountHisto(void* const* compBins, void* combined, uint32_t elemSize, const TS* data,
               uint32_t rowBytes, uint32_t comps, uint32_t bits, uint32_t everyX, uint32_t everyY,
               uint32_t width, uint64_t pixelCount, const Sel& sel) {
  if (!HistoBitsFit<TS>(bits)) return KV_ERR_NOT_SUPPORTED;
  const HistoTarget t{compBins, combined, elemSize, HistoLaneBins(bits)};
  const HistoArea<TS> area{data, rowBytes, everyX, everyY, width, pixelCount};
  return FillHisto<TS, Comps<NC>, kMean>(t, area, Comps<NC>{comps},
                                         SampleBin<false>{SampleMask<uint32_t>(bits), 0}, sel);
}

}  // namespace kv::detail
