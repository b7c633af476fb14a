/*
 * Copies a window of a plane at another size by nearest-pixel sampling. ReadScaled works out each
 * output column's byte offset in a source row once. It then asks the caller's fetch, row by row,
 * for the source row each output row maps to, and copies whole packed pixels from it.
 * ScaledBytesPerSample gives the sample size a source is described with.
 */
#include "nd2/nd2_scaled_read.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/result_codes.h"
#include "metadata/image_attributes.h"

namespace kv::detail {

uint32_t ScaledBytesPerSample(uint32_t bitsInMemory, int32_t pixelType) {
  if (bitsInMemory == 8) return 1;
  if (bitsInMemory > 8 && bitsInMemory <= 16) return 2;
  if (bitsInMemory == 32 && pixelType == KV_PIXEL_TYPE_FLOAT) return 4;
  return 0;
}

namespace {

// Source index of output index i along an axis of `source` pixels shown as
// `full`, for a window starting at `start`.
uint32_t SourceIndex(uint32_t start, uint64_t i, uint32_t source, uint32_t full) {
  // Example: a source 100 wide shown as 50, with start 0, maps i = 0 to 0.5 x 2 = 1 and i = 1 to
  // 3.
  const double at = (double(start) + double(i) + 0.5) * double(source) / double(full);
  // An index at or past the source's end, as when the window reaches beyond the full size, is held
  // to the last pixel.
  return at >= double(source) ? source - 1 : static_cast<uint32_t>(at);
}

}  // namespace

int ReadScaled(const KvScaledSource& source, const KvScaledRequest& request,
               const KvScaledRowFetch& fetch) {
  if (request.dst == nullptr || request.fullWidth == 0 || request.fullHeight == 0)
    return KV_ERR_ARGUMENT;
  if (source.width == 0 || source.height == 0) return KV_ERR_INVALID_DATA;
  const uint64_t pixelBytes = uint64_t{source.components} * source.bytesPerSample;
  // A window of no rows writes nothing, so its row width is not checked.
  if (uint64_t{request.winWidth} * pixelBytes > request.dstRowBytes && request.winHeight > 0)
    return KV_ERR_ARGUMENT;
  std::vector<uint64_t> columns;
  try {
    columns.resize(request.winWidth);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  // Stored as byte offsets, since every row reuses the same columns.
  for (uint64_t j = 0; j < columns.size(); ++j)
    columns[j] = SourceIndex(request.winX, j, source.width, request.fullWidth) * pixelBytes;

  auto* out = static_cast<uint8_t*>(request.dst);
  for (uint32_t i = 0; i < request.winHeight; ++i) {
    // Asked before the row is fetched, so the first call reports 0 and a stop costs no fetch.
    if (request.progress != nullptr &&
        request.progress(request.user, double(i) / double(request.winHeight)))
      return KV_ERR_NO_MORE;
    const uint32_t row = SourceIndex(request.winY, i, source.height, request.fullHeight);
    const uint8_t* data = nullptr;
    const int rc = fetch(row, &data);
    if (rc != KV_OK) return rc;
    // Each destination row starts dstRowBytes after the last; bytes past the packed window are
    // left untouched.
    uint8_t* target = out + uint64_t{i} * request.dstRowBytes;
    for (const uint64_t column : columns) {
      std::memcpy(target, data + column, pixelBytes);
      target += pixelBytes;
    }
  }
  return KV_OK;
}

}  // namespace kv::detail
