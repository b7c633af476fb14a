/*
 * Converts a plane of integer or float samples to 8-bit RGBA. The lookup conversions write
 * three-byte blue-green-red rows into a scratch buffer one band of rows at a time. ToRGBA then
 * moves each band into the destination with opaque alpha. Once the destination is known to be
 * usable, any later refusal or failed conversion fills the whole destination with opaque black
 * before the error is returned.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "app/simple_luts.h"
#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "lut/color_mix_entries.h"

namespace {

// Rows converted at a time through the three-byte scratch rows, so that the
// scratch stays in cache. A colour-mixing conversion (float data, mixing
// records) splits its rows among threads itself and gets the whole plane.
constexpr uint64_t kBandBytes = 128 * 1024;

// Blue-green-red scratch rows to red-green-blue-alpha rows.
void ToRGBA(uint8_t* dst, uint64_t dstRowBytes, const uint8_t* bgr, uint64_t bgrRowBytes,
            uint32_t width, uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* in = bgr + y * bgrRowBytes;
    uint8_t* out = dst + y * dstRowBytes;
    for (uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 255;
    }
  }
}

void FillBlack(uint8_t* dst, uint64_t dstRowBytes, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = dst + y * dstRowBytes;
    for (uint32_t x = 0; x < width; ++x, out += 4) {
      out[0] = out[1] = out[2] = 0;
      out[3] = 255;
    }
  }
}

}  // namespace

int SimpleLUTs::convertBufferToRGBA8Bit(const void* src, uint8_t* dst, int32_t width,
                                        int32_t height, int32_t srcBytesPerRow,
                                        int32_t dstBytesPerRow, int32_t srcCompCount,
                                        int32_t srcBpc, bool isFloat, float fMin, float fMax,
                                        const SKvLut* luts) {
  // These failures leave dst untouched, since it may be null; the int64 product keeps width * 4
  // from overflowing.
  if (src == nullptr || dst == nullptr || width <= 0 || height <= 0 || srcBytesPerRow <= 0 ||
      srcCompCount <= 0 || srcBpc <= 0 || int64_t{dstBytesPerRow} < int64_t{width} * 4)
    return KV_ERR_ARGUMENT;
  // Float rows must start on whole samples.
  if (isFloat && srcBytesPerRow % sizeof(float) != 0) {
    FillBlack(dst, uint64_t(dstBytesPerRow), uint32_t(width), uint32_t(height));
    return KV_ERR_ARGUMENT;
  }
  const auto w = static_cast<uint32_t>(width);
  const auto h = static_cast<uint32_t>(height);
  const uint64_t bgrRowBytes = uint64_t{w} * 3;
  const bool mixing = isFloat || (luts != nullptr && luts->pCompParam != nullptr);
  // For example, width 1000 gives 3000-byte scratch rows and 131072 / 3000 = 43 rows per band; a
  // width of 50000 gives 0, which is clamped to one row.
  const uint64_t bandRows =
      mixing ? h : std::clamp<uint64_t>(kBandBytes / bgrRowBytes, 1, h);
  // Each call converts at most UINT32_MAX pixels.
  const uint64_t rowsPerCall = std::min<uint64_t>(bandRows, UINT32_MAX / w);
  // The scratch row stride is passed to the conversions as uint32, so a row of more than
  // UINT32_MAX bytes is refused.
  if (rowsPerCall == 0 || bgrRowBytes > UINT32_MAX) {
    FillBlack(dst, uint64_t(dstBytesPerRow), w, h);
    return KV_ERR_ARGUMENT;
  }
  // An allocation failure returns KV_ERR_NO_MEMORY instead of throwing.
  std::unique_ptr<uint8_t[]> bgr(new (std::nothrow) uint8_t[bgrRowBytes * rowsPerCall]);
  if (!bgr) {
    FillBlack(dst, uint64_t(dstBytesPerRow), w, h);
    return KV_ERR_NO_MEMORY;
  }
  // With 100 rows and 43 per call, the bands are 43, 43 and 14 rows, and each is read from src at
  // y rows of srcBytesPerRow.
  for (uint64_t y = 0; y < h; y += rowsPerCall) {
    const auto rows = static_cast<uint32_t>(std::min<uint64_t>(rowsPerCall, h - y));
    const auto* in = static_cast<const uint8_t*>(src) + y * uint64_t(srcBytesPerRow);
    const int rc =
        isFloat ? KV_FloatBufferToRGB8(bgr.get(), uint32_t(bgrRowBytes),
                                       reinterpret_cast<const float*>(in), uint32_t(srcCompCount),
                                       uint32_t(srcBytesPerRow), w, uint64_t{w} * rows, luts, fMin,
                                       fMax)
                : KV_ConvertToRGB8(bgr.get(), uint32_t(bgrRowBytes), in, uint32_t(srcCompCount),
                                   uint32_t(srcBpc), uint32_t(srcBytesPerRow), w, w * rows, luts);
    if (rc != KV_OK) {
      // A plane the conversion refuses shows black, never the scratch.
      FillBlack(dst, uint64_t(dstBytesPerRow), w, h);
      return rc;
    }
    // Only bands that converted reach dst; a later failure overwrites them with black.
    ToRGBA(dst + y * uint64_t(dstBytesPerRow), uint64_t(dstBytesPerRow), bgr.get(), bgrRowBytes, w,
           rows);
  }
  return KV_OK;
}
