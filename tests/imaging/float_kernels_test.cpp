/*
 * Exercises the float pixel kernels through their C entry points. It covers float-to-integer
 * conversion with rounding and clamping, integer-to-float conversion across bit depths and padded
 * rows, and pair and mean conversions. It also checks component moves against plain loops, and
 * min/max searches that must skip NaN. Output buffers start filled with a sentinel (99, 7, -1 or
 * 5), so each check can tell which cells a call wrote and which it left alone.
 */
#include "imaging/float_kernels.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "base/result_codes.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

// Values round to nearest with halves going up, so 127.5 gives 128 and 254.6 gives 255, and they
// clamp to 0..255. NaN and negative infinity give 0; positive infinity gives 255.
TEST(FloatKernels, FloatToU8RoundsAndLimits) {
  const float in[] = {254.6f, 300, 254.4f, 0.49f, -0.4f, -10, kNaN, kInf, -kInf, 127.5f};
  const uint8_t expected[] = {255, 255, 254, 0, 0, 0, 0, 255, 0, 128};
  const uint32_t n = sizeof(in) / sizeof(in[0]);
  std::vector<uint8_t> out(n, 99);
  ASSERT_EQ(KV_FloatToU8(out.data(), n, in, 1, n * 4, n, n), KV_OK);
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(out[i], expected[i]) << in[i];
}

// The ceiling is (1 << bits) - 1 but never above 65535. At 12 bits, 5000 becomes 4095; at 20 bits
// the cap is still 65535. A depth of 0 or below gives 0 for any value.
TEST(FloatKernels, FloatToU16LimitsToTheDepth) {
  struct Case {
    int32_t bits;
    float v;
    uint16_t expected;
  };
  const Case cases[] = {{12, 5000, 4095}, {12, 4094.6f, 4095}, {16, 70000, 65535},
                        {20, 70000, 65535}, {16, -3, 0},      {0, 10, 0},
                        {-4, 10, 0},        {10, 511.4f, 511}, {16, kNaN, 0}};
  for (const Case& c : cases) {
    uint16_t out = 7;
    ASSERT_EQ(KV_FloatToU16(&out, 2, c.bits, &c.v, 1, 4, 1, 1), KV_OK);
    EXPECT_EQ(out, c.expected) << c.bits << " " << c.v;
  }
}

// Each row holds six values: three pixels of two components. With 28 destination row bytes a
// destination row is seven floats, so out[6] and out[13] are padding.
TEST(FloatKernels, ConvertToFloatByDepth) {
  // Two rows of three two-component pixels, rows padded.
  const uint8_t bytes[2][8] = {{0, 1, 2, 3, 4, 5, 9, 9}, {250, 251, 252, 253, 254, 255, 9, 9}};
  const uint16_t words[2][8] = {{0, 100, 4095, 3, 4, 5, 9, 9},
                                {65535, 1, 2, 3, 4, 5, 9, 9}};
  std::vector<float> out(2 * 7, -1);
  // out[7 + 5] is the last value of the second row, 255.
  ASSERT_EQ(KV_ConvertToFloat(out.data(), 28, bytes, 8, 8, 2, 3, 2), KV_OK);
  EXPECT_EQ(out[7 + 5], 255.0f);
  EXPECT_EQ(out[6], -1.0f);  // row padding untouched
  // A depth of 5 still reads whole bytes and keeps 250 as it is, without masking or scaling to 5
  // bits.
  ASSERT_EQ(KV_ConvertToFloat(out.data(), 28, bytes, 8, 5, 2, 3, 2), KV_OK);  // bytes too
  EXPECT_EQ(out[7], 250.0f);
  // Depths above 8 read 16-bit words from 16-byte rows, and 65535 passes through unchanged even at
  // a 12-bit depth.
  ASSERT_EQ(KV_ConvertToFloat(out.data(), 28, words, 16, 12, 2, 3, 2), KV_OK);
  EXPECT_EQ(out[2], 4095.0f);
  EXPECT_EQ(out[7], 65535.0f);
  for (uint32_t bits : {0u, 17u, 32u})
    EXPECT_EQ(KV_ConvertToFloat(out.data(), 28, words, 16, bits, 2, 3, 2), KV_ERR_NOT_SUPPORTED);
  // Destination rows shorter than a row are refused.
  EXPECT_EQ(KV_ConvertToFloat(out.data(), 20, bytes, 8, 8, 2, 3, 2), KV_ERR_ARGUMENT);
}

TEST(FloatKernels, PairConversionsClearTheCompanion) {
  const uint16_t src[2][6] = {{1, 2, 3, 10, 20, 31}, {0, 0, 0, 7, 8, 9}};
  std::vector<float> dst(6, -1), mean(2 * 2, -1), companion(3 * 4, 5);
  // dst takes the first three values of each 12-byte source row. dst[2] is 3 from row 0, and
  // dst[3..5] are the zeros of row 1. The companion gets 3 x 2 zeros.
  ASSERT_EQ(KV_ConvertToFloatPair16(dst.data(), companion.data(), 3, 12, &src[0][0], 12, 3, 1, 2),
            KV_OK);
  EXPECT_EQ(dst[3], 0.0f);
  EXPECT_EQ(dst[5], 0.0f);
  EXPECT_EQ(dst[2], 3.0f);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(companion[i], 0.0f);  // 3 x 2 values
  EXPECT_EQ(companion[6], 5.0f);
  // Here each pixel has three components, and the output is their mean. (1 + 2 + 3) / 3 = 2 and
  // (10 + 20 + 31) / 3 = 61 / 3. Row 1's (7 + 8 + 9) / 3 = 8 lands at mean[3] because mean rows
  // are 8 bytes, two floats.
  ASSERT_EQ(KV_ConvertToFloatPairMean16(mean.data(), companion.data(), 1, 8, &src[0][0], 12, 3, 2,
                                        4),
            KV_OK);
  EXPECT_EQ(mean[0], 2.0f);
  EXPECT_EQ(mean[1], 61.0f / 3);
  EXPECT_EQ(mean[3], 8.0f);
  // No components: every value is 0, not 0 / 0.
  const uint8_t none[1] = {0};
  ASSERT_EQ(KV_ConvertToFloatPairMean8(mean.data(), nullptr, 0, 8, none, 0, 0, 2, 2), KV_OK);
  EXPECT_EQ(mean[0], 0.0f);
  EXPECT_EQ(mean[1], 0.0f);
}

// Each five-pixel source row of four components is followed by one float of padding. The kernels
// must therefore step by the row byte counts srb and drb. ref is built with a plain loop for each
// call and compared whole, -1 cells included.
TEST(FloatKernels, ComponentMovesAgainstAPlainLoop) {
  const uint32_t w = 5, rows = 3, sc = 4, dc = 3;
  std::vector<float> src(rows * (w * sc + 1)), dst(rows * w * dc, -1), ref;
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i);
  const uint32_t srb = (w * sc + 1) * 4, drb = w * dc * 4;
  auto s = [&](uint32_t x, uint32_t y, uint32_t c) { return src[y * (w * sc + 1) + x * sc + c]; };

  ref = dst;
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < w; ++x) ref[(y * w + x) * dc + 2] = s(x, y, 1);
  ASSERT_EQ(KV_CopyComponentFloat(dst.data(), dc, drb, 2, src.data(), sc, srb, 1, w, w * rows),
            KV_OK);
  EXPECT_EQ(dst, ref);

  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < 2; ++c) ref[(y * w + x) * dc + 1 + c] = s(x, y, 2 + c);
  // Unlike KV_CopyComponentFloat, this call takes destination row bytes before the component
  // count. The source range 2..3 includes both ends, so two components land in destination
  // components 1 and 2.
  ASSERT_EQ(KV_CopyComponentRangeFloat(dst.data(), drb, dc, 1, src.data(), sc, srb, 2, 3, w,
                                       w * rows),
            KV_OK);
  EXPECT_EQ(dst, ref);

  std::vector<float> one(w * rows);
  // Component 3 of each pixel goes into a packed one-component plane with w * 4 byte rows.
  ASSERT_EQ(KV_ExtractComponentFloat(one.data(), w * 4, src.data(), sc, srb, 3, w, w * rows),
            KV_OK);
  EXPECT_EQ(one[w + 2], s(2, 1, 3));

  // Each gray value is written to every destination component.
  ASSERT_EQ(KV_ExpandGrayFloat(dst.data(), dc, drb, one.data(), w * 4, w, w * rows), KV_OK);
  EXPECT_EQ(dst[(w + 2) * dc + 0], s(2, 1, 3));
  EXPECT_EQ(dst[(w + 2) * dc + 2], s(2, 1, 3));

  const float pixel[3] = {1, 2, 3};
  ASSERT_EQ(KV_FillPixelsFloat(dst.data(), dc, drb, pixel, w, w * rows), KV_OK);
  EXPECT_EQ(dst[(2 * w + 4) * dc + 2], 3.0f);

  // The value is stored as it is (not cut to an integer's low byte).
  for (float v : {3.7f, 300.0f, -1.25f}) {
    ASSERT_EQ(KV_SetComponentFloat(dst.data(), dc, drb, 1, w, w * rows, v), KV_OK);
    EXPECT_EQ(dst[(2 * w + 4) * dc + 1], v);
    EXPECT_EQ(dst[(2 * w + 4) * dc + 2], 3.0f);
  }

  // Component indexes outside the pixel are refused.
  EXPECT_EQ(KV_CopyComponentFloat(dst.data(), dc, drb, 3, src.data(), sc, srb, 0, w, w), KV_ERR_ARGUMENT);
  // Destination components 2 and 3 would be needed, but dc is 3.
  EXPECT_EQ(KV_CopyComponentRangeFloat(dst.data(), drb, dc, 2, src.data(), sc, srb, 0, 1, w, w),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_SetComponentFloat(dst.data(), dc, drb, 3, w, w, 0), KV_ERR_ARGUMENT);
  // Nothing to do for an empty region.
  EXPECT_EQ(KV_CopyFloat(nullptr, 0, nullptr, 0, 3, 0, 10), KV_OK);
  // A zero in either of the last two arguments is accepted with null pointers, so nothing is read
  // or written.
  EXPECT_EQ(KV_CopyFloat(nullptr, 0, nullptr, 0, 3, 10, 0), KV_OK);
}

// Read as two rows of two two-component pixels. Component 0 holds 3, -1, inf and 0; component 1
// holds NaN, 8, 2 and -5. NaN is skipped, and infinity counts as a maximum.
TEST(FloatKernels, MinMaxSearches) {
  const float data[2][4] = {{3, kNaN, -1, 8}, {kInf, 2, 0, -5}};
  float mins[2], maxs[2];
  ASSERT_EQ(KV_GetCompMinMaxFloat(&data[0][0], 16, 2, 2, 4, mins, maxs), KV_OK);
  EXPECT_EQ(mins[0], -1.0f);
  EXPECT_EQ(maxs[0], kInf);
  EXPECT_EQ(mins[1], -5.0f);
  EXPECT_EQ(maxs[1], 8.0f);

  float lo = 0, hi = 0;
  // With a zero here no value is read, and the bounds come back as FLT_MAX and -FLT_MAX.
  ASSERT_EQ(KV_GetMinMaxFloat(&data[0][0], 16, 2, 2, 0, &lo, &hi), KV_OK);
  EXPECT_EQ(lo, FLT_MAX);
  EXPECT_EQ(hi, -FLT_MAX);

  // Arrays: nothing to report for no values or only NaN; a leading NaN does
  // not hide the rest.
  EXPECT_FALSE(KV_GetMinMaxFloatArray(&data[0][0], 0, &lo, &hi));
  EXPECT_FALSE(KV_GetMinMaxFloatArray(&data[0][1], 1, &lo, &hi));
  ASSERT_TRUE(KV_GetMinMaxFloatArray(&data[0][1], 3, &lo, &hi));
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, 8.0f);

  float out[2] = {0, 0};
  // The range is half open over the flat values: indexes 1..3 hold NaN, -1 and 8.
  KV_GetMinMaxFloatRange(1, 4, &data[0][0], out);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[1], 8.0f);
  // Indexes 4 and 5 hold inf and 2. Only out[0] is written, so out[1] keeps the 8 from the call
  // before.
  KV_GetMinFloatRange(4, 6, &data[0][0], out);
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(out[1], 8.0f);
  // Only index 0 lies in range, so the maximum is the first value, 3.
  KV_GetMaxFloatRange(-3, 1, &data[0][0], out);
  EXPECT_EQ(out[1], 3.0f);
  KV_GetMinMaxFloatRange(8, 8, &data[0][0], out);  // empty: nothing read
  EXPECT_EQ(out[0], FLT_MAX);
  EXPECT_EQ(out[1], -FLT_MAX);

  const float positive[2][3] = {{0, 4e30f, 0.5f}, {-1, 7, 0}};
  // With three two-component pixels, component 0 holds 0, 0.5 and 7. Zero is not positive, so the
  // smallest positive value is 0.5.
  KV_GetMinPositiveMaxFloat(&positive[0][0], 3, 1, 2, &lo, &hi, 0);
  EXPECT_EQ(lo, 0.5f);
  EXPECT_EQ(hi, 7.0f);
  KV_GetMinPositiveMaxFloat(&positive[0][0], 1, 1, 2, &lo, &hi, 1);
  EXPECT_EQ(lo, 4e30f);  // above the old starting value of 1e30
  // The single pixel's component 0 is -1, so the minimum keeps 1e30 and the maximum stays 0 rather
  // than -1.
  KV_GetMinPositiveMaxFloat(&positive[1][0], 1, 1, 2, &lo, &hi, 0);
  EXPECT_EQ(lo, 1e30f);  // no positive value
  EXPECT_EQ(hi, 0.0f);
  lo = hi = 3;
  // A two-component pixel has no component 2, so lo keeps the 3 it was given.
  KV_GetMinPositiveMaxFloat(&positive[0][0], 3, 1, 2, &lo, &hi, 2);  // no such component
  EXPECT_EQ(lo, 3.0f);
}
