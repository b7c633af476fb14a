#pragma once

// Bands of rows of the resampling passes on the shared row pool. Every band
// is computed by the same code from the same read-only tables, so the result
// does not depend on the number of bands. Band work must not throw: buffers
// a band needs are allocated per band before the bands start.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lut/row_bands.h"

namespace kv::detail {

// Bands for `rows` rows of `samplesPerRow` samples: one per thread of the
// row pool, but none of less than about 32768 samples.
inline uint32_t ResampleBandCount(size_t rows, uint64_t samplesPerRow) {
  constexpr uint64_t kMinBandSamples = 32768;
  const uint64_t work = std::max<uint64_t>(1, uint64_t{rows} * samplesPerRow / kMinBandSamples);
  return RowBandCount(std::min<uint64_t>(rows, work), GetMixThreadCount());
}

// Calls fn(band, first, end) for each band of rows [0, rows) and returns
// when all are done.
template <class Fn>
void RunResampleBands(size_t rows, uint32_t bands, Fn&& fn) {
  RunRowBands(rows, bands, [&](uint32_t band, RowBand r) { fn(band, r.first, r.end); });
}

}  // namespace kv::detail
