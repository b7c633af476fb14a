// The colour histograms of the float mix, checked.

#include "base/result_codes.h"
#include "lut/color_mix.h"
#include "lut/color_mix_entries.h"
#include "lut/color_mix_flags.h"

using kv::detail::FlagsToMasks;
using kv::detail::MixMasks;

// The LUT form checks only null pointers here. Width, row overlap, LUT records and the global
// scale are left to KV_ColorMixHistogram, which adds to whatever counts the three histograms
// already hold.
int KV_ComputeColorMixHistogram(uint32_t* h0, uint32_t* h1, uint32_t* h2, const float* src,
                                uint32_t rowBytes, uint32_t comps, uint32_t width, uint32_t count,
                                const SKvLut* lut, float min, float max) {
  // A null source or histogram gives -9 before the kernel runs, so the kernel's own -4 for these
  // never reaches the caller.
  if (!src || !h0 || !h1 || !h2) return KV_ERR_INVALID_DATA;
  return KV_ColorMixHistogram(h0, h1, h2, src, rowBytes, comps, width, count, lut, min, max);
}

int KV_ComputeColorMixHistogramMasked(uint32_t* h0, uint32_t* h1, uint32_t* h2, const float* src,
                                      uint32_t rowBytes, uint32_t comps, uint32_t width,
                                      uint32_t count, const uint8_t* colours,
                                      const uint32_t* flags, float min, float max, double factor) {
  // Null buffers are checked first (-9), then null colours, null flags or too many components
  // (-4).
  if (!src || !h0 || !h1 || !h2) return KV_ERR_INVALID_DATA;
  // Only the first comps entries of masks are filled; the rest stay unset.
  MixMasks masks;
  if (!colours || !FlagsToMasks(masks, flags, comps)) return KV_ERR_ARGUMENT;
  return KV_ColorMixHistogramMasked(h0, h1, h2, src, rowBytes, comps, width, count, colours,
                                    masks.data(), min, max, factor);
}
