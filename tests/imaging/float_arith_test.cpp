/*
 * Checks the float picture arithmetic against scalar references computed in the test. It covers
 * two-picture operations, constant and per-component constant operations, in-place runs on raw
 * arrays, paired operations, minimum removal, colour matrices, ratios, masked fills, component
 * means and swaps, and format comparisons. Pictures come from Make with the generators A and B, so
 * every expected value can be recomputed from its coordinates. Valid calls are mostly compared
 * exactly, and each group also passes a mismatched, null or empty argument and expects
 * KV_ERR_INVALID_DATA.
 */
#include "imaging/float_arith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "base/result_codes.h"
#include "support/test_buffers.h"

using kvtest::FloatPicBuf;
using kvtest::PicBuf;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A w x h picture of comps components with rows padded by pad floats;
// values from fn(x, y, c).
void Make(FloatPicBuf& p, uint32_t w, uint32_t h, uint32_t comps,
          const std::function<float(uint32_t, uint32_t, uint32_t)>& fn, uint32_t pad = 2) {
  // The row stride in bytes is (w × comps + pad) × 4, so each row carries pad unused floats; 5 × 4
  // × 3 with pad 2 gives 68 bytes. Tests give sources, operands and destinations different pads,
  // so an operation that assumed one shared stride would read the wrong pixels.
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, w, h, (w * comps + pad) * 4, comps, true), KV_OK);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < comps; ++c) p.at(x, y, c) = fn(x, y, c);
}

// A ramp that is negative over much of the picture, e.g. A(0, 2, 0) = -4, which the absolute value
// and min/max checks rely on.
float A(uint32_t x, uint32_t y, uint32_t c) {
  return 1.5f * x - 2.0f * y + c;
}
// Zero wherever x + y + c is a multiple of 3, so divisions and reciprocals meet zero divisors at
// about a third of the samples.
float B(uint32_t x, uint32_t y, uint32_t c) {
  return (x + y + c) % 3 == 0 ? 0.0f : 0.5f * x + y - c;
}

}  // namespace

TEST(FloatArith, TwoPictureOperations) {
  struct Case {
    const char* name;
    int (*op)(SKvFloatPicBuf*, const SKvFloatPicBuf*, const SKvFloatPicBuf*);
    float (*ref)(float, float);
  };
  // The divide reference returns 0 for a zero divisor, so the operation must write 0 there rather
  // than an infinity or NaN.
  const Case cases[] = {
      {"add", KV_FloatPicBufAdd, [](float a, float b) { return a + b; }},
      {"subtract", KV_FloatPicBufSubtract, [](float a, float b) { return a - b; }},
      {"multiply", KV_FloatPicBufMultiply, [](float a, float b) { return a * b; }},
      {"divide", KV_FloatPicBufDivide, [](float a, float b) { return b != 0 ? a / b : 0.0f; }},
  };
  for (const Case& c : cases) {
    FloatPicBuf a, b, dst;
    Make(a, 5, 4, 3, A);
    Make(b, 5, 4, 3, B, 0);
    // dst starts at -9 with a pad of 5, so any pixel the operation skipped would fail the
    // comparison.
    Make(
        dst, 5, 4, 3, [](uint32_t, uint32_t, uint32_t) { return -9.0f; }, 5);
    ASSERT_EQ(c.op(&dst, &a, &b), KV_OK) << c.name;
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 5; ++x)
        for (uint32_t k = 0; k < 3; ++k)
          EXPECT_EQ(dst.at(x, y, k), c.ref(A(x, y, k), B(x, y, k))) << c.name;
    // In place into a.
    ASSERT_EQ(c.op(&a, &a, &b), KV_OK);
    // At the last pixel A(4, 3, 2) = 6 - 6 + 2 = 2 and B(4, 3, 2) = 0 because 4 + 3 + 2 = 9, so
    // the four cases give 2, 2, 0 and 0.
    EXPECT_EQ(a.at(4, 3, 2), dst.at(4, 3, 2));
    // Mismatched formats are refused.
    FloatPicBuf other;
    // One component against three makes the formats differ.
    Make(other, 5, 4, 1, A);
    EXPECT_EQ(c.op(&dst, &a, &other), KV_ERR_INVALID_DATA);
    EXPECT_EQ(c.op(&dst, nullptr, &b), KV_ERR_INVALID_DATA);
  }
}

TEST(FloatArith, DivisionByZeroAndNaN) {
  // Traces: 6 / 3 = 2, 6 / 0 = 0, 6 / NaN stays NaN, and NaN / 0 = 0, so a zero divisor wins over
  // a NaN numerator.
  const float a[4] = {6, 6, 6, kNaN}, b[4] = {3, 0, kNaN, 0};
  float out[4];
  ASSERT_EQ(KV_DivideFloat(out, 16, a, 16, b, 16, 1, 4, 4), KV_OK);
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_TRUE(std::isnan(out[2]));
  EXPECT_EQ(out[3], 0.0f);
  // The scaled reciprocal computes 6 / b under the same zero rule: 6 / 3 = 2 and 6 / 0 = 0.
  ASSERT_EQ(KV_ReciprocalScaledFloat(out, 16, b, 16, 1, 4, 4, 6), KV_OK);
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(out[1], 0.0f);
}

TEST(FloatArith, ConstantOperations) {
  struct Case {
    const char* name;
    int (*op)(SKvFloatPicBuf*, const SKvFloatPicBuf*, float);
    float k;
    float (*ref)(float, float);
  };
  // The reciprocal case runs on B, whose zeros must come out as 0.
  const Case cases[] = {
      {"add", KV_FloatPicBufAddConst, 2.5f, [](float v, float k) { return v + k; }},
      {"scale", KV_FloatPicBufScale, -3, [](float v, float k) { return v * k; }},
      {"from", KV_FloatPicBufSubtractFromConst, 7, [](float v, float k) { return k - v; }},
      {"reciprocal", KV_FloatPicBufReciprocalScaled, 2,
       [](float v, float k) { return v != 0 ? k / v : 0.0f; }},
  };
  for (const Case& c : cases) {
    FloatPicBuf src, dst;
    Make(src, 4, 3, 2, B);
    Make(dst, 4, 3, 2, B, 0);
    ASSERT_EQ(c.op(&dst, &src, c.k), KV_OK);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t k = 0; k < 2; ++k)
          EXPECT_EQ(dst.at(x, y, k), c.ref(B(x, y, k), c.k)) << c.name;
  }
  FloatPicBuf src, dst;
  Make(src, 4, 3, 2, A);
  Make(dst, 4, 3, 2, A);
  ASSERT_EQ(KV_FloatPicBufAbs(&dst, &src), KV_OK);
  // A(0, 2, 0) = 0 - 4 + 0 = -4, so its absolute value is 4.
  EXPECT_EQ(dst.at(0, 2, 0), 4.0f);

  // One constant per component: 0.5 for component 0 and -1 for component 1.
  const float k[2] = {0.5f, -1};
  ASSERT_EQ(KV_FloatPicBufMinWithConsts(&dst, &src, k), KV_OK);
  // A(3, 0, 0) = 4.5 drops to 0.5, A(3, 2, 1) = 4.5 - 4 + 1 = 1.5 drops to -1, and -4 is already
  // below 0.5.
  EXPECT_EQ(dst.at(3, 0, 0), 0.5f);
  EXPECT_EQ(dst.at(3, 2, 1), -1.0f);
  EXPECT_EQ(dst.at(0, 2, 0), -4.0f);
  ASSERT_EQ(KV_FloatPicBufMaxWithConsts(&dst, &src, k), KV_OK);
  // The maximum lifts -4 to 0.5 and keeps A(3, 0, 1) = 5.5 above -1.
  EXPECT_EQ(dst.at(0, 2, 0), 0.5f);
  EXPECT_EQ(dst.at(3, 0, 1), 5.5f);
  ASSERT_EQ(KV_FloatPicBufSubtractConsts(&dst, &src, k), KV_OK);
  // Subtracting component 1's constant -1 adds 1, so 1.5 becomes 2.5.
  EXPECT_EQ(dst.at(3, 2, 1), A(3, 2, 1) + 1);
  EXPECT_EQ(KV_FloatPicBufSubtractConsts(&dst, &src, nullptr), KV_ERR_INVALID_DATA);
}

TEST(FloatArith, InPlaceRuns) {
  float v[6] = {2, -4, 0, 0.5f, kNaN, -1};
  // Across the three calls element 1 goes -4 → -8 → -0.125 → log(0.125) and element 0 goes 2 → 4 →
  // 0.25. Element 2 stays 0 because both the reciprocal and the log of zero give 0.
  KV_ScaleFloatInPlace(v, 3, 1, 2, 2);
  EXPECT_EQ(v[1], -8.0f);
  KV_ReciprocalFloatInPlace(v, 3, 1, 2);
  EXPECT_EQ(v[0], 0.25f);
  EXPECT_EQ(v[2], 0.0f);
  KV_LogAbsFloatInPlace(v, 3, 1, 2);
  EXPECT_FLOAT_EQ(v[1], std::log(0.125f));
  EXPECT_EQ(v[2], 0.0f);
}

TEST(FloatArith, Pairs) {
  FloatPicBuf a1, a2, b1, b2, d1, d2, odd;
  // The operand pairs are (A, B) and (B, A), so each term of the expected results can be named
  // from one generator.
  Make(a1, 3, 2, 1, A);
  Make(a2, 3, 2, 1, B);
  Make(b1, 3, 2, 1, B);
  Make(b2, 3, 2, 1, A);
  Make(d1, 3, 2, 1, A, 0);
  Make(d2, 3, 2, 1, A, 0);
  ASSERT_EQ(KV_FloatPicBufMultiplyPair(&d1, &d2, &a1, &a2, &b1, &b2), KV_OK);
  // At (2, 1) the first output must equal a1 × b1 and the second a2 + b2.
  EXPECT_EQ(d1.at(2, 1), A(2, 1, 0) * B(2, 1, 0));
  EXPECT_EQ(d2.at(2, 1), B(2, 1, 0) + A(2, 1, 0));
  ASSERT_EQ(KV_FloatPicBufDividePair(&d1, &d2, &a1, &a2, &b1, &b2), KV_OK);
  // At (1, 1) A = -0.5 and B = 1.5, giving -1/3 in the first output and 2 in the second.
  EXPECT_EQ(d1.at(1, 1), A(1, 1, 0) / B(1, 1, 0));
  EXPECT_EQ(d2.at(1, 1), B(1, 1, 0) - A(1, 1, 0));
  ASSERT_EQ(KV_FloatPicBufConjugatePair(&d1, &d2, &a1, &a2), KV_OK);
  // The conjugate copies the first picture and negates the second.
  EXPECT_EQ(d1.at(2, 0), A(2, 0, 0));
  EXPECT_EQ(d2.at(2, 0), -B(2, 0, 0));
  Make(odd, 3, 3, 1, A);
  // odd is 3 × 3 against 3 × 2, and that one height mismatch refuses the whole pair.
  EXPECT_EQ(KV_FloatPicBufMultiplyPair(&d1, &d2, &a1, &a2, &b1, &odd), KV_ERR_INVALID_DATA);
}

TEST(FloatArith, SubtractMin) {
  FloatPicBuf p;
  // In both components the pixels with x + y = 1 hold -3; the rest hold 0 in component 0 and 2 in
  // component 1.
  Make(p, 3, 2, 2,
       [](uint32_t x, uint32_t y, uint32_t c) { return x + y == 1 ? -3.0f : 2.0f * c; });
  // If the NaN were taken as the minimum, the results checked below could not be finite.
  p.at(2, 1, 1) = kNaN;
  ASSERT_EQ(KV_FloatPicBufSubtractMin(&p), KV_OK);
  // Subtracting -3 turns -3 into 0 and 2 into 5.
  EXPECT_EQ(p.at(1, 0, 0), 0.0f);
  EXPECT_EQ(p.at(0, 0, 1), 5.0f);
  // A zero height leaves no pixels to take a minimum from and is refused.
  p.uiHeight = 0;
  EXPECT_EQ(KV_FloatPicBufSubtractMin(&p), KV_ERR_INVALID_DATA);
}

TEST(FloatArith, ColorMatrix) {
  FloatPicBuf src, dst;
  Make(src, 3, 2, 3, A);
  Make(dst, 3, 2, 3, A, 0);
  // Coefficients are in hundredths, so 100 on the diagonal reproduces the input.
  ASSERT_EQ(KV_FloatPicBufColorMatrix(&dst, &src, 100, 0, 0, 0, 100, 0, 0, 0, 100), KV_OK);
  for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(dst.at(2, 1, c), A(2, 1, c));
  // In place, swapping components 0 and 2.
  ASSERT_EQ(KV_FloatPicBufColorMatrix(&src, &src, 0, 0, 100, 0, 100, 0, 100, 0, 0), KV_OK);
  EXPECT_EQ(src.at(2, 1, 0), A(2, 1, 2));
  EXPECT_EQ(src.at(2, 1, 2), A(2, 1, 0));
  // By the expectation below, the first three coefficients produce component 2, weighting input
  // components 2 and 1 by 50 each and dividing by 100.
  ASSERT_EQ(KV_FloatPicBufColorMatrix(&dst, &src, 50, 50, 0, 0, 0, 0, 0, 0, 0), KV_OK);
  EXPECT_EQ(dst.at(1, 0, 2), (src.at(1, 0, 2) * 50 + src.at(1, 0, 1) * 50) / 100);
  FloatPicBuf one;
  Make(one, 3, 2, 1, A);
  EXPECT_EQ(KV_FloatPicBufColorMatrix(&one, &one, 100, 0, 0, 0, 100, 0, 0, 0, 100),
            KV_ERR_INVALID_DATA);
}

TEST(FloatArith, Ratios) {
  FloatPicBuf dst, a, b;
  // dst holds 2, 3, 4, a holds 6, and b holds 3 except for a zero at x = 1.
  Make(dst, 3, 1, 1, [](uint32_t x, uint32_t, uint32_t) { return 2.0f + x; });
  Make(a, 3, 1, 1, [](uint32_t, uint32_t, uint32_t) { return 6.0f; });
  Make(b, 3, 1, 1, [](uint32_t x, uint32_t, uint32_t) { return x == 1 ? 0.0f : 3.0f; });
  ASSERT_EQ(KV_FloatPicBufMultiplyRatio(&dst, &a, &b), KV_OK);
  // 2 × 6 / 3 = 4 and 4 × 6 / 3 = 8; at the zero divisor the result is 6, not an infinity.
  EXPECT_EQ(dst.at(0, 0), 4.0f);
  EXPECT_EQ(dst.at(1, 0), 6.0f);
  EXPECT_EQ(dst.at(2, 0), 8.0f);

  PicBuf src;
  // A 2 × 1 picture with two 12-bit components; uiBpc is raised to 20 below.
  ASSERT_EQ(KV_PicBufAlloc(&src, 2, 1, 0, 12, 2, true), KV_OK);
  auto* s = static_cast<uint16_t*>(src.pData);
  s[0] = 30, s[1] = 0;   // b = 0
  s[2] = 30, s[3] = 20;  // 1.5
  FloatPicBuf out;
  Make(out, 2, 1, 2, A);
  struct Case {
    double scale, offset;
    float first, second;
  };
  // Each case is ratio × scale + offset. 30 / 20 = 1.5, and a zero denominator gives 4095 before
  // scaling, so scale 2 and offset 1 give 8191 and 4. Offset -5000 pushes both below zero, and
  // they come out as 0.
  const Case cases[] = {{1, 0, 4095, 1.5f}, {1, -5000, 0, 0}, {2, 1, 8191, 4}};
  for (const Case& c : cases) {
    ASSERT_EQ(KV_FloatPicBufComponentRatio(&out, &src, 0, 1, c.scale, c.offset), KV_OK);
    EXPECT_EQ(out.at(0, 0, 0), c.first);
    EXPECT_EQ(out.at(1, 0, 0), c.second);
    EXPECT_EQ(out.at(1, 0, 1), A(1, 0, 1));  // only component 0 written
  }
  // Component 2 does not exist in a two-component source.
  EXPECT_EQ(KV_FloatPicBufComponentRatio(&out, &src, 0, 2, 1, 0), KV_ERR_INVALID_DATA);
  src.uiBpc = 20;
  EXPECT_EQ(KV_FloatPicBufComponentRatio(&out, &src, 0, 1, 1, 0), KV_ERR_INVALID_DATA);
}

TEST(FloatArith, MaskedFillAndReplace) {
  FloatPicBuf p;
  Make(p, 3, 2, 1, A);
  PicBuf mask;
  // Only pixel (1, 0) is set; by the expectations the rest of the mask reads as zero.
  ASSERT_EQ(KV_PicBufAlloc(&mask, 3, 2, 0, 8, 1, true), KV_OK);
  mask.bytes()[1] = 1;
  // With true, only pixels under a nonzero mask are filled; with false below, only those under a
  // zero mask, so (1, 0) keeps its 9 and (2, 1) becomes -1.
  ASSERT_EQ(KV_FloatPicBufFillMasked(&p, &mask, true, 9), KV_OK);
  EXPECT_EQ(p.at(1, 0), 9.0f);
  EXPECT_EQ(p.at(0, 0), A(0, 0, 0));
  ASSERT_EQ(KV_FloatPicBufFillMasked(&p, &mask, false, -1), KV_OK);
  EXPECT_EQ(p.at(1, 0), 9.0f);
  EXPECT_EQ(p.at(2, 1), -1.0f);
  PicBuf small;
  ASSERT_EQ(KV_PicBufAlloc(&small, 2, 2, 0, 8, 1, true), KV_OK);
  // A 2 × 2 mask does not cover the 3 × 2 picture.
  EXPECT_EQ(KV_FloatPicBufFillMasked(&p, &small, true, 0), KV_ERR_INVALID_DATA);

  p.at(0, 0) = kNaN;
  // NaN compares unequal to everything, itself included, so a search for NaN matches nothing and
  // the NaN stays.
  ASSERT_EQ(KV_FloatPicBufReplaceValue(&p, kNaN, 5), KV_OK);
  EXPECT_TRUE(std::isnan(p.at(0, 0)));
  // (2, 1) was filled with -1 above, so it becomes 5.
  ASSERT_EQ(KV_FloatPicBufReplaceValue(&p, -1, 5), KV_OK);
  EXPECT_EQ(p.at(2, 1), 5.0f);
  EXPECT_EQ(KV_FloatPicBufReplaceValue(nullptr, 1, 2), KV_ERR_INVALID_DATA);
}

TEST(FloatArith, ComponentMeansAndSwaps) {
  FloatPicBuf src, mean, dst;
  Make(src, 3, 2, 4, A);
  Make(mean, 3, 2, 1, A, 0);
  ASSERT_EQ(KV_FloatPicBufMeanOfComponents(&mean, &src), KV_OK);
  // A's component term is c, so the mean over components 0 to 3 adds 1.5 to component 0's value.
  EXPECT_EQ(mean.at(2, 1), A(2, 1, 0) + 1.5f);
  // Writing the mean into the four-component source itself is refused.
  EXPECT_EQ(KV_FloatPicBufMeanOfComponents(&src, &src), KV_ERR_INVALID_DATA);

  Make(dst, 3, 2, 4, B, 0);
  // Components 0 and 2 trade places, while 1 and 3 are copied unchanged.
  ASSERT_EQ(KV_FloatPicBufSwapRB(&dst, &src), KV_OK);
  EXPECT_EQ(dst.at(1, 1, 0), A(1, 1, 2));
  EXPECT_EQ(dst.at(1, 1, 1), A(1, 1, 1));
  EXPECT_EQ(dst.at(1, 1, 2), A(1, 1, 0));
  EXPECT_EQ(dst.at(1, 1, 3), A(1, 1, 3));
  ASSERT_EQ(KV_FloatPicBufSwapRB(&src, &src), KV_OK);
  EXPECT_EQ(src.at(1, 1, 0), A(1, 1, 2));
  FloatPicBuf two;
  Make(two, 3, 2, 2, A);
  // A two-component picture has no component 2 and is refused.
  EXPECT_EQ(KV_FloatPicBufSwapRB(&two, &two), KV_ERR_INVALID_DATA);

  // The swap exchanges the two picture descriptions, including their component counts.
  KV_FloatPicBufSwap(&two, &mean);
  EXPECT_EQ(two.uiComp, 1u);
  EXPECT_EQ(mean.uiComp, 2u);
}

TEST(FloatArith, FormatComparisons) {
  FloatPicBuf a, b;
  Make(a, 4, 3, 1, A);
  Make(b, 4, 3, 2, A);
  // One expected answer per selector value, for a one-component and a two-component picture of the
  // same size.
  const bool expected[8] = {true, true, false, false, false, true, false, false};
  for (uint32_t what = 0; what < 8; ++what)
    EXPECT_EQ(KV_FloatPicBufSameFormat(&a, &b, what), expected[what]) << what;
  // A null picture never matches.
  EXPECT_FALSE(KV_FloatPicBufSameFormat(&a, nullptr, 0));
  EXPECT_TRUE(KV_FloatPicBufFitsIn(&a, &b, 4, 3));
  EXPECT_FALSE(KV_FloatPicBufFitsIn(&a, &b, 3, 3));
  b.uiWidth = 3;
  EXPECT_FALSE(KV_FloatPicBufFitsIn(&a, &b, 10, 10));
}
