/*
 * Checks the plane helpers on picture buffers and float arrays. They cover the mask-based noise
 * estimate per plane and per component, the spectrum element operations and kernel placement, and
 * float accumulation and division. They also cover conversion with rounding and limits, padded
 * copies, the unsupported filter and denoise steps, border tapering, and centre crop and paste.
 * Sample, MakePlane, Response and TaperReference build random padded pictures and compute expected
 * values on their own, and each test compares those with what the library returns. Pictures are
 * always read through their row stride, so the padding MakePlane adds at the end of each row shows
 * whether a function honours uiWidthBytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf_filters.h"
#include "imaging/plane_float.h"
#include "imaging/plane_noise.h"
#include "imaging/spectrum_ops.h"
#include "imaging/taper_crop.h"
#include "support/test_buffers.h"

using kvtest::FloatPicBuf;
using kvtest::PicBuf;

namespace {

// Used to show that NaN inputs convert to 0 and that a NaN divisor is refused.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The scale of the noise estimate: sigma = kRootHalfPi / (6 x interior pixels) x the sum of
// absolute mask responses, where a w x h plane has (w - 2) x (h - 2) interior pixels.
constexpr double kRootHalfPi = 1.2533141373155017;

// Returns a reference to component c of pixel (x, y). The row is found through uiWidthBytes and
// the pixel by x x uiComp + c in units of T, so T must match the picture's sample width. The
// size_t casts keep the products from overflowing 32 bits.
template <class T>
T& Sample(SKvPicBuf& p, uint32_t x, uint32_t y, uint32_t c = 0) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(p.pData) +
                              size_t{y} * p.uiWidthBytes)[size_t{x} * p.uiComp + c];
}

// A w x h picture of comps components with extra bytes at the end of each
// row, holding random samples below 2^bits.
template <class T>
void MakePlane(PicBuf& p, uint32_t w, uint32_t h, uint32_t bits, uint32_t comps = 1,
               uint32_t seed = 1, uint32_t padBytes = 8) {
  // The padded stride differs from the packed width, so any reader that assumes packed rows gets
  // wrong values.
  const uint32_t rowBytes = w * comps * sizeof(T) + padBytes;
  // An ASSERT failing here only returns from MakePlane; the calling test goes on with the picture
  // unfilled.
  ASSERT_EQ(KV_PicBufAlloc(&p, w, h, rowBytes, bits, comps, true), KV_OK);
  // A fixed seed makes the plane reproducible: two calls with the same size, depth and seed give
  // identical pictures, which later tests use as untouched copies.
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < comps; ++c) Sample<T>(p, x, y, c) = T(rng() & ((1u << bits) - 1));
}

// The 3 x 3 response of (1 -2 1 / -2 4 -2 / 1 -2 1) at (x, y).
template <class Get>
double Response(Get v, uint32_t x, uint32_t y) {
  // The outer product of (1 -2 1) with itself; its entries sum to zero, so any constant
  // neighbourhood responds with 0.
  static const int mask[3][3] = {{1, -2, 1}, {-2, 4, -2}, {1, -2, 1}};
  double r = 0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) r += mask[j][i] * double(v(x + i - 1, y + j - 1));
  return r;
}

TEST(PlaneNoise, EstimatesFromTheLaplacianMask) {
  PicBuf p;
  MakePlane<uint8_t>(p, 3, 3, 8);
  // A 3 x 3 plane has the single interior pixel (1, 1), so the estimate is kRootHalfPi / 6 x
  // |response| there.
  const double one =
      Response([&](uint32_t x, uint32_t y) { return Sample<uint8_t>(p, x, y); }, 1, 1);
  EXPECT_DOUBLE_EQ(KV_EstimateNoise8(&p), kRootHalfPi / 6 * std::fabs(one));

  // Padded 16-bit rows give what the same values give as a packed float
  // array; several interior pixels are averaged.
  PicBuf q;
  // 9 x 7 at 12 bits, seed 5, with 10 padding bytes per row.
  MakePlane<uint16_t>(q, 9, 7, 12, 1, 5, 10);
  std::vector<float> packed(9 * 7);
  double sum = 0;
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 9; ++x) packed[y * 9 + x] = Sample<uint16_t>(q, x, y);
  // Interior columns 1..7 and rows 1..5 give 7 x 5 = 35 pixels, the divisor used in expected.
  for (uint32_t y = 1; y < 6; ++y)
    for (uint32_t x = 1; x < 8; ++x)
      sum += std::fabs(Response([&](uint32_t i, uint32_t j) { return packed[j * 9 + i]; }, x, y));
  const double expected = kRootHalfPi / (6.0 * 7 * 5) * sum;
  EXPECT_NEAR(KV_EstimateNoise16(&q), expected, 1e-9);
  // The float estimate takes a packed array with its width and height and no stride.
  EXPECT_NEAR(KV_EstimateNoiseFloat(packed.data(), 9, 7), expected, 1e-9);

  PicBuf flat;
  MakePlane<uint8_t>(flat, 5, 5, 8);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 5; ++x) Sample<uint8_t>(flat, x, y) = 77;
  // A constant plane gives every response 0, so the estimate is exactly 0.
  EXPECT_EQ(KV_EstimateNoise8(&flat), 0.0);
  // Height 2 has no interior row; the result is 0 rather than a division by zero.
  EXPECT_EQ(KV_EstimateNoiseFloat(packed.data(), 9, 2), 0.0);  // no interior
  // The other depth class, or no plane: no estimate.
  EXPECT_EQ(KV_EstimateNoise8(&q), 0.0);
  EXPECT_EQ(KV_EstimateNoise16(&p), 0.0);
  EXPECT_EQ(KV_EstimateNoise8(nullptr), 0.0);
}

TEST(PlaneNoise, EveryComponentOfAPicture) {
  PicBuf p;
  MakePlane<uint16_t>(p, 8, 6, 14, 3, 9);
  // Preset to -1 so that every entry the call writes is seen to change.
  double sigmas[3] = {-1, -1, -1};
  ASSERT_EQ(KV_PicBufEstimateNoise(&p, sigmas), KV_OK);
  for (uint32_t c = 0; c < 3; ++c) {
    PicBuf one;
    // Component c is copied into a one-component plane of the same size and depth; the
    // per-component result must equal that plane's estimate exactly.
    MakePlane<uint16_t>(one, 8, 6, 14);
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < 8; ++x) Sample<uint16_t>(one, x, y) = Sample<uint16_t>(p, x, y, c);
    EXPECT_DOUBLE_EQ(sigmas[c], KV_EstimateNoise16(&one)) << c;
  }
  PicBuf deep;
  // 32 bits per sample falls in neither depth class.
  ASSERT_EQ(KV_PicBufAlloc(&deep, 4, 4, 0, 32, 1, true), KV_OK);
  EXPECT_EQ(KV_PicBufEstimateNoise(&deep, sigmas), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufEstimateNoise(&p, nullptr), KV_ERR_INVALID_DATA);
}

TEST(SpectrumOps, PowerRatioAndRegularisedInverse) {
  // Interleaved complex pairs (3, 4) and (0, 2): width 2, height 1.
  std::vector<float> c = {3, 4, 0, 2};
  KV_ComplexPowerSpectrum(c.data(), 2, 1);
  // Each pair becomes (re^2 + im^2, 0): 9 + 16 = 25 and 0 + 4 = 4.
  EXPECT_EQ(c, (std::vector<float>{25, 0, 4, 0}));
  KV_NoiseToSignalRatio(c.data(), 2, 1, 2.0);  // c = 2 x 1 x 4 = 8
  EXPECT_FLOAT_EQ(c[0], 8.0f / 25);
  // The second element gives 8 / 4 = 2.
  EXPECT_FLOAT_EQ(c[2], 2.0f);
  // Zero noise makes every ratio 0, including for nonzero power.
  KV_NoiseToSignalRatio(c.data(), 2, 1, 0.0);
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[2], 0.0f);

  // Three complex values (3, 4), (0, 0), (1, 0). K takes the real slots of k (0, 0, inf); the 9s
  // in the imaginary slots would change the results if they were read. For example, K = 9 would
  // make h[0] 3 / 34 instead of 3 / 25.
  std::vector<float> h = {3, 4, 0, 0, 1, 0};
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> k = {0, 9, 0, 9, inf, 9};
  KV_RegularizedInverse(h.data(), k.data(), 3, 1);
  // conj(H) / (|H|^2 + K) with K = 0: (3 - 4i) / 25.
  EXPECT_FLOAT_EQ(h[0], 3.0f / 25);
  EXPECT_FLOAT_EQ(h[1], -4.0f / 25);
  // The 0 / 0 case is set to 1 + 0i instead of NaN.
  EXPECT_EQ(h[2], 1.0f);  // zero power and zero K
  EXPECT_EQ(h[3], 0.0f);
  EXPECT_EQ(h[4], 0.0f);  // an infinite ratio gives 0

  // Nothing happens without elements.
  std::vector<float> untouched = {1, 2};
  // Width 0 here and height -1 below both mean no elements.
  KV_ComplexPowerSpectrum(untouched.data(), 0, 5);
  KV_NoiseToSignalRatio(untouched.data(), 1, -1, 1.0);
  EXPECT_EQ(untouched, (std::vector<float>{1, 2}));
}

TEST(SpectrumOps, KernelQuadrantsGoToTheCorners) {
  struct Case {
    int32_t kw, kh, w;
    uint32_t h;
  };
  // The cases are an even kernel, an odd kernel, a kernel wider than the array (6 x 2 into 4 x 3)
  // and a 3 x 3 kernel into a single element.
  for (const Case& c : {Case{4, 4, 6, 5}, Case{5, 5, 7, 6}, Case{6, 2, 4, 3}, Case{3, 3, 1, 1}}) {
    std::vector<float> kernel(size_t(c.kw) * c.kh);
    for (int32_t r = 0; r < c.kh; ++r)
      for (int32_t q = 0; q < c.kw; ++q) kernel[r * c.kw + q] = float(r * 100 + q);
    // Elements that no quadrant reaches keep -1.
    std::vector<float> array(size_t(c.w) * c.h, -1.0f), expect = array;
    const int hw = c.kw / 2, hh = c.kh / 2;
    // Each quadrant covers at most half the array plus one. For 4 x 4 into 6 x 5, hw = 2 and cols
    // = min(2, 4) = 2. For 6 x 2 into 4 x 3, cols = min(3, 3) = 3, so quadrants overlap and the
    // later put wins; the expectation therefore also fixes which quadrant is written last.
    const int cols = std::min(hw, c.w / 2 + 1), rows = std::min(hh, int(c.h) / 2 + 1);
    auto put = [&](int y, int x, int ky, int kx) { expect[y * c.w + x] = kernel[ky * c.kw + kx]; };
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        // The kernel from its centre rightwards and downwards goes to the top-left corner. The
        // other three quadrants are mirrored into the remaining corners, so kernel (hw - 1, hh -
        // 1) lands at the bottom-right.
        put(i, j, hh + i, hw + j);
        put(i, c.w - 1 - j, hh + i, hw - 1 - j);
        put(c.h - 1 - i, j, hh - 1 - i, hw + j);
        put(c.h - 1 - i, c.w - 1 - j, hh - 1 - i, hw - 1 - j);
      }
    KV_PlaceKernelQuadrants(array.data(), c.w, c.h, kernel.data(), c.kw, c.kh);
    EXPECT_EQ(array, expect) << c.kw << "x" << c.kh;
    if (c.kw == 4) {
      EXPECT_EQ(array[0], 202.0f);                          // centre at (0, 0)
      EXPECT_EQ(array[(c.h - 1) * c.w + c.w - 1], 101.0f);  // kernel (1, 1)
    }
    if (c.kw == 5) {
      // With hw = hh = 2 only rows and columns 0..3 are placed, so no value from row 4 (>= 400) or
      // column 4 (ending in 4) appears.
      for (float v : array) EXPECT_TRUE(std::fmod(v, 100.0f) != 4.0f && v < 400) << v;
    }
  }
}

TEST(PlaneFloat, AccumulateAndDivide) {
  PicBuf a, b;
  MakePlane<uint8_t>(a, 5, 3, 8, 1, 2);
  MakePlane<uint16_t>(b, 5, 3, 12, 1, 3);
  // Starting at 0.5 shows that both calls add to the sums instead of overwriting them.
  std::vector<float> sums(15, 0.5f);
  ASSERT_EQ(KV_AccumulatePicBuf8(sums.data(), &a), KV_OK);
  // The generic entry picks the 8- or 16-bit path from the picture's depth.
  ASSERT_EQ(KV_AccumulatePicBuf(sums.data(), &b), KV_OK);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x)
      EXPECT_EQ(sums[y * 5 + x], 0.5f + Sample<uint8_t>(a, x, y) + Sample<uint16_t>(b, x, y));
  const std::vector<float> before = sums;
  // A 16-bit accumulate on an 8-bit picture is refused, as is a picture with three components
  // below; neither refusal touches the sums.
  EXPECT_EQ(KV_AccumulatePicBuf16(sums.data(), &a), KV_ERR_INVALID_DATA);
  PicBuf rgb;
  MakePlane<uint8_t>(rgb, 5, 3, 8, 3);
  EXPECT_EQ(KV_AccumulatePicBuf(sums.data(), &rgb), KV_ERR_INVALID_DATA);
  EXPECT_EQ(sums, before);

  ASSERT_EQ(KV_DivideFloats(sums.data(), 5, 3, 2.0f), KV_OK);
  EXPECT_EQ(sums[0], before[0] / 2);
  const std::vector<float> halved = sums;
  // A zero or NaN divisor is refused and the array stays as it was.
  EXPECT_EQ(KV_DivideFloats(sums.data(), 5, 3, 0.0f), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_DivideFloats(sums.data(), 5, 3, kNaN), KV_ERR_ARGUMENT);
  EXPECT_EQ(sums, halved);
}

TEST(PlaneFloat, ConversionsToAndFromFloatPictures) {
  FloatPicBuf f;
  ASSERT_EQ(KV_FloatPicBufAlloc(&f, 6, 1, 0, 1, true), KV_OK);
  const float values[6] = {-0.7f, 254.4f, 254.5f, 1000.0f, kNaN, 17.2f};
  std::copy(values, values + 6, f.pData);
  PicBuf b8;
  MakePlane<uint8_t>(b8, 6, 1, 8);
  ASSERT_EQ(KV_FloatToPicBuf8(&b8, &f), KV_OK);
  // Conversion adds 0.5 and truncates: -0.7 -> 0, 254.4 -> 254, 254.5 -> 255, 1000 -> 255
  // (limited), NaN -> 0, 17.2 -> 17.
  const uint8_t expect8[6] = {0, 254, 255, 255, 0, 17};
  for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(Sample<uint8_t>(b8, x, 0), expect8[x]) << x;

  // 12 bits: v x 16 + 0.5, limited to 4095.
  const float values16[6] = {1.0f, 255.97f, -1.0f, kNaN, 0.01f, 100.03f};
  std::copy(values16, values16 + 6, f.pData);
  PicBuf b12;
  MakePlane<uint16_t>(b12, 6, 1, 12);
  ASSERT_EQ(KV_FloatToPicBuf16(&b12, &f), KV_OK);
  // 1 x 16 + 0.5 -> 16; 255.97 x 16 = 4095.5 is limited to 4095; -1 and NaN -> 0; 0.01 x 16 + 0.5
  // = 0.66 -> 0; 100.03 x 16 + 0.5 = 1600.98 -> 1600.
  const uint16_t expect12[6] = {16, 4095, 0, 0, 0, 1600};
  for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(Sample<uint16_t>(b12, x, 0), expect12[x]) << x;

  Sample<uint16_t>(b12, 0, 0) = 4095;
  ASSERT_EQ(KV_PicBufToFloat16(&f, &b12), KV_OK);
  // Going back divides by 16 for 12 bits: 4095 x 256 / 4096 = 255.9375, with no rounding.
  EXPECT_EQ(f.pData[0], 4095.0f * 256 / 4096);
  ASSERT_EQ(KV_PicBufToFloat8(&f, &b8), KV_OK);
  // 8-bit samples convert unscaled; pixel 1 was written as 254 above.
  EXPECT_EQ(f.pData[1], 254.0f);

  // Another size, another depth class or more components: refused.
  PicBuf wide, rgb;
  MakePlane<uint8_t>(wide, 7, 1, 8);
  MakePlane<uint8_t>(rgb, 6, 1, 8, 3);
  // One column more than the float picture.
  EXPECT_EQ(KV_FloatToPicBuf8(&wide, &f), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatToPicBuf16(&b8, &f), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufToFloat8(&f, &rgb), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufToFloat16(nullptr, &b12), KV_ERR_INVALID_DATA);
}

TEST(PlaneFloat, PaddedArraysAndTheirFilter) {
  PicBuf p;
  MakePlane<uint8_t>(p, 2, 3, 8, 1, 4);
  std::vector<float> padded(6 * 7, -5.0f);
  // The 2 x 3 plane is placed at offset (2, 2) of a 6 x 7 array and every margin element is
  // overwritten with 0, replacing the -5 fill.
  ASSERT_EQ(KV_PadPicBufToFloat(padded.data(), 6, 7, 2, 2, &p), KV_OK);
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 2 && y < 5;
      EXPECT_EQ(padded[y * 6 + x], inside ? Sample<uint8_t>(p, x - 2, y - 2) : 0.0f);
    }
  // Rounding and limits on the way back.
  padded[2 * 6 + 2] = 2.5f;
  padded[2 * 6 + 3] = -3.0f;
  padded[3 * 6 + 2] = 300.0f;
  padded[3 * 6 + 3] = kNaN;
  ASSERT_EQ(KV_UnpadFloatToPicBuf(&p, padded.data(), 6, 7, 2, 2), KV_OK);
  // 2.5 rounds up to 3, -3 is limited to 0, 300 to 255 and NaN becomes 0.
  EXPECT_EQ(Sample<uint8_t>(p, 0, 0), 3);
  EXPECT_EQ(Sample<uint8_t>(p, 1, 0), 0);
  EXPECT_EQ(Sample<uint8_t>(p, 0, 1), 255);
  EXPECT_EQ(Sample<uint8_t>(p, 1, 1), 0);
  // An array too small for the plane and its margins is refused.
  padded[3 * 6 + 3] = 1.0f;
  const std::vector<float> before = padded;
  // Width 5 is less than 2 + 2 + 2, and height 6 below is less than 2 + 3 + 2.
  EXPECT_EQ(KV_PadPicBufToFloat(padded.data(), 5, 7, 2, 2, &p), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PadPicBufToFloat(padded.data(), 6, 6, 2, 2, &p), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_UnpadFloatToPicBuf(&p, padded.data(), 6, 6, 2, 2), KV_ERR_INVALID_DATA);
  EXPECT_EQ(padded, before);

  // No filter has been chosen for the padded arrays: at 8 and at 12 bits the
  // padded filter answers -2 and leaves dst alone.
  PicBuf src8, dst8, src12, dst12, keep8;
  MakePlane<uint8_t>(src8, 13, 9, 8, 1, 6);
  MakePlane<uint8_t>(dst8, 13, 9, 8, 1, 7);
  // The same seed as dst8 makes keep8 an identical copy against which dst8 is checked.
  MakePlane<uint8_t>(keep8, 13, 9, 8, 1, 7);
  MakePlane<uint16_t>(src12, 13, 9, 12, 1, 8);
  MakePlane<uint16_t>(dst12, 13, 9, 12, 1, 9);
  EXPECT_EQ(KV_PicBufPaddedFilter(&dst8, &src8), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_PicBufPaddedFilter(&dst12, &src12), KV_ERR_NOT_SUPPORTED);
  for (uint32_t y = 0; y < 9; ++y)
    for (uint32_t x = 0; x < 13; ++x) EXPECT_EQ(Sample<uint8_t>(dst8, x, y), Sample<uint8_t>(keep8, x, y));
  // Pictures of different sizes are refused as invalid data.
  EXPECT_EQ(KV_PicBufPaddedFilter(&dst8, &p), KV_ERR_INVALID_DATA);
}

// The denoise's filter step is not chosen either: -2 for pictures in tiles
// across and down and in place, with the destination unchanged; pictures
// that do not match are still -9.
TEST(PicBufDenoise, IsNotSupportedAndLeavesTheDestination) {
  // One very wide picture, one very tall one and a small one, each with three 12-bit components.
  for (auto [w, h] : {std::pair{4100u, 3u}, std::pair{3u, 4100u}, std::pair{7u, 5u}}) {
    PicBuf src, dst, keep;
    MakePlane<uint16_t>(src, w, h, 12, 3, w + h);
    MakePlane<uint16_t>(dst, w, h, 12, 3, 1);
    MakePlane<uint16_t>(keep, w, h, 12, 3, 1);
    EXPECT_EQ(KV_PicBufDenoise(&dst, &src, 0), KV_ERR_NOT_SUPPORTED);
    // A single flag over all samples keeps a failure to one message instead of one per sample.
    bool same = true;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (uint32_t c = 0; c < 3; ++c)
          same = same && Sample<uint16_t>(dst, x, y, c) == Sample<uint16_t>(keep, x, y, c);
    EXPECT_TRUE(same) << w << " x " << h;
  }
  PicBuf pic, copy;
  MakePlane<uint8_t>(pic, 9, 8, 8, 2, 3);
  // The same seed makes copy match pic, so component 1 can be checked unchanged after the in-place
  // call.
  MakePlane<uint8_t>(copy, 9, 8, 8, 2, 3);
  EXPECT_EQ(KV_PicBufDenoise(&pic, &pic, 1), KV_ERR_NOT_SUPPORTED);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 9; ++x)
      EXPECT_EQ(Sample<uint8_t>(pic, x, y, 1), Sample<uint8_t>(copy, x, y, 1));
  PicBuf other;
  MakePlane<uint8_t>(other, 9, 8, 8, 3);
  // Two components against three do not match.
  EXPECT_EQ(KV_PicBufDenoise(&other, &pic, 0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufDenoise(nullptr, &pic, 0), KV_ERR_INVALID_DATA);
}

// Border ramps: the pixel at distance d from a border becomes
// trunc(S / t x d), S the pixel at distance t; left and right first (rows t
// .. h - t - 1), then top and bottom.
template <class T>
void TaperReference(std::vector<double>& v, uint32_t w, uint32_t h, uint32_t comps, int t) {
  // Indexes the interleaved reference as ((y x w) + x) x comps + c, with 64-bit coordinates.
  auto at = [&](int64_t x, int64_t y, uint32_t c) -> double& { return v[(y * w + x) * comps + c]; };
  // The value at distance t is read before the loop. The loop runs from d = t down to 0, so that
  // value is never overwritten before use: d = t keeps it and d = 0 gives 0. With t = 3 and s =
  // 90, distances 2, 1 and 0 give 60, 30 and 0, truncated by the cast to T.
  auto ramp = [&](auto get) {
    for (uint32_t c = 0; c < comps; ++c) {
      const double s = get(t, c);
      for (int d = t; d >= 0; --d) get(d, c) = double(T(s / t * d));
    }
  };
  // Side ramps need t inside the width and at least one row between the top and bottom bands. They
  // cover rows t..h - t - 1 and leave the corners to the top and bottom ramps.
  if (t < int(w) && int(h) - t > t)
    for (int y = t; y < int(h) - t; ++y) {
      ramp([&](int d, uint32_t c) -> double& { return at(d, y, c); });
      ramp([&](int d, uint32_t c) -> double& { return at(w - 1 - d, y, c); });
    }
  // Top and bottom run after the sides across the full width, so the corners ramp values already
  // tapered by the side ramps.
  if (t < int(h))
    for (uint32_t x = 0; x < w; ++x) {
      ramp([&](int d, uint32_t c) -> double& { return at(x, d, c); });
      ramp([&](int d, uint32_t c) -> double& { return at(x, h - 1 - d, c); });
    }
}

TEST(TaperEdges, RampsEveryBorderToZero) {
  struct Case {
    uint32_t w, h, comps, bits;
    int t;
  };
  // The cases cover three 16-bit components, a 5 x 4 picture with no rows between the bands, t = 7
  // larger than the 6 x 6 picture so nothing changes, and four components with t = 1.
  for (const Case& c : {Case{10, 10, 1, 8, 3}, Case{12, 9, 3, 16, 2}, Case{5, 4, 1, 8, 2},
                        Case{6, 6, 1, 12, 7}, Case{8, 8, 4, 8, 1}}) {
    PicBuf p;
    const bool bytes = c.bits <= 8;
    if (bytes)
      MakePlane<uint8_t>(p, c.w, c.h, c.bits, c.comps, c.w);
    else
      MakePlane<uint16_t>(p, c.w, c.h, c.bits, c.comps, c.w);
    std::vector<double> ref(size_t{c.w} * c.h * c.comps);
    auto get = [&](uint32_t x, uint32_t y, uint32_t k) -> double {
      return bytes ? Sample<uint8_t>(p, x, y, k) : Sample<uint16_t>(p, x, y, k);
    };
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x)
        for (uint32_t k = 0; k < c.comps; ++k) ref[(y * c.w + x) * c.comps + k] = get(x, y, k);
    if (bytes) {
      TaperReference<uint8_t>(ref, c.w, c.h, c.comps, c.t);
      KV_TaperEdges16(&p, c.t);  // the other member leaves the picture alone
      KV_TaperEdges8(&p, c.t);
    } else {
      TaperReference<uint16_t>(ref, c.w, c.h, c.comps, c.t);
      // The generic entry chooses the routine by the picture's depth.
      KV_PicBufTaperEdges(&p, uint32_t(c.t));
    }
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x)
        for (uint32_t k = 0; k < c.comps; ++k)
          ASSERT_EQ(get(x, y, k), ref[(y * c.w + x) * c.comps + k])
              << c.w << "x" << c.h << " t " << c.t << " at " << x << "," << y;
    // Row 0 is at distance 0 from the top, so whenever the top ramp runs it is all zero.
    if (c.t < int(c.h)) {
      for (uint32_t x = 0; x < c.w; ++x) EXPECT_EQ(get(x, 0, 0), 0.0);
    }
  }
  // Interior pixels farther than t from every border are untouched.
  PicBuf p;
  MakePlane<uint8_t>(p, 10, 10, 8, 1, 3);
  const uint8_t centre = Sample<uint8_t>(p, 5, 5);
  // (5, 5) is at distance 4 from the nearest border, more than t = 3.
  KV_PicBufTaperEdges(&p, 3);
  EXPECT_EQ(Sample<uint8_t>(p, 5, 5), centre);
  KV_PicBufTaperEdges(&p, 0);  // no width: nothing
  KV_PicBufTaperEdges(nullptr, 3);
}

TEST(CentreCrop, CropAndPasteWithExtension) {
  std::vector<uint32_t> big(100);
  for (uint32_t i = 0; i < 100; ++i) big[i] = i;
  std::vector<uint32_t> block(16, 0);
  // A 4 x 4 block centred in 10 x 10 starts at (10 - 4) / 2 = 3 across and down.
  KV_CropCentre(big.data(), 10, 10, block.data(), 4, 4);
  EXPECT_EQ(block[0], 33u);  // row 3, column 3
  // Row 6, column 6.
  EXPECT_EQ(block[15], 66u);

  std::vector<uint32_t> back(100, 7);
  // With no extension only the 4 x 4 area at (3, 3) is written; the 7s around it remain.
  KV_PasteCentre(back.data(), 10, 10, block.data(), 4, 4, 0);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 10; ++x) {
      const bool inside = x >= 3 && x < 7 && y >= 3 && y < 7;
      EXPECT_EQ(back[y * 10 + x], inside ? big[y * 10 + x] : 7u);
    }

  // Extension by 2 inside an 8 x 8 array around a 2 x 2 block at (3, 3).
  const uint32_t small[4] = {1, 2, 3, 4};
  std::vector<uint32_t> ext(64, 0);
  // The 2 x 2 block sits at (3, 3). Extension 2 repeats its edge values outwards over columns and
  // rows 1..6, so e(1, 3) repeats the left column's 1 and e(6, 4) the right column's 4.
  KV_PasteCentre(ext.data(), 8, 8, small, 2, 2, 2);
  auto e = [&](uint32_t x, uint32_t y) { return ext[y * 8 + x]; };
  EXPECT_EQ(e(1, 3), 1u);
  EXPECT_EQ(e(6, 4), 4u);
  EXPECT_EQ(e(1, 1), 1u);  // the first row, extended, copied upwards
  EXPECT_EQ(e(0, 1), 0u);  // beyond the extension
  EXPECT_EQ(e(6, 6), 4u);
  EXPECT_EQ(e(6, 7), 0u);
  // An extension past the array's borders stops there.
  std::vector<uint32_t> tight(36, 0);
  // The 2 x 2 block starts at (2, 2) of the 6 x 6 array; extension 50 is clipped at the borders,
  // so the whole array is filled with edge values.
  KV_PasteCentre(tight.data(), 6, 6, small, 2, 2, 50);
  for (uint32_t v : tight) EXPECT_NE(v, 0u);
  EXPECT_EQ(tight[0], 1u);
  EXPECT_EQ(tight[35], 4u);

  // A block larger than the source, or an empty one: nothing happens.
  std::vector<uint32_t> guard(16, 9);
  // A 4 x 4 block from a 3 x 3 source, a block of height 0, and a 10 x 10 block pasted into 4 x 4
  // all leave the guard values.
  KV_CropCentre(big.data(), 3, 3, guard.data(), 4, 4);
  KV_CropCentre(big.data(), 10, 10, guard.data(), 4, 0);
  KV_PasteCentre(guard.data(), 4, 4, big.data(), 10, 10, 0);
  for (uint32_t v : guard) EXPECT_EQ(v, 9u);
}

}  // namespace
