// The maximum and histogram kernels of colour mixing.

#include <algorithm>
#include <array>
#include <new>

#include "lut/color_mix.h"
#include "lut/color_mix_core.h"
#include "lut/lut.h"

using namespace kv::detail;

namespace {

// Largest scaled red, green and blue sums, per band, merged after the
// threads are joined; written blue, green, red.
template <class TS>
int MixMaxima(double maxima[3], const TS* src, uint32_t rowBytes, uint32_t comps, uint32_t width,
              uint64_t count, const MixSetup& m) {
  // Each band owns one slot and writes only that slot, so the bands need no locking; the slots are
  // merged once ForMixRows returns.
  const uint32_t threads = GetMixThreadCount();
  std::vector<std::array<float, 3>> slots;
  try {
    // Slots start at 0, so a channel whose scaled sums are all negative reports a maximum of 0.
    slots.assign(threads, {0.0f, 0.0f, 0.0f});
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  const int rc = ForMixRows(src, rowBytes, comps, width, count, threads,
                            [&](uint32_t band, size_t, const TS* row) {
                              // The band's maxima are kept in a local copy while the row is
                              // scanned and written back once per row.
                              std::array<float, 3> best = slots[band];
                              float acc[4];
                              // The pixel pointer starts at component m.first and advances by
                              // comps samples for each pixel.
                              const TS* p = row + m.first;
                              for (uint32_t x = 0; x < width; ++x, p += comps) {
                                MixPixel(p, m, acc);
                                for (int l = 0; l < 3; ++l)
                                  best[l] = std::max(best[l], acc[l] * m.scale);
                              }
                              slots[band] = best;
                            });
  if (rc != KV_OK) return rc;
  std::array<double, 3> result{0.0, 0.0, 0.0};
  for (const auto& s : slots)
    for (int l = 0; l < 3; ++l) result[l] = std::max(result[l], static_cast<double>(s[l]));
  // The merged maxima are written reversed, into the blue, green, red order the callers expect.
  maxima[0] = result[2];
  maxima[1] = result[1];
  maxima[2] = result[0];
  return KV_OK;
}

// Bin of a scaled sum: the nearest integer, at most 255; negative sums (and
// sums that are not numbers) in bin 0.
inline uint32_t BinOf(float s) {
  // Rounds to nearest: 254.4 becomes 254.9 and goes in bin 254, while 254.6 becomes 255.1 and goes
  // in bin 255. For NaN the comparison is false, so NaN lands in bin 0.
  const float t = s + 0.5f;
  if (!(t >= 1.0f)) return 0;
  return t >= 255.0f ? 255u : static_cast<uint32_t>(t);
}

int MixHistograms(uint32_t* h0, uint32_t* h1, uint32_t* h2, const float* src, uint32_t rowBytes,
                  uint32_t comps, uint32_t width, uint64_t count, const MixSetup& m) {
  const uint32_t threads = GetMixThreadCount();
  // Each band gets private counts, which avoids contended increments across threads.
  std::vector<uint32_t> counts;  // 3 x 256 a band: blue, green, red
  try {
    counts.assign(size_t{threads} * 768, 0);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  const int rc = ForMixRows(src, rowBytes, comps, width, count, threads,
                            [&](uint32_t band, size_t, const float* row) {
                              uint32_t* h = &counts[size_t{band} * 768];
                              float acc[4];
                              const float* p = row + m.first;
                              for (uint32_t x = 0; x < width; ++x, p += comps) {
                                MixPixel(p, m, acc);
                                // Blue goes in the first 256 bins, then green, then red; the merge
                                // below sends these to h0, h1 and h2.
                                ++h[BinOf(acc[2] * m.scale)];
                                ++h[256 + BinOf(acc[1] * m.scale)];
                                ++h[512 + BinOf(acc[0] * m.scale)];
                              }
                            });
  if (rc != KV_OK) return rc;
  // Band counts are added onto the caller's bins, which therefore must be cleared beforehand.
  for (uint32_t band = 0; band < threads; ++band) {
    const uint32_t* h = &counts[size_t{band} * 768];
    for (int i = 0; i < 256; ++i) {
      h0[i] += h[i];
      h1[i] += h[256 + i];
      h2[i] += h[512 + i];
    }
  }
  return KV_OK;
}

uint32_t MaxOf(uint32_t bpc) {
  // Largest value of bpc bits: 8 gives 255 and 16 gives 65535. Widths of 32 or more return all
  // ones directly, because shifting a 32-bit value by 32 is undefined behaviour.
  return bpc >= 32 ? 0xFFFFFFFFu : (1u << bpc) - 1u;
}

// Setups of the two forms with their global scales.
int LutSetup(MixSetup& m, const SKvLut* lut, uint32_t comps, uint32_t sampleMask, double range) {
  // The scale is SafeScale(255, visible x range), so a sum over more visible components is divided
  // further; for example, 3 components with range 1 give a scale of SafeScale(255, 3).
  if (!lut || !PrepareLutMix(m, *lut, comps, sampleMask)) return KV_ERR_ARGUMENT;
  m.scale = SafeScale(255.0, static_cast<double>(m.visible) * range);
  return KV_OK;
}

template <class M>
int ColourSetup(MixSetup& m, const uint8_t* colours, const M* masks, uint32_t comps,
                uint32_t sampleMask, double factor, double range) {
  if (!colours || !masks) return KV_ERR_ARGUMENT;
  if (!PrepareColourMix(m, colours, masks, comps, sampleMask)) return KV_ERR_NO_MEMORY;
  // With no component visible, the scale is 0 and every scaled sum is 0.
  m.scale = m.visible == 0 ? 0.0f : SafeScale(255.0 * factor, range);
  return KV_OK;
}

}  // namespace

int KV_ColorMixHistogram(uint32_t* h0, uint32_t* h1, uint32_t* h2, const float* src,
                         uint32_t rowBytes, uint32_t comps, uint32_t width, uint64_t count,
                         const SKvLut* lut, float min, float max) {
  if (!h0 || !h1 || !h2 || !src) return KV_ERR_ARGUMENT;
  MixSetup m;
  // Float samples keep every bit (~0u), and their range comes from FloatRange(min, max).
  int rc = LutSetup(m, lut, comps, ~0u, FloatRange(min, max));
  return rc != KV_OK ? rc : MixHistograms(h0, h1, h2, src, rowBytes, comps, width, count, m);
}

int KV_ColorMixHistogramMasked(uint32_t* h0, uint32_t* h1, uint32_t* h2, const float* src,
                               uint32_t rowBytes, uint32_t comps, uint32_t width, uint64_t count,
                               const uint8_t* colours, const uint32_t* masks, float min, float max,
                               double factor) {
  if (!h0 || !h1 || !h2 || !src) return KV_ERR_ARGUMENT;
  MixSetup m;
  int rc = ColourSetup(m, colours, masks, comps, ~0u, factor, FloatRange(min, max));
  return rc != KV_OK ? rc : MixHistograms(h0, h1, h2, src, rowBytes, comps, width, count, m);
}

int KV_ColorMixMaxRGB(double maxima[3], const float* src, uint32_t rowBytes, uint32_t comps,
                      uint32_t width, uint64_t count, const SKvLut* lut, float min, float max) {
  if (!maxima || !src) return KV_ERR_ARGUMENT;
  MixSetup m;
  int rc = LutSetup(m, lut, comps, ~0u, FloatRange(min, max));
  return rc != KV_OK ? rc : MixMaxima(maxima, src, rowBytes, comps, width, count, m);
}

int KV_ColorMixMaxRGBMasked(double maxima[3], const float* src, uint32_t rowBytes, uint32_t comps,
                            uint32_t width, uint64_t count, const uint8_t* colours,
                            const uint32_t* masks, float min, float max, double factor) {
  if (!maxima || !src) return KV_ERR_ARGUMENT;
  MixSetup m;
  int rc = ColourSetup(m, colours, masks, comps, ~0u, factor, FloatRange(min, max));
  return rc != KV_OK ? rc : MixMaxima(maxima, src, rowBytes, comps, width, count, m);
}

// The top value serves as both sample mask and range. bpc is clamped to the type width, so 12-bit
// data in 16-bit samples gives 4095, and a bpc of 20 in the 16-bit form gives 65535. Masks share
// the sample type, which selects the 8- or 16-bit PrepareColourMix.
#define KV_DEFINE_MIX_MAX_INT(Bits, TS)                                                           \
  int KV_MixMaxRGBWithLut##Bits(double maxima[3], const TS* src, uint32_t rowBytes, uint32_t bpc, \
                                uint32_t comps, uint32_t width, uint32_t count,                   \
                                const SKvLut* lut) {                                              \
    if (!maxima || !src) return KV_ERR_ARGUMENT;                                                  \
    MixSetup m;                                                                                   \
    const uint32_t top = MaxOf(std::min(bpc, uint32_t{Bits}));                                    \
    int rc = LutSetup(m, lut, comps, top, top);                                                   \
    return rc != KV_OK ? rc : MixMaxima(maxima, src, rowBytes, comps, width, count, m);           \
  }                                                                                               \
  int KV_MixMaxRGB##Bits(double maxima[3], const TS* src, uint32_t rowBytes, uint32_t bpc,        \
                         uint32_t comps, uint32_t width, uint32_t count, const uint8_t* colours,  \
                         const TS* masks, double factor) {                                        \
    if (!maxima || !src) return KV_ERR_ARGUMENT;                                                  \
    MixSetup m;                                                                                   \
    const uint32_t top = MaxOf(std::min(bpc, uint32_t{Bits}));                                    \
    int rc = ColourSetup(m, colours, masks, comps, top, factor, top);                             \
    return rc != KV_OK ? rc : MixMaxima(maxima, src, rowBytes, comps, width, count, m);           \
  }
// Expands to the LUT and colour-mask maxima functions for 16-bit and 8-bit samples.
KV_DEFINE_MIX_MAX_INT(16, uint16_t)
KV_DEFINE_MIX_MAX_INT(8, uint8_t)
