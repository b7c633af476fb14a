#include <algorithm>
#include <cstring>

#include "app/document/simple_luts.h"
#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "lut/color_mix_entries.h"

namespace {

// Each row holds width blue-green-red pixels at its start; they become
// red-green-blue-alpha pixels of the same row, in place. Going from the last
// pixel to the first never overwrites a pixel not yet read (4x >= 3x).
void ExpandRowsToRGBA(uint8_t* dst, uint64_t rowBytes, uint32_t width, uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* row = dst + y * rowBytes;
    for (uint32_t x = width; x-- > 0;) {
      const uint8_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      uint8_t* out = row + 4 * uint64_t{x};
      out[0] = r;
      out[1] = g;
      out[2] = b;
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
  const uint64_t dstRowBytes = uint64_t(dstBytesPerRow);
  // The conversions split their rows among threads, so they get as many
  // rows at once as their 32-bit pixel count allows. They write three-byte
  // pixels at the start of each destination row, which are then widened in
  // place: no scratch plane.
  const uint64_t rowsPerCall = std::min<uint64_t>(h, UINT32_MAX / w);
  for (uint64_t y = 0; y < h; y += rowsPerCall) {
    const auto rows = static_cast<uint32_t>(std::min<uint64_t>(rowsPerCall, h - y));
    const auto* in = static_cast<const uint8_t*>(src) + y * uint64_t(srcBytesPerRow);
    uint8_t* out = dst + y * dstRowBytes;
    const int rc =
        isFloat
            ? KV_FloatBufferToRGB8(out, uint32_t(dstRowBytes), reinterpret_cast<const float*>(in),
                                   uint32_t(srcCompCount), uint32_t(srcBytesPerRow), w,
                                   uint64_t{w} * rows, luts, fMin, fMax)
            : KV_ConvertToRGB8(out, uint32_t(dstRowBytes), in, uint32_t(srcCompCount),
                               uint32_t(srcBpc), uint32_t(srcBytesPerRow), w, w * rows, luts);
    if (rc != KV_OK) {
      // A plane the conversion refuses shows black, never what was there.
      FillBlack(dst, dstRowBytes, w, h);
      return rc;
    }
    ExpandRowsToRGBA(out, dstRowBytes, w, rows);
  }
  return KV_OK;
}
