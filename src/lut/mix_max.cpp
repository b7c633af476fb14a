// The largest colours of a colour mix over a picture, by depth.

#include <new>
#include <vector>

#include "base/result_codes.h"
#include "lut/auto_contrast.h"
#include "lut/color_mix.h"

namespace {

// The mixing kernels AND their masks into the samples: a selected component
// gets all ones, so that any non-zero selection keeps the whole sample.
template <class M>
bool SelectionMasks(const uint16_t* selection, uint32_t comps, std::vector<M>* masks) {
  try {
    // A failed resize is reported as false rather than thrown, and the callers answer it with
    // KV_ERR_NO_MEMORY.
    masks->resize(comps);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Any non-zero selection value gives all ones: selection {0, 3} gives the 8-bit masks {0x00,
  // 0xFF}.
  for (uint32_t c = 0; c < comps; ++c) (*masks)[c] = selection[c] ? static_cast<M>(~M{0}) : M{0};
  return true;
}

}  // namespace

// Checks run in this order: null data, depth above 16, null selection. Each returns its own code
// before any mask is built.
int KV_MixMaxRGB(double maxima[3], const void* data, uint32_t rowBytes, uint32_t bits,
                 uint32_t comps, uint32_t width, uint32_t pixelCount, const uint8_t* colours,
                 const uint16_t* selection, double scale) {
  if (!data) return KV_ERR_INVALID_DATA;
  if (bits > 16) return KV_ERR_NOT_SUPPORTED;
  if (!selection) return KV_ERR_ARGUMENT;
  // Depths 9 to 16 are read as 16-bit samples with 16-bit masks, and depths up to 8 as bytes with
  // 8-bit masks.
  if (bits > 8) {
    std::vector<uint16_t> masks;
    if (!SelectionMasks(selection, comps, &masks)) return KV_ERR_NO_MEMORY;
    return KV_MixMaxRGB16(maxima, static_cast<const uint16_t*>(data), rowBytes, bits, comps, width,
                          pixelCount, colours, masks.data(), scale);
  }
  std::vector<uint8_t> masks;
  if (!SelectionMasks(selection, comps, &masks)) return KV_ERR_NO_MEMORY;
  return KV_MixMaxRGB8(maxima, static_cast<const uint8_t*>(data), rowBytes, bits, comps, width,
                       pixelCount, colours, masks.data(), scale);
}

// Uses the same depth split as KV_MixMaxRGB, with the LUT in place of colours and selection, so
// there is no selection check here.
int KV_MixMaxRGBWithLut(double maxima[3], const void* data, uint32_t rowBytes, uint32_t bits,
                        uint32_t comps, uint32_t width, uint32_t pixelCount, const SKvLut* lut) {
  if (!data) return KV_ERR_INVALID_DATA;
  if (bits > 16) return KV_ERR_NOT_SUPPORTED;
  if (bits > 8)
    return KV_MixMaxRGBWithLut16(maxima, static_cast<const uint16_t*>(data), rowBytes, bits, comps,
                                 width, pixelCount, lut);
  return KV_MixMaxRGBWithLut8(maxima, static_cast<const uint8_t*>(data), rowBytes, bits, comps,
                              width, pixelCount, lut);
}
