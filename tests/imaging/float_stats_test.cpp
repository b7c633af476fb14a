/*
 * Tests float statistics. Covered are a comparison that orders NaN after every number, and
 * per-component median, minimum, maximum, mean and deviation over interleaved values. It also
 * checks region statistics on a padded picture against a double-precision loop, noise estimates,
 * and accumulation into a packed sum buffer. Empty inputs give fixed results (0, or FLT_MAX for a
 * minimum) rather than errors.
 */
#include "imaging/float_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "support/test_buffers.h"

using kvtest::FloatPicBuf;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// The values are in ascending order with NaN last, so the expected sign follows the indexes; NaN
// compares equal to itself.
TEST(FloatStats, ComparisonIsAConsistentOrder) {
  const float values[] = {-1, 0, 2, kNaN};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(KV_CompareFloat(&values[i], &values[j]), expected) << i << " " << j;
    }
}

TEST(FloatStats, ComponentStatistics) {
  // Two components: (4, 1, 3, 2) and (1, 2, 3, NaN-free large values).
  const float data[] = {4, 1e30f, 1, 3e30f, 3, 2e30f, 2, 5e30f};
  // data interleaves component 0 (4, 1, 3, 2) with component 1 (1e30, 3e30, 2e30, 5e30).
  float out[2];
  // Two rows of two pixels. Sorted component 0 is 1, 2, 3, 4, and index 4 / 2 = 2 gives 3.
  ASSERT_EQ(KV_CompMedianFloat(out, data, 2, 2, 2), KV_OK);
  EXPECT_EQ(out[0], 3.0f);  // the upper median of four values
  EXPECT_EQ(out[1], 3e30f);
  ASSERT_EQ(KV_CompMinFloat(out, data, 4, 1, 2), KV_OK);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 1e30f);  // not held at a starting value of 1e20
  ASSERT_EQ(KV_CompMaxFloat(out, data, 4, 1, 2), KV_OK);
  EXPECT_EQ(out[1], 5e30f);
  // Component 1 gives (1 + 3 + 2 + 5) / 4 = 2.75, times 1e30.
  ASSERT_EQ(KV_CompMeanFloat(out, data, 2, 2, 2), KV_OK);
  EXPECT_EQ(out[0], 2.5f);
  EXPECT_FLOAT_EQ(out[1], 2.75e30f);

  const float three[] = {1, 2, 3};
  const float mean = 2;
  // Deviations -1, 0 and 1 square to a sum of 2; divided by n - 1 = 2 and rooted, that gives 1.
  ASSERT_EQ(KV_CompStdDevFloat(out, &mean, three, 3, 1, 1), KV_OK);
  EXPECT_EQ(out[0], 1.0f);
  ASSERT_EQ(KV_CompStdDevFloat(out, &mean, three, 1, 1, 1), KV_OK);  // one value
  EXPECT_EQ(out[0], 0.0f);
  ASSERT_EQ(KV_CompMedianFloat(out, three, 0, 1, 1), KV_OK);  // no values
  EXPECT_EQ(out[0], 0.0f);
  ASSERT_EQ(KV_CompMeanFloat(out, three, 0, 1, 1), KV_OK);
  EXPECT_EQ(out[0], 0.0f);
  ASSERT_EQ(KV_CompMinFloat(out, three, 0, 1, 1), KV_OK);
  // An empty minimum is FLT_MAX, not 0.
  EXPECT_EQ(out[0], FLT_MAX);

  // NaN sorts last: the median of (NaN, 5, 1) is 5.
  const float withNaN[] = {kNaN, 5, 1};
  // Sorted as 1, 5, NaN, index 3 / 2 = 1 gives 5.
  ASSERT_EQ(KV_CompMedianFloat(out, withNaN, 3, 1, 1), KV_OK);
  EXPECT_EQ(out[0], 5.0f);
  EXPECT_EQ(KV_CompMedianFloat(nullptr, withNaN, 3, 1, 1), KV_ERR_ARGUMENT);
}

TEST(FloatStats, MeansOfManyValuesKeepTheirPrecision) {
  // Four million values of 1000.1: a single-precision running sum would be
  // off by percents.
  const std::vector<float> data(2048 * 2048, 1000.1f);
  float mean = 0;
  ASSERT_EQ(KV_CompMeanFloat(&mean, data.data(), 2048, 2048, 1), KV_OK);
  EXPECT_FLOAT_EQ(mean, 1000.1f);
}

TEST(FloatStats, RegionStatisticsAgainstAPlainLoop) {
  FloatPicBuf p;
  // 84-byte rows for 72 bytes of pixels.
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, 9, 7, 9 * 2 * 4 + 12, 2, true), KV_OK);
  std::mt19937 rng(3);
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 9; ++x)
      for (uint32_t c = 0; c < 2; ++c) p.at(x, y, c) = float(rng() % 1000) / 8 - 40;
  float mins[2], maxs[2], means[2], devs[2], medians[2];
  // After the leading 0 come x0, y0, x1, y1 with exclusive ends: columns 2..6 and rows 1..4, 20
  // pixels per component.
  SKvFloatRegionStats stats{0, 2, 1, 7, 5, mins, maxs, means, devs, medians};
  ASSERT_EQ(KV_FloatPicBufRegionStats(&stats, &p), KV_OK);
  for (uint32_t c = 0; c < 2; ++c) {
    std::vector<double> v;
    for (uint32_t y = 1; y < 5; ++y)
      for (uint32_t x = 2; x < 7; ++x) v.push_back(p.at(x, y, c));
    double sum = 0;
    for (double d : v) sum += d;
    const double mean = sum / v.size();
    double sq = 0;
    for (double d : v) sq += (d - mean) * (d - mean);
    std::sort(v.begin(), v.end());
    EXPECT_EQ(mins[c], v.front());
    EXPECT_EQ(maxs[c], v.back());
    EXPECT_FLOAT_EQ(means[c], float(mean));
    // Sample deviation with divisor n - 1, and the upper median v[20 / 2].
    EXPECT_FLOAT_EQ(devs[c], float(std::sqrt(sq / (v.size() - 1))));
    EXPECT_EQ(medians[c], v[v.size() / 2]);
  }
  // Rectangles that are empty or leave the picture are refused.
  const int32_t bad[][4] = {{2, 1, 2, 5}, {-1, 0, 3, 3}, {0, 0, 10, 3}, {0, 5, 3, 8}};
  // An empty column range, a negative start, a right edge past 9 columns, and a bottom edge past 7
  // rows.
  for (const auto& r : bad) {
    SKvFloatRegionStats s{0, r[0], r[1], r[2], r[3], mins, maxs, means, devs, medians};
    EXPECT_EQ(KV_FloatPicBufRegionStats(&s, &p), KV_ERR_INVALID_DATA);
  }
  EXPECT_EQ(KV_FloatPicBufRegionStats(nullptr, &p), KV_ERR_INVALID_DATA);
}

TEST(FloatStats, NoiseEstimates) {
  // A 3 x 3 plane has one interior response.
  FloatPicBuf p;
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, 3, 3, 0, 1, true), KV_OK);
  p.at(1, 1) = 2;  // response 8
  // The plane has one interior pixel, so the estimate is its single response, 8, times the factor
  // written here.
  EXPECT_DOUBLE_EQ(KV_FloatPlaneEstimateNoise(&p), 1.2533141373155017 / 6 * 8);
  // A constant plane estimates 0; fewer than three rows give 0.
  for (uint32_t i = 0; i < 9; ++i) p.pData[i] = 7;
  EXPECT_EQ(KV_FloatPlaneEstimateNoise(&p), 0.0);
  // Two rows leave no interior pixel, giving 0. This function returns a value, not a code, so null
  // also gives 0.
  p.uiHeight = 2;
  EXPECT_EQ(KV_FloatPlaneEstimateNoise(&p), 0.0);
  EXPECT_EQ(KV_FloatPlaneEstimateNoise(nullptr), 0.0);

  // Per component of a padded two-component picture, against the same values
  // packed one component at a time.
  FloatPicBuf two, one;
  ASSERT_EQ(KV_FloatPicBufAlloc(&two, 6, 5, 6 * 2 * 4 + 8, 2, true), KV_OK);
  ASSERT_EQ(KV_FloatPicBufAlloc(&one, 6, 5, 0, 1, true), KV_OK);
  std::mt19937 rng(9);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 6; ++x)
      for (uint32_t c = 0; c < 2; ++c) two.at(x, y, c) = float(rng() % 100);
  double sigmas[2];
  // Each sigma must equal the estimate for that component copied into a packed plane, so neither
  // padding nor the other component affects it.
  ASSERT_EQ(KV_FloatPicBufEstimateNoise(&two, sigmas), KV_OK);
  for (uint32_t c = 0; c < 2; ++c) {
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 6; ++x) one.at(x, y) = two.at(x, y, c);
    EXPECT_DOUBLE_EQ(sigmas[c], KV_FloatPlaneEstimateNoise(&one)) << c;
    EXPECT_GT(sigmas[c], 0.0);
  }
  EXPECT_EQ(KV_FloatPicBufEstimateNoise(&two, nullptr), KV_ERR_INVALID_DATA);
}

TEST(FloatStats, Accumulate) {
  FloatPicBuf p;
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, 3, 2, 20, 1, true), KV_OK);
  p.at(2, 1) = 4;
  p.at(0, 1) = -1;
  std::vector<float> sums(6, 1);
  // Two calls add each value twice: 1 + 2 * 4 = 9 and 1 + 2 * -1 = -1. sums is packed three per
  // row, while picture rows are 20 bytes.
  ASSERT_EQ(KV_AccumulateFloat(sums.data(), &p), KV_OK);
  ASSERT_EQ(KV_AccumulateFloat(sums.data(), &p), KV_OK);
  EXPECT_EQ(sums, (std::vector<float>{1, 1, 1, -1, 1, 9}));
  p.uiComp = 2;
  // Only one-component pictures can be accumulated.
  EXPECT_EQ(KV_AccumulateFloat(sums.data(), &p), KV_ERR_INVALID_DATA);
}
