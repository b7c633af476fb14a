/*
 * Converts a plane of samples into four-byte pixels through lookup tables: red-first order for the
 * RGBA entry point, blue-first for the display one. The samples are either integers of a given
 * component count and bit depth, or floats with a minimum and maximum. Both public methods forward
 * to one template. It checks the arguments, cuts the plane into batches of rows whose pixel count
 * fits 32 bits, and hands each batch to the float or integer converter. Rows the converter reports
 * as written are shifted back to plane rows. If any batch is refused, the whole destination is
 * painted opaque black before the error code returns.
 */
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "app/document/simple_luts.h"
#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "lut/color_mix_entries.h"
#include "lut/rgba_bands.h"

namespace {

// Works for both byte orders because only the fourth byte, alpha in each, is non-zero. Rows start
// dstRowBytes apart, and padding bytes past width x 4 are left untouched.
void FillBlack(uint8_t* dst, uint64_t dstRowBytes, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = dst + y * dstRowBytes;
    for (uint32_t x = 0; x < width; ++x, out += 4) {
      out[0] = out[1] = out[2] = 0;
      out[3] = 255;
    }
  }
}

// A plane to four-byte pixels of Store (red or blue first), telling
// written (when not null) of the rows the conversion tells of.
template <class Store>
int ConvertToFourBytes(const void* src, uint8_t* dst, int32_t width, int32_t height,
                       int32_t srcBytesPerRow, int32_t dstBytesPerRow, int32_t srcCompCount,
                       int32_t srcBpc, bool isFloat, float fMin, float fMax, const SKvLut* luts,
                       const kv::detail::RowsWritten* written) {
  // The destination row check is done in 64 bits so that width x 4 cannot overflow: a width of
  // 600,000,000 needs 2,400,000,000 bytes. Argument errors found here return without touching dst.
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
  // The conversions count pixels in 32 bits, so a plane goes to them in as
  // many rows at once as that allows; each call splits its rows among the
  // threads of the shared row pool and writes the four-byte pixels itself.
  const uint64_t rowsPerCall = std::min<uint64_t>(h, UINT32_MAX / w);
  for (uint64_t y = 0; y < h; y += rowsPerCall) {
    const auto rows = static_cast<uint32_t>(std::min<uint64_t>(rowsPerCall, h - y));
    const auto* in = static_cast<const uint8_t*>(src) + y * uint64_t(srcBytesPerRow);
    uint8_t* out = dst + y * dstRowBytes;
    // The converter reports rows relative to its batch, so adding y gives plane rows: rows 0 to 10
    // of the batch at y = 61,356 become 61,356 to 61,366. This wrapper dereferences written, so it
    // is passed on only when written is not null.
    const kv::detail::RowsWritten rowsOfPlane = [&](size_t first, size_t end) {
      (*written)(y + first, y + end);
    };
    const kv::detail::RowsWritten* told = written != nullptr ? &rowsOfPlane : nullptr;
    const int rc =
        isFloat ? kv::detail::ConvertInRgbaBands<Store>(
                      out, uint32_t(dstRowBytes), w, rows,
                      [&](size_t first, size_t n) {
                        // first and n are rows within the batch. Both pointers move by first whole
                        // rows, and the pixel count w x n is taken in 64 bits.
                        return KV_FloatBufferToRGB8(
                            out + first * dstRowBytes, uint32_t(dstRowBytes),
                            reinterpret_cast<const float*>(in + first * uint64_t(srcBytesPerRow)),
                            uint32_t(srcCompCount), uint32_t(srcBytesPerRow), w, uint64_t{w} * n,
                            luts, fMin, fMax);
                      },
                      told)
                : kv::detail::ConvertToFourBytes(std::is_same_v<Store, kv::detail::BgraStore>, out,
                                                 uint32_t(dstRowBytes), in, uint32_t(srcCompCount),
                                                 uint32_t(srcBpc), uint32_t(srcBytesPerRow), w,
                                                 w * rows, luts, told);
    // A failing later batch also blackens the batches already converted, so the plane never shows
    // partly converted content.
    if (rc != KV_OK) {
      // A plane the conversion refuses shows black, never what was there.
      FillBlack(dst, dstRowBytes, w, h);
      return rc;
    }
  }
  return KV_OK;
}

}  // namespace

int SimpleLUTs::convertBufferToRGBA8Bit(const void* src, uint8_t* dst, int32_t width,
                                        int32_t height, int32_t srcBytesPerRow,
                                        int32_t dstBytesPerRow, int32_t srcCompCount,
                                        int32_t srcBpc, bool isFloat, float fMin, float fMax,
                                        const SKvLut* luts,
                                        const kv::detail::RowsWritten* written) {
  // RgbaStore writes red in the first byte of each pixel.
  return ConvertToFourBytes<kv::detail::RgbaStore>(src, dst, width, height, srcBytesPerRow,
                                                   dstBytesPerRow, srcCompCount, srcBpc, isFloat,
                                                   fMin, fMax, luts, written);
}

int SimpleLUTs::convertBufferToDisplayPixels(const void* src, uint8_t* dst, int32_t width,
                                             int32_t height, int32_t srcBytesPerRow,
                                             int32_t dstBytesPerRow, int32_t srcCompCount,
                                             int32_t srcBpc, bool isFloat, float fMin, float fMax,
                                             const SKvLut* luts,
                                             const kv::detail::RowsWritten* written) {
  // BgraStore writes blue first. The integer converter learns this through the is_same flag, and
  // the float path through the Store type.
  return ConvertToFourBytes<kv::detail::BgraStore>(src, dst, width, height, srcBytesPerRow,
                                                   dstBytesPerRow, srcCompCount, srcBpc, isFloat,
                                                   fMin, fMax, luts, written);
}
