#pragma once

// Four-byte display pixels from a converter of three-byte ones: the rows are
// split into bands on the shared row pool, and each band is converted to
// blue-green-red pixels at the start of its destination rows and widened in
// place to four-byte pixels with alpha 255 (red first or blue first, as the
// store says) while the rows are still in the cache. The converter's own
// banding runs inside the band (row_bands.h).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/result_codes.h"
#include "imaging/pixel_rows.h"
#include "lut/display_pixel_stores.h"
#include "lut/row_bands.h"

namespace kv::detail {

// Bands below this many pixels are not worth a thread.
inline constexpr uint64_t kRgbaBandPixels = 32768;

// Each of `rows` rows holds width blue-green-red pixels at its start; they
// become Store's four-byte pixels of the same row. Going from the last
// pixel to the first never overwrites a pixel not yet read (4x >= 3x).
template <class Store>
void WidenRows(uint8_t* dst, size_t rowBytes, size_t width, size_t rows) {
  static_assert(Store::kBytes == 4, "rows widen to four-byte pixels");
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* row = dst + y * rowBytes;
    for (size_t x = width; x-- > 0;) Store::Entry(row + 4 * x, row + 3 * x);
  }
}

// convert(firstRow, rowCount) writes the three-byte pixels of those rows at
// the start of their destination rows and returns 0 or its failure; each
// band once widened is told to written when not null. 0, -4 for
// destination rows that cannot hold four-byte pixels or overlap, or the
// failure of some band (the destination then holds anything).
template <class Store = RgbaStore, class Convert>
int ConvertInRgbaBands(uint8_t* dst, uint32_t dstRowBytes, uint32_t width, size_t rows,
                       const Convert& convert, const RowsWritten* written = nullptr) {
  if (width == 0 || rows == 0) return KV_OK;
  if (!MakeRows(dst, dstRowBytes, size_t{4} * width).Fits(rows)) return KV_ERR_ARGUMENT;
  const uint64_t byPixels = std::max<uint64_t>(1, uint64_t{width} * rows / kRgbaBandPixels);
  const auto threads = static_cast<uint32_t>(std::min<uint64_t>(GetMixThreadCount(), byPixels));
  std::atomic<int> failure{KV_OK};
  RunRowBands(rows, RowBandCount(rows, threads), [&](uint32_t, RowBand band) {
    const int rc = convert(band.first, band.end - band.first);
    if (rc != KV_OK) {
      int none = KV_OK;
      failure.compare_exchange_strong(none, rc);
      return;
    }
    WidenRows<Store>(dst + band.first * dstRowBytes, dstRowBytes, width, band.end - band.first);
    if (written != nullptr) (*written)(band.first, band.end);
  });
  return failure.load();
}

}  // namespace kv::detail
