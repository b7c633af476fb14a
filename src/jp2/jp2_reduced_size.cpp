// Sizes of reduced pictures of a JPEG 2000 file: the resolution at which a
// frame covers a wanted size, and the resizing of an 8-bit RGB picture.

#include <cstdint>

#include "base/result_codes.h"
#include "imaging/resample.h"
#include "jp2/jp2_input_file.h"

uint32_t CKvJP2InputFile::GetReducedSize(uint32_t* width, uint32_t* height, kdu_dims full) {
  if (width == nullptr || height == nullptr || *width == 0 || *height == 0 || full.size.x <= 0 ||
      full.size.y <= 0)
    return 0;
  // The halvings the first code-stream allows; nothing stays open afterwards.
  if (OpenCodestream(0) != KV_OK) return 0;
  const int32_t levels = m_codestream->get_min_dwt_levels();
  CloseCodestream();
  return KV_ReductionForSize(width, height, uint32_t(full.size.x), uint32_t(full.size.y),
                             uint32_t(levels > 0 ? levels : 0));
}

int ResizeRGB8(uint8_t* dst, const uint8_t* src, uint32_t dstWidth, uint32_t dstHeight,
               uint32_t srcWidth, uint32_t srcHeight) {
  const uint64_t dstRowBytes = (uint64_t(dstWidth) * 3 + 3) & ~uint64_t(3);
  const uint64_t srcRowBytes = (uint64_t(srcWidth) * 3 + 3) & ~uint64_t(3);
  if (dstRowBytes > UINT32_MAX || srcRowBytes > UINT32_MAX) return KV_ERR_ARGUMENT;
  return KV_Resample(dst, 3, uint32_t(dstRowBytes), 8, dstWidth, dstHeight, src,
                     uint32_t(srcRowBytes), srcWidth, srcHeight, 0, 0, srcWidth, srcHeight, 1);
}
