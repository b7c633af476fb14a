/*
 * Tests the float colour-mix entry points: the two-component float histogram, float-to-integer
 * conversion, float-to-RGB8 rendering with and without a mixing LUT, colour-mix histograms and the
 * level finder. Most tests run an entry point beside a kernel or a plain reference computed here
 * (RenderFloatColorMix, KV_ColorMixHistogram, PlainLimits) and require equal output, then check
 * which malformed calls are refused and with which code. MakeMixLut builds the shared LUT fixture,
 * and the tests edit it in place to reach other branches.
 */
#include "lut/color_mix_entries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/result_codes.h"
#include "lut/color_mix.h"
#include "lut/float_color_mix.h"
#include "lut/lut.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A mixing LUT over comps components, all visible, red, green, blue, ...
void MakeMixLut(SKvLut& lut, uint32_t comps) {
  lut.uiSrcComp = static_cast<uint8_t>(comps);
  lut.uiDstBpc = 8;
  lut.uiDstComp = 3;
  ASSERT_NE(KV_LutAllocCompParam(&lut), nullptr);
  lut.aCompMask.SetSize(comps);
  lut.aCompMask.SetAll();
  for (uint32_t c = 0; c < comps; ++c)
    lut.pCompParam[c] = SKvParam{0.0, 1.0, 1.0, 0xFFu << (8 * (c % 3))};
  lut.m_iGradient = -1;
}

TEST(Histogram2DFloat, CountsTruncatedIndexes) {
  // Pixels of 3 components, A = 0 and B = 2, k = 256 / 100.
  const std::vector<float> src = {
      0.0f,  9.f, 99.9f,  // bin (0, 255)
      50.0f, 9.f, 50.0f,  // bin (128, 128)
      50.0f, 9.f, 50.0f,  // again
      -0.3f, 9.f, 0.2f,   // truncation toward zero: (0, 0)
      100.f, 9.f, 1.0f,   // 256: outside, not counted
      kNaN,  9.f, 1.0f,   // not counted
      -1.0f, 9.f, 1.0f,   // -2.56: outside
  };
  for (uint32_t binBytes : {4u, 8u}) {
    SCOPED_TRACE(binBytes);
    std::vector<uint64_t> bins(256 * 256);
    // Row bytes 12 with width 1 make each 3-float pixel its own row, giving 7 rows of one pixel
    // over the range 0..100.
    ASSERT_EQ(KV_Histogram2DFloat(bins.data(), binBytes, src.data(), 12, 3, 0, 2, 0, 0, 0, 0, 1, 7,
                                  0.0f, 100.0f),
              KV_OK);
    // With 4-byte bins the same storage is read as 32-bit counters, so bin i is the i-th uint32
    // and only the first half of the buffer is used.
    auto at = [&](uint32_t a, uint32_t b) -> uint64_t {
      return binBytes == 8 ? bins[a * 256 + b]
                           : reinterpret_cast<const uint32_t*>(bins.data())[a * 256 + b];
    };
    EXPECT_EQ(at(0, 255), 1u);
    EXPECT_EQ(at(128, 128), 2u);
    EXPECT_EQ(at(0, 0), 1u);
    uint64_t total = 0;
    // Only 4 of the 7 pixels are counted: the ones at 100, NaN and -1 fall outside the grid.
    for (uint32_t i = 0; i < 256 * 256; ++i) total += at(i / 256, i % 256);
    EXPECT_EQ(total, 4u);
  }
}

// The range starts at min: a plane of 1000..1100 fills the whole grid.
TEST(Histogram2DFloat, RangeStartsAtTheMinimum) {
  // Three one-pixel rows of two floats: (1000, 1099.9), (1050, 1000.5) and (999, 1050), with k =
  // 256 / 100 = 2.56.
  const std::vector<float> src = {1000.0f, 1099.9f, 1050.0f, 1000.5f, 999.0f, 1050.0f};
  std::vector<uint32_t> bins(256 * 256);
  ASSERT_EQ(KV_Histogram2DFloat(bins.data(), 4, src.data(), 8, 2, 0, 1, 0, 0, 0, 0, 1, 3, 1000.0f,
                                1100.0f),
            KV_OK);
  // 0 × 2.56 = 0 and 99.9 × 2.56 = 255.7 give (0, 255); 50 × 2.56 = 128 and 0.5 × 2.56 = 1.28 give
  // (128, 1).
  EXPECT_EQ(bins[0 * 256 + 255], 1u);
  EXPECT_EQ(bins[128 * 256 + 1], 1u);
  uint64_t total = 0;
  for (uint32_t v : bins) total += v;
  EXPECT_EQ(total, 2u);  // 999 lies below the range
}

TEST(Histogram2DFloat, Refusals) {
  std::vector<uint32_t> bins(256 * 256);
  const float src[6] = {1, 2, 3, 4, 5, 6};
  struct Case {
    uint32_t comps, a, b, width;
    uint64_t count;
    float min, max;
    int want;
  } cases[] = {
      {3, 0, 1, 2, 2, 0, 10, KV_OK},
      {3, 3, 1, 2, 2, 0, 10, KV_ERR_ARGUMENT},
      {3, 0, 3, 2, 2, 0, 10, KV_ERR_ARGUMENT},
      {3, 0, 1, 0, 2, 0, 10, KV_ERR_ARGUMENT},
      {3, 0, 1, 2, 0, 0, 10, KV_ERR_ARGUMENT},
      {3, 0, 1, 2, 2, 10, 10, KV_ERR_ARGUMENT},  // no range: k would be infinite
      {3, 0, 1, 2, 2, 10, 0, KV_ERR_ARGUMENT},
      {3, 0, 1, 1, 2, 0, 10, KV_ERR_ARGUMENT},  // 4-byte rows of 3-component pixels overlap
  };
  // Every case uses 4 row bytes; the first is accepted because width 2 with count 2 is a single
  // row, while width 1 with count 2 puts a second row only 4 bytes after a 12-byte pixel.
  for (const Case& c : cases)
    EXPECT_EQ(KV_Histogram2DFloat(bins.data(), 4, src, 4, c.comps, c.a, c.b, 0, 0, 0, 0, c.width,
                                  c.count, c.min, c.max),
              c.want);
  // Bin sizes other than 4 and 8 count nothing.
  std::vector<uint32_t> zero(256 * 256);
  EXPECT_EQ(KV_Histogram2DFloat(zero.data(), 2, src, 24, 3, 0, 1, 0, 0, 0, 0, 2, 2, 0, 10), KV_OK);
  EXPECT_EQ(zero, std::vector<uint32_t>(256 * 256));
  // A null bin buffer is refused even though this bin size would count nothing.
  EXPECT_EQ(KV_Histogram2DFloat(nullptr, 4, src, 24, 3, 0, 1, 0, 0, 0, 0, 2, 2, 0, 10),
            KV_ERR_ARGUMENT);
}

TEST(FloatToInt, ShiftedScaledRoundedAndHeld) {
  struct Case {
    uint32_t bits;
    bool scale;
    float min, max, v;
    uint32_t want;
  } cases[] = {
      {8, false, 0, 100, 100.0f, 100},
      {8, false, 0, 100, 300.0f, 255},
      {8, false, 0, 100, -5.0f, 0},
      {8, true, 0, 1000, 500.0f, 128},  // 127.5 + 0.5
      {8, true, 0, 1000, 498.0f, 127},
      {8, false, 10, 100, 12.4f, 2},
      {8, false, 0, 100, -0.6f, 0},  // -0.1 truncates to 0
      {8, false, 0, 100, kNaN, 0},
      {8, false, 0, 100, 1e30f, 255},
      {12, true, 0, 1, 1.0f, 4095},
      {16, false, 0, 100, 70000.0f, 65535},
      {16, false, 0, 100, -1e30f, 0},
      {8, true, 5, 5, 5.0f, 0},  // empty range: 0 x infinity is not a number
      {8, true, 5, 5, 6.0f, 255},
      {0, false, 0, 1, 3.0f, 0},
  };
  // Unscaled, the output is v − min plus 0.5, truncated and held to 0 .. 2^bits − 1 (12.4 − 10 +
  // 0.5 = 2.9 gives 2); scaled, v − min is first multiplied by (2^bits − 1) / (max − min), so 500
  // × 255 / 1000 + 0.5 = 128 and 498 gives 127.49, truncated to 127.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    // Both words start as 0xAAAA so that an 8-bit result can be shown to write only its first
    // byte.
    uint16_t out[2] = {0xAAAA, 0xAAAA};
    ASSERT_EQ(KV_FloatToInt(out, c.bits, 4, &c.v, c.scale, 4, 1, 1, 1, c.min, c.max), KV_OK);
    const uint32_t got = c.bits == 8 ? reinterpret_cast<uint8_t*>(out)[0] : out[0];
    EXPECT_EQ(got, c.want);
    if (c.bits == 8) {
      EXPECT_EQ(reinterpret_cast<uint8_t*>(out)[1], 0xAA);
    }
  }
  uint16_t out[4];
  const float src[4] = {1, 2, 3, 4};
  // 17 bits is refused as invalid data, and a null destination as a bad argument.
  EXPECT_EQ(KV_FloatToInt(out, 17, 8, src, false, 16, 1, 4, 1, 0, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatToInt(nullptr, 8, 8, src, false, 16, 1, 4, 1, 0, 1), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_FloatToInt(out, 8, 1, src, false, 8, 1, 2, 2, 0, 1), KV_ERR_ARGUMENT);
}

TEST(FloatBufferToRGB8, WithoutLut) {
  // Single component: grey pixels, not stretched for a range of 100.
  const float grey[4] = {100.0f, 300.0f, -5.0f, 50.0f};
  uint8_t dst[2 * 8];
  ASSERT_EQ(KV_FloatBufferToRGB8(dst, 8, grey, 1, 8, 2, 4, nullptr, 0.0f, 100.0f), KV_OK);
  const uint8_t wantGrey[4] = {100, 255, 0, 50};
  // Pixel i lands in row i / 2 of 8 bytes at column (i mod 2) × 3, its grey value repeated in all
  // three bytes; 300 is held at 255 and −5 at 0.
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 3; ++b) EXPECT_EQ(dst[(i / 2) * 8 + (i % 2) * 3 + b], wantGrey[i]);

  // Three components written as they come, stretched for a range of 1000.
  const float rgb[3] = {500.0f, 1000.0f, 0.0f};
  uint8_t px[3];
  // 500 stretched over a range of 1000 to 8 bits is 127.5 + 0.5 = 128.
  ASSERT_EQ(KV_FloatBufferToRGB8(px, 3, rgb, 3, 12, 1, 1, nullptr, 0.0f, 1000.0f), KV_OK);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 3), (std::vector<uint8_t>{128, 255, 0}));

  // A LUT without records is no LUT; other component counts are refused.
  SKvLut plain;
  // Passing this record-less LUT gives OK, as a null LUT does.
  ASSERT_EQ(KV_FloatBufferToRGB8(px, 3, rgb, 3, 12, 1, 1, &plain, 0.0f, 1000.0f), KV_OK);
  // Two components are refused, as is a width of 0 in the next call.
  EXPECT_EQ(KV_FloatBufferToRGB8(px, 3, rgb, 2, 8, 1, 1, nullptr, 0.0f, 1.0f), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_FloatBufferToRGB8(px, 3, rgb, 3, 12, 0, 1, nullptr, 0.0f, 1.0f), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_FloatBufferToRGB8(nullptr, 3, rgb, 3, 12, 1, 1, nullptr, 0.0f, 1.0f),
            KV_ERR_ARGUMENT);
}

TEST(FloatBufferToRGB8, WithMixingLut) {
  SKvLut lut;
  MakeMixLut(lut, 3);
  const std::vector<float> src = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  std::vector<uint8_t> viaEntry(9), direct(9);
  // The entry point must match RenderFloatColorMix byte for byte on three 3-component pixels of
  // 36-byte rows.
  ASSERT_EQ(KV_FloatBufferToRGB8(viaEntry.data(), 9, src.data(), 3, 36, 3, 3, &lut, 0, 100), KV_OK);
  ASSERT_EQ(RenderFloatColorMix(direct.data(), 9, src.data(), 36, 3, &lut, 3, 3, 0, 100), KV_OK);
  EXPECT_EQ(viaEntry, direct);
  // KV_FloatMixToRGB8, given two more arguments (7, 7), must produce the same bytes again.
  EXPECT_EQ(KV_FloatMixToRGB8(direct.data(), 7, 7, 9, src.data(), 3, 36, &lut, 3, 3, 0, 100),
            KV_OK);
  EXPECT_EQ(viaEntry, direct);

  // No visible component: black, whatever the palette.
  lut.aCompMask.Clear();
  lut.m_iGradient = 1;
  std::vector<uint8_t> black(9, 0x77);
  ASSERT_EQ(KV_FloatBufferToRGB8(black.data(), 9, src.data(), 3, 36, 3, 3, &lut, 0, 100), KV_OK);
  // Every byte is overwritten with 0, over the 0x77 fill.
  EXPECT_EQ(black, std::vector<uint8_t>(9, 0));

  // A 16-bit destination LUT is refused by the RGB8 entry point.
  lut.uiDstBpc = 16;
  EXPECT_EQ(KV_FloatBufferToRGB8(black.data(), 9, src.data(), 3, 36, 3, 3, &lut, 0, 100),
            KV_ERR_ARGUMENT);
  SKvLut plain;
  // Unlike KV_FloatBufferToRGB8, KV_FloatMixToRGB8 does not accept a LUT without records and
  // returns KV_ERR_NOT_SUPPORTED.
  EXPECT_EQ(KV_FloatMixToRGB8(black.data(), 0, 0, 9, src.data(), 3, 36, &plain, 3, 3, 0, 100),
            KV_ERR_NOT_SUPPORTED);
  // A null source is invalid data, while a null LUT in the next call is a bad argument.
  EXPECT_EQ(KV_FloatMixToRGB8(black.data(), 0, 0, 9, nullptr, 3, 36, &lut, 3, 3, 0, 100),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatMixToRGB8(black.data(), 0, 0, 9, src.data(), 3, 36, nullptr, 3, 3, 0, 100),
            KV_ERR_ARGUMENT);
}

TEST(ComputeColorMixHistogram, ChecksThenCountsThroughTheKernel) {
  SKvLut lut;
  MakeMixLut(lut, 3);
  const float src[6] = {100, 0, 0, 0, 100, 0};
  std::vector<uint32_t> h0(256), h1(256), h2(256), k0(256), k1(256), k2(256);
  // Two pixels (100, 0, 0) and (0, 100, 0) in one 24-byte row; the checked entry point must give
  // the same bins as the kernel.
  ASSERT_EQ(
      KV_ComputeColorMixHistogram(h0.data(), h1.data(), h2.data(), src, 24, 3, 2, 2, &lut, 0, 100),
      KV_OK);
  ASSERT_EQ(KV_ColorMixHistogram(k0.data(), k1.data(), k2.data(), src, 24, 3, 2, 2, &lut, 0, 100),
            KV_OK);
  EXPECT_EQ(h0, k0);
  EXPECT_EQ(h2, k2);
  EXPECT_EQ(
      KV_ComputeColorMixHistogram(nullptr, h1.data(), h2.data(), src, 24, 3, 2, 2, &lut, 0, 100),
      KV_ERR_INVALID_DATA);
  // A null output histogram or a null source is refused with KV_ERR_INVALID_DATA, before any
  // counting.
  EXPECT_EQ(KV_ComputeColorMixHistogram(h0.data(), h1.data(), h2.data(), nullptr, 24, 3, 2, 2, &lut,
                                        0, 100),
            KV_ERR_INVALID_DATA);

  // The colour form: flags become all-ones masks; at most 192 components.
  const uint8_t colours[12] = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
  const uint32_t flags[3] = {7, 0, 1};
  // The kernel masks the entry point should derive from the flags: any nonzero flag (7 or 1) gives
  // ~0u, and 0 gives 0.
  const uint32_t masks[3] = {~0u, 0, ~0u};
  std::fill(h0.begin(), h0.end(), 0);
  std::fill(k0.begin(), k0.end(), 0);
  ASSERT_EQ(KV_ComputeColorMixHistogramMasked(h0.data(), h1.data(), h2.data(), src, 24, 3, 2, 2,
                                              colours, flags, 0, 100, 1.0),
            KV_OK);
  ASSERT_EQ(KV_ColorMixHistogramMasked(k0.data(), k1.data(), k2.data(), src, 24, 3, 2, 2, colours,
                                       masks, 0, 100, 1.0),
            KV_OK);
  EXPECT_EQ(h0, k0);
  // 193 components in one-pixel rows of 193 floats, flags all set, exceed the 192-component limit.
  std::vector<float> wide(193 * 2);
  std::vector<uint8_t> wideColours(193 * 4);
  std::vector<uint32_t> wideFlags(193, 1);
  EXPECT_EQ(
      KV_ComputeColorMixHistogramMasked(h0.data(), h1.data(), h2.data(), wide.data(), 193 * 4, 193,
                                        1, 2, wideColours.data(), wideFlags.data(), 0, 1, 1.0),
      KV_ERR_ARGUMENT);
  // Null flags are refused as a bad argument.
  EXPECT_EQ(KV_ComputeColorMixHistogramMasked(h0.data(), h1.data(), h2.data(), src, 24, 3, 2, 2,
                                              colours, nullptr, 0, 100, 1.0),
            KV_ERR_ARGUMENT);
}

}  // namespace

namespace {

// Limits of one 256-bin histogram clipping `fraction` of n pixels on each
// side, as a plain cumulative scan.
void PlainLimits(const std::vector<uint32_t>& h, uint64_t n, double fraction, double* low,
                 double* high) {
  // The target is n × fraction rounded to the nearest count, at least 1; for n = 1000 and 0.1
  // percent it is 1, so the low limit is the first bin whose running count reaches 2.
  const auto target = std::max<uint64_t>(1, static_cast<uint64_t>(n * fraction + 0.5));
  uint64_t run = 0;
  *low = 255;
  // A bin is taken only once the running count strictly exceeds the target; if none does, low
  // stays 255 and high stays 0.
  for (int v = 0; v < 256; ++v)
    if ((run += h[v]) > target) {
      *low = v;
      break;
    }
  run = 0;
  *high = 0;
  for (int v = 255; v >= 0; --v)
    if ((run += h[v]) > target) {
      *high = v;
      break;
    }
}

TEST(ColorMixGetLevels, MaximaOrHistogramLimitsInRedGreenBlueOrder) {
  // 40 x 25 pixels of two components: a ramp in red and half of it in blue.
  SKvLut lut;
  MakeMixLut(lut, 2);
  lut.pCompParam[1].uiColor = 0xFF0000;
  lut.pCompParam[1].dScale = 0.5;
  std::vector<float> src(1000 * 2);
  // Component 0 ramps 0..999, component 1 steps through the same values in a different order, 37
  // apart modulo 1000; 320 row bytes hold 40 two-float pixels, so 1000 pixels make 25 rows.
  for (uint32_t i = 0; i < 1000; ++i) {
    src[i * 2] = static_cast<float>(i);
    src[i * 2 + 1] = static_cast<float>((i * 37) % 1000);
  }
  const uint8_t colours[8] = {255, 0, 0, 0, 0, 0, 255, 0};
  // Colour bytes put component 0 in the first byte and component 1 in the third; flags 1 and 9 are
  // both nonzero, matching the all-ones masks used below.
  const uint32_t flags[2] = {1, 9};

  // No automatic limit: low 0, high the largest sums (red, green, blue).
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked);
    double low[3] = {7, 7, 7}, high[3] = {7, 7, 7}, maxima[3];
    if (masked) {
      const uint32_t masks[2] = {~0u, ~0u};
      ASSERT_EQ(KV_ColorMixMaxRGBMasked(maxima, src.data(), 320, 2, 40, 1000, colours, masks, 0,
                                        1000, 1.0),
                KV_OK);
      ASSERT_EQ(KV_ColorMixGetLevelsMasked(low, high, src.data(), 320, 2, 40, 1000, colours, flags,
                                           0, 1000, 1.0, -1, 0),
                KV_OK);
    } else {
      ASSERT_EQ(KV_ColorMixMaxRGB(maxima, src.data(), 320, 2, 40, 1000, &lut, 0, 1000), KV_OK);
      ASSERT_EQ(KV_ColorMixGetLevels(low, high, src.data(), 320, 2, 40, 1000, &lut, 0, 1000, -1, 0),
                KV_OK);
    }
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(low[c], 0.0);
      // The levels come in the opposite channel order to the maxima, so level c is compared with
      // maximum 2 − c.
      EXPECT_EQ(high[c], maxima[2 - c]);
    }
    EXPECT_GT(high[0], 0.0);
    // The second channel stays 0 because neither colour has a byte in it.
    EXPECT_EQ(high[1], 0.0);
  }

  // Clipping 0.1, 5 and 0 percent (0 still clips one pixel), or one side only.
  struct Case {
    double lowPercent, highPercent;
  } cases[] = {{0.1, 0.1}, {5, 5}, {0, 0.1}, {-1, 10}, {10, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lowPercent);
    std::vector<uint32_t> h[3] = {std::vector<uint32_t>(256), std::vector<uint32_t>(256),
                                  std::vector<uint32_t>(256)};
    ASSERT_EQ(KV_ColorMixHistogram(h[0].data(), h[1].data(), h[2].data(), src.data(), 320, 2, 40,
                                   1000, &lut, 0, 1000),
              KV_OK);
    double low[3], high[3];
    ASSERT_EQ(KV_ColorMixGetLevels(low, high, src.data(), 320, 2, 40, 1000, &lut, 0, 1000,
                                   k.lowPercent, k.highPercent),
              KV_OK);
    for (int c = 0; c < 3; ++c) {
      const std::vector<uint32_t>& bins = h[2 - c];  // h0 counts blue
      double wantLow, wantHigh, unused;
      const double eps = std::numeric_limits<double>::epsilon();
      // The percentages are converted to fractions and floored at the smallest double step, so 0
      // percent still clips one pixel (target 1).
      PlainLimits(bins, 1000, std::max(k.lowPercent / 100, eps), &wantLow, &unused);
      PlainLimits(bins, 1000, std::max(k.highPercent / 100, eps), &unused, &wantHigh);
      // A negative percentage means no cut on that side: the low level is 0 and the high level is
      // 255.
      EXPECT_EQ(low[c], k.lowPercent < 0 ? 0.0 : wantLow) << c;
      EXPECT_EQ(high[c], k.highPercent < 0 ? 255.0 : wantHigh) << c;
    }
  }
}

TEST(ColorMixGetLevels, Refusals) {
  SKvLut lut;
  MakeMixLut(lut, 1);
  const float src[4] = {1, 2, 3, 4};
  double low[3] = {7, 7, 7}, high[3] = {7, 7, 7};
  EXPECT_EQ(KV_ColorMixGetLevels(low, high, nullptr, 16, 1, 4, 4, &lut, 0, 4, 1, 1),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_ColorMixGetLevels(nullptr, high, src, 16, 1, 4, 4, &lut, 0, 4, 1, 1),
            KV_ERR_INVALID_DATA);
  // A null high array is refused even when both percentages are negative.
  EXPECT_EQ(KV_ColorMixGetLevels(low, nullptr, src, 16, 1, 4, 4, &lut, 0, 4, -1, -1),
            KV_ERR_INVALID_DATA);
  // The kernel's refusal comes back; the histogram path writes nothing.
  EXPECT_EQ(KV_ColorMixGetLevels(low, high, src, 16, 1, 0, 4, &lut, 0, 4, 1, 1), KV_ERR_ARGUMENT);
  EXPECT_EQ(low[0], 7.0);
  EXPECT_EQ(high[2], 7.0);
  // A null LUT is a bad argument, and the high levels are again left untouched.
  EXPECT_EQ(KV_ColorMixGetLevels(low, high, src, 16, 1, 4, 4, nullptr, 0, 4, -1, -1),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(high[0], 7.0);
  const uint8_t colours[4] = {255, 255, 255, 0};
  // The masked form refuses null flags as a bad argument.
  EXPECT_EQ(
      KV_ColorMixGetLevelsMasked(low, high, src, 16, 1, 4, 4, colours, nullptr, 0, 4, 1.0, 1, 1),
      KV_ERR_ARGUMENT);
}

}  // namespace
