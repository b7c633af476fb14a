#include "imaging/tone_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/result_codes.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The logarithmic curve of a value, in double.
double LogCurve(double l, double lmax, double m) {
  const double p = std::log(0.85f) / std::log(0.5f);
  return std::log(l + 1) * (m / std::log10(lmax + 1)) / std::log(8 * std::pow(l / lmax, p) + 2);
}

}  // namespace

TEST(ToneMap, LogarithmicReachesTheFullRange) {
  // Two components: (0 .. 1000) and (0 .. 10), one row of five pixels.
  const float src[10] = {0, 0, 10, 1, 250, 2.5f, 600, 5, 1000, 10};
  uint16_t out16[10];
  ASSERT_EQ(KV_ToneMapLog16(out16, 20, 16, src, 40, 2, 5, 5), KV_OK);
  EXPECT_EQ(out16[8], 65535);  // each component's largest value maps to M
  EXPECT_EQ(out16[9], 65535);
  EXPECT_EQ(out16[0], 0);
  for (int i = 2; i < 10; i += 2) {
    EXPECT_NEAR(out16[i], std::min(65535.0, LogCurve(src[i], 1000, 65535)), 1.0);
    EXPECT_GT(out16[i], out16[i - 2]);
  }
  uint8_t out8[10];
  ASSERT_EQ(KV_ToneMapLog8(out8, 10, src, 40, 2, 5, 5), KV_OK);
  EXPECT_EQ(out8[8], 255);
  EXPECT_NEAR(out8[5], LogCurve(2.5, 10, 255), 1.0);
  // A 12-bit output.
  ASSERT_EQ(KV_ToneMapLog16(out16, 20, 12, src, 40, 2, 5, 5), KV_OK);
  EXPECT_EQ(out16[8], 4095);
}

TEST(ToneMap, RationalCurves) {
  const float src[4] = {0, 50, 100, 300};
  uint16_t out16[4];
  ASSERT_EQ(KV_ToneMapRationalFixed16(out16, 8, 16, src, 16, 1, 4, 4, 4), KV_OK);
  EXPECT_EQ(out16[3], 65535);
  EXPECT_EQ(out16[1], uint16_t(50.0 * 4 * 65535 / (3 * 50.0 + 300)));
  uint8_t out8[4];
  ASSERT_EQ(KV_ToneMapRationalFixed8(out8, 4, src, 16, 1, 4, 4, 0), KV_OK);  // k = 0
  for (uint8_t v : out8) EXPECT_EQ(v, 0);

  // The per-value rational curve keeps the whole 16-bit value.
  ASSERT_EQ(KV_ToneMapRational16(out16, 8, 16, src, 16, 1, 4, 4), KV_OK);
  const double lmin = 50, lmax = 300;
  for (int i = 1; i < 4; ++i) {
    const double l = src[i];
    const double q = ((l / std::sqrt(lmin * lmax)) * 0.5 + 0.5) * (lmax * 0.11764706 / lmin);
    const double v = std::min(65535.0, l * q * 65535 / (q * l - l + lmax));
    EXPECT_EQ(out16[i], uint16_t(v)) << i;
  }
  EXPECT_GT(out16[2], 255);
  ASSERT_EQ(KV_ToneMapRational8(out8, 4, src, 16, 1, 4, 4), KV_OK);
  EXPECT_EQ(out8[3], 255);
  EXPECT_EQ(out8[0], 0);
}

TEST(ToneMap, UndefinedValuesGiveZero) {
  // NaN and negative samples, components whose maximum is 0 or infinite, and
  // components without a positive value.
  const float src[8] = {kNaN, 0, -5, -1, 7, 0, kInf, -2};
  uint8_t out[8];
  for (auto map : {KV_ToneMapLog8, KV_ToneMapRational8}) {
    ASSERT_EQ(map(out, 8, src, 32, 1, 8, 8), KV_OK);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[4], 0);  // the infinite maximum leaves no scale
  }
  const float twoComps[4] = {4, -1, 8, -3};
  ASSERT_EQ(KV_ToneMapRational8(out, 4, twoComps, 16, 2, 2, 2), KV_OK);
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[3], 0);
  uint16_t out16[2];
  ASSERT_EQ(KV_ToneMapRationalFixed16(out16, 4, 40, twoComps, 16, 2, 1, 1, 3), KV_OK);
  EXPECT_EQ(out16[0], 65535);                                           // depth limited to 16 bits
  EXPECT_EQ(KV_ToneMapLog8(out, 1, src, 8, 1, 2, 4), KV_ERR_ARGUMENT);  // rows overlap
}
