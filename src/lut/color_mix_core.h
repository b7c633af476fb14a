#pragma once

// Working arrays of one colour-mixing call and the mix of one pixel, shared
// by the image, maximum and histogram kernels (color_mix.h).

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "imaging/pixel_rows.h"
#include "lut/row_bands.h"

struct SKvLut;

namespace kv::detail {

// Components first .. first + span - 1 take part; entry k describes
// component first + k. keep[k] is ANDed into an integer sample (its
// significant bits, or 0 for a hidden component); a float sample is kept
// when keep[k] is not 0. colours hold red, green, blue, fourth as fractions
// of 255.
struct MixSetup {
  uint32_t first = 0;
  uint32_t span = 0;
  uint32_t visible = 0;  // components shown (those whose keep is not 0)
  std::vector<uint32_t> keep;
  std::vector<float> colours;  // 4 a component
  std::vector<float> offsets;
  std::vector<float> scales;
  float scale = 0.0f;  // the kernel's global scale
};

// From the LUT's visible components below comps and their pCompParam
// records; keep of a visible component is sampleMask. false (setup
// unusable) when the LUT lacks the records of the visible span or the
// arrays cannot be had.
bool PrepareLutMix(MixSetup& m, const SKvLut& lut, uint32_t comps, uint32_t sampleMask);

// From the caller's colours and masks for components 0 .. comps - 1; a
// component is shown when its mask is not 0, and keep is mask & sampleMask.
template <class M>
bool PrepareColourMix(MixSetup& m, const uint8_t* colours, const M* masks, uint32_t comps,
                      uint32_t sampleMask);

// The range R of a float plane: (max, or 1 when both limits are 0) - min(0, min).
inline float FloatRange(float min, float max) {
  const float hi = (min == 0.0f && max == 0.0f) ? 1.0f : max;
  return hi - (min < 0.0f ? min : 0.0f);
}

// numerator / denominator, or 0 when that is not a finite positive scale.
inline float SafeScale(double numerator, double denominator) {
  const double s = numerator / denominator;
  return (denominator > 0.0 && std::isfinite(s)) ? static_cast<float>(s) : 0.0f;
}

// The four sums of one pixel (p points at component `first`), unscaled.
template <class TS>
inline void MixPixel(const TS* p, const MixSetup& m, float (&acc)[4]) {
  acc[0] = acc[1] = acc[2] = acc[3] = 0.0f;
  const float* col = m.colours.data();
  for (uint32_t k = 0; k < m.span; ++k, col += 4) {
    float x;
    if constexpr (std::is_floating_point_v<TS>) {
      x = m.keep[k] ? p[k] : 0.0f;
    } else {
      x = static_cast<float>(p[k] & m.keep[k]);
    }
    const float v = (x + m.offsets[k]) * m.scales[k];
    for (int l = 0; l < 4; ++l) acc[l] += v * col[l];
  }
}

// Calls rowFn(band, row index, row pointer) for every row of the plane, the rows split
// into `threads` bands; -4 when the rows overlap.
template <class TS, class RowFn>
int ForMixRows(const TS* src, uint32_t rowBytes, uint32_t comps, uint32_t width, uint64_t count,
               uint32_t threads, RowFn&& rowFn) {
  if (width == 0) return count == 0 ? KV_OK : KV_ERR_ARGUMENT;
  const size_t rows = static_cast<size_t>(count / width);
  const Rows<const TS> in = MakeRows(src, rowBytes, size_t{comps} * width);
  if (!in.Fits(rows)) return KV_ERR_ARGUMENT;
  if (rows == 0) return KV_OK;
  RunRowBands(rows, RowBandCount(rows, threads), [&](uint32_t band, RowBand r) {
    for (size_t y = r.first; y < r.end; ++y) rowFn(band, y, in.Row(y));
  });
  return KV_OK;
}

}  // namespace kv::detail
