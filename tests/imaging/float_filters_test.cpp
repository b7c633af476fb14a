/*
 * Tests the float filters by rebuilding each result with a plain reference. The references are
 * shared box means and local extremes, hand-written Gaussian sums, sorted-window medians,
 * neighbour variances, and explicit loops for padding and edge tapering. Random pictures come from
 * RandomValues and are loaded with padded rows, and most destinations use a different pad, so
 * strides are exercised alongside the arithmetic. Unsupported sizes or modes must give
 * KV_ERR_NOT_SUPPORTED and mismatched formats KV_ERR_INVALID_DATA. Several filters are rerun in
 * place to show they read the original values.
 */
#include "imaging/float_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/float_stats.h"
#include "support/filter_references.h"
#include "support/test_buffers.h"

using kvtest::FloatPicBuf;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> RandomValues(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  // rng() % 2001 / 16 - 50 gives multiples of 1/16 from -50 to 75, each exactly representable in
  // float; the gain 0 check later relies on that range.
  for (float& f : v) f = static_cast<float>(rng() % 2001) / 16.0f - 50;
  return v;
}

// A w x h picture of comps components holding values[(y w + x) comps + c],
// rows padded by pad floats.
void Load(FloatPicBuf& p, const std::vector<float>& values, uint32_t w, uint32_t h,
          uint32_t comps = 1, uint32_t pad = 3) {
  // Values are read interleaved, component fastest, and each row carries pad unused floats after
  // its (w × comps) values.
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, w, h, (w * comps + pad) * 4, comps, true), KV_OK);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < comps; ++c) p.at(x, y, c) = values[(y * w + x) * comps + c];
}

// Reads component c back in row order, skipping the row padding, for comparison with flat
// references.
std::vector<float> Values(FloatPicBuf& p, uint32_t c = 0) {
  std::vector<float> v;
  for (uint32_t y = 0; y < p.uiHeight; ++y)
    for (uint32_t x = 0; x < p.uiWidth; ++x) v.push_back(p.at(x, y, c));
  return v;
}

// De-interleaves one component: with comps 3 and c 1 it takes elements 1, 4, 7 and so on.
std::vector<float> Component(const std::vector<float>& v, uint32_t comps, uint32_t c) {
  std::vector<float> out;
  for (size_t i = c; i < v.size(); i += comps) out.push_back(v[i]);
  return out;
}

// Equal within a relative 1e-5 (the filters sum in another order than the
// references), NaN only where NaN is expected.
void ExpectNear(const std::vector<float>& got, const std::vector<float>& expected,
                const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    // A non-finite expected value needs an equal result, or any NaN where NaN is expected, since
    // the tolerance test below cannot handle NaN or infinity.
    if (std::isnan(expected[i]) || std::isinf(expected[i])) {
      EXPECT_TRUE(got[i] == expected[i] || (std::isnan(got[i]) && std::isnan(expected[i])))
          << what << " at " << i << ": " << got[i] << " vs " << expected[i];
      continue;
    }
    // The tolerance is 1e-5 × max(1, |expected|), so near zero it is 1e-5 absolute.
    EXPECT_NEAR(got[i], expected[i], 1e-5 * std::max(1.0f, std::fabs(expected[i])))
        << what << " at " << i;
  }
}

struct Shape {
  uint32_t w, h;
  int32_t size;
};
// The shapes include a single pixel, a single column and a single row, and windows wider than the
// picture, such as size 50 on 7 × 6 and size 5 on 4 × 3, so border clipping is exercised.
const Shape kShapes[] = {{13, 9, 2}, {13, 9, 3}, {13, 9, 6}, {1, 1, 2},   {1, 11, 4},
                         {11, 1, 3}, {4, 3, 5},  {7, 6, 50}, {17, 21, 8}, {9, 5, 2}};

}  // namespace

TEST(FloatFilters, MeanFiltersMatchThePlainMean) {
  for (const Shape& s : kShapes)
    for (uint32_t comps : {1u, 3u}) {
      // The seed depends on the shape, so each case gets its own data.
      const auto values = RandomValues(size_t{s.w} * s.h * comps, s.w + s.size);
      FloatPicBuf src, dst;
      Load(src, values, s.w, s.h, comps);
      // The destination is zero-filled with no pad, unlike the source's pad of 3.
      Load(dst, std::vector<float>(values.size()), s.w, s.h, comps, 0);
      const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " size " +
                               std::to_string(s.size) + " comps " + std::to_string(comps);
      // One-component pictures go through the single-channel filter and three-component ones
      // through the picture filter; both must match each component's box mean.
      ASSERT_EQ(comps == 1 ? KV_MeanFilterFloat(&dst, &src, s.size)
                           : KV_FloatPicBufMeanFilter(&dst, &src, s.size),
                KV_OK);
      for (uint32_t c = 0; c < comps; ++c)
        ExpectNear(Values(dst, c),
                   kvtest::BoxMeanReference(Component(values, comps, c), s.w, s.h, s.size), what);
      // Convolution mode 0 must reproduce the mean filter even when writing over its own source.
      ASSERT_EQ(KV_FloatPicBufConvolve(&src, &src, 0, s.size), KV_OK);  // in place
      for (uint32_t c = 0; c < comps; ++c) ExpectNear(Values(src, c), Values(dst, c), what);
    }
}

TEST(FloatFilters, MeanFilterKeepsNaNAndInfinityInTheirWindows) {
  // 9 x 9, size 3: only the pixels whose window holds the special value are
  // affected; the rest keep exact means of their finite windows.
  for (float special : {kNaN, kInf}) {
    std::vector<float> values(81, 2.0f);
    // Size 3 means a 3 × 3 window around each pixel, so the value at (2, 2) reaches exactly the
    // pixels with x and y from 1 to 3.
    values[2 * 9 + 2] = special;
    // A large value passing through the sums: single-precision sums would
    // lose the 2s beside it and keep the error after it has left.
    values[6 * 9 + 1] = 1e8f;
    FloatPicBuf src, dst;
    Load(src, values, 9, 9);
    Load(dst, values, 9, 9);
    ASSERT_EQ(KV_MeanFilterFloat(&dst, &src, 3), KV_OK);
    for (uint32_t y = 0; y < 9; ++y)
      for (uint32_t x = 0; x < 9; ++x) {
        const float v = dst.at(x, y);
        // The 1e8 at (1, 6) lies in the windows of x 0 to 2, y 5 to 7, whose means exceed 1e6;
        // every other pixel must come out exactly 2.
        if (x >= 1 && x <= 3 && y >= 1 && y <= 3)
          EXPECT_TRUE(std::isnan(special) ? std::isnan(v) : v == kInf) << x << "," << y;
        else if (x <= 2 && y >= 5 && y <= 7)
          EXPECT_GT(v, 1e6f);
        else
          EXPECT_EQ(v, 2.0f) << x << "," << y;
      }
  }
}

TEST(FloatFilters, MeanFilterRefusals) {
  FloatPicBuf a, b, c;
  Load(a, RandomValues(12, 1), 4, 3);
  Load(b, RandomValues(12, 1), 4, 3);
  Load(c, RandomValues(24, 1), 4, 3, 2);
  // Size 1 gives KV_ERR_NOT_SUPPORTED from the single-channel filter but KV_ERR_INVALID_DATA from
  // the picture filter below, so each is checked for its own code.
  EXPECT_EQ(KV_MeanFilterFloat(&a, &b, 1), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_MeanFilterFloat(&a, &c, 2), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPicBufMeanFilter(&a, &b, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPicBufMeanFilter(&a, &c, 3), KV_ERR_INVALID_DATA);
  // Mode 2 is unsupported, as are mode 0 with size 1 and mode 1 with size 0 between separate
  // pictures.
  EXPECT_EQ(KV_FloatPicBufConvolve(&a, &b, 2, 3), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_FloatPicBufConvolve(&a, &b, 0, 1), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_FloatPicBufConvolve(&a, &b, 1, 0), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_FloatPicBufConvolve(&a, &c, 1, 3), KV_ERR_INVALID_DATA);
  ASSERT_EQ(KV_FloatPicBufConvolve(&c, &c, 0, 1), KV_OK);  // a kernel of one copies
}

TEST(FloatFilters, MaskedMeanSkipsMissingValues) {
  const float M = KV_FLOAT_MISSING;
  // Size 2 uses a 3 x 3 window.
  const std::vector<float> values = {M, M, M, 1,     //
                                     M, 5, M, 3,     //
                                     M, M, M, kNaN,  //
                                     4, 8, 2, 6};
  FloatPicBuf src, dst;
  Load(src, values, 4, 4);
  Load(dst, values, 4, 4, 1, 0);
  ASSERT_EQ(KV_FloatPicBufMeanFilterMasked(&dst, &src, 2), KV_OK);
  EXPECT_EQ(dst.at(1, 1), 5.0f);  // only its own value counts
  EXPECT_EQ(dst.at(0, 0), M);     // missing stays missing
  // (2, 1) stays missing although its window holds 1, 5 and 3, so a missing centre is never
  // filled.
  EXPECT_EQ(dst.at(2, 1), M);
  EXPECT_EQ(dst.at(3, 0), 2.0f);       // 1 and 3
  EXPECT_EQ(dst.at(3, 2), 11.0f / 3);  // NaN centre: the mean of 3, 2, 6
  EXPECT_EQ(dst.at(1, 3), 14.0f / 3);  // 4, 8, 2
  FloatPicBuf twoComps;
  Load(twoComps, std::vector<float>(32), 4, 4, 2);
  // Only one-component pictures are accepted.
  EXPECT_EQ(KV_FloatPicBufMeanFilterMasked(&twoComps, &twoComps, 2), KV_ERR_INVALID_DATA);
}

TEST(FloatFilters, GaussianKernelAndConvolution) {
  float k[9];
  // The kernel is not normalised: at spread 1 the centre is 1, edge neighbours exp(-1), and
  // corners, at squared distance 2, exp(-2).
  KV_GaussianKernel(k, 3, 1.0f);
  EXPECT_FLOAT_EQ(k[4], 1.0f);
  EXPECT_FLOAT_EQ(k[1], std::exp(-1.0f));
  EXPECT_FLOAT_EQ(k[0], std::exp(-2.0f));
  KV_GaussianKernel(k, 3, 0.0f);  // no spread: only the centre
  EXPECT_EQ(k[4], 1.0f);
  EXPECT_EQ(k[0], 0.0f);

  // Mode 1 against the plain weighted sum over the kernel positions inside
  // the picture.
  for (int32_t size : {1, 3, 4, 7, 30})
    for (uint32_t comps : {1u, 2u}) {
      const uint32_t w = 11, h = 8;
      const auto values = RandomValues(size_t{w} * h * comps, size);
      FloatPicBuf src, dst;
      Load(src, values, w, h, comps);
      Load(dst, std::vector<float>(values.size()), w, h, comps, 0);
      // Mode 1 is checked against a Gaussian of spread size / 3.
      ASSERT_EQ(KV_FloatPicBufConvolve(&dst, &src, 1, size), KV_OK);
      std::vector<float> kernel(size_t(size) * size);
      KV_GaussianKernel(kernel.data(), size, size / 3.0f);
      // For even sizes the window runs half before the pixel to half - 1 after it, so size 4
      // covers x - 2 to x + 1.
      const int32_t half = size / 2;
      for (uint32_t c = 0; c < comps; ++c) {
        std::vector<float> expected;
        for (int32_t y = 0; y < int32_t(h); ++y)
          for (int32_t x = 0; x < int32_t(w); ++x) {
            double sum = 0, weight = 0;
            for (int32_t i = 0; i < size; ++i)
              for (int32_t j = 0; j < size; ++j) {
                const int32_t sx = x + j - half, sy = y + i - half;
                if (sx < 0 || sy < 0 || sx >= int32_t(w) || sy >= int32_t(h)) continue;
                sum += kernel[i * size + j] * values[(sy * w + sx) * comps + c];
                weight += kernel[i * size + j];
              }
            // Dividing by the weight of the positions inside the picture renormalises the kernel
            // at the borders, so a constant picture would stay constant.
            expected.push_back(float(sum / weight));
          }
        ExpectNear(Values(dst, c), expected, "gaussian size " + std::to_string(size));
      }
    }
}

TEST(FloatFilters, MedianAgainstAPlainSort) {
  for (int32_t size : {1, 2, 3, 4, 5, 40})
    for (uint32_t comps : {1u, 2u}) {
      const uint32_t w = 7, h = 6;
      auto values = RandomValues(size_t{w} * h * comps, size * 5);
      // Index 10 is pixel 10 with one component and pixel 5, component 0 with two, so a NaN enters
      // some windows.
      values[10] = kNaN;
      FloatPicBuf src, dst;
      Load(src, values, w, h, comps);
      Load(dst, std::vector<float>(values.size()), w, h, comps, 0);
      ASSERT_EQ(KV_FloatPicBufMedianFilter(&dst, &src, size), KV_OK);
      const int32_t half = size / 2;
      for (uint32_t c = 0; c < comps; ++c) {
        std::vector<float> expected;
        for (int32_t y = 0; y < int32_t(h); ++y)
          for (int32_t x = 0; x < int32_t(w); ++x) {
            std::vector<float> window;
            // The window is clipped to the picture, so border pixels take the median of fewer
            // values, and size 40 covers the whole picture.
            for (int32_t yy = std::max(0, y - half); yy < std::min<int32_t>(h, y - half + size);
                 ++yy)
              for (int32_t xx = std::max(0, x - half); xx < std::min<int32_t>(w, x - half + size);
                   ++xx)
                window.push_back(values[(yy * w + xx) * comps + c]);
            std::sort(window.begin(), window.end(),
                      [](float a, float b) { return KV_CompareFloat(&a, &b) < 0; });
            // Element size / 2 of the sorted window is the middle for odd counts and the upper of
            // the two middles for even ones; 4 values take index 2.
            expected.push_back(window[window.size() / 2]);
          }
        ExpectNear(Values(dst, c), expected, "median size " + std::to_string(size));
      }
      if (size == 1) ExpectNear(Values(dst), Component(values, comps, 0), "copy");
    }
  // The corner of a size 3 window takes the third smallest of its 4 values.
  FloatPicBuf src, dst;
  Load(src, {9, 1, 0, 4, 7, 0, 0, 0, 0}, 3, 3);
  Load(dst, std::vector<float>(9), 3, 3);
  ASSERT_EQ(KV_FloatPicBufMedianFilter(&dst, &src, 3), KV_OK);
  // The corner window holds 9, 1, 4 and 7, which sort to 1, 4, 7, 9, and index 2 gives 7.
  EXPECT_EQ(dst.at(0, 0), 7.0f);
  ASSERT_EQ(KV_FloatPicBufMedianFilter(&src, &src, 3), KV_OK);  // in place reads the originals
  EXPECT_EQ(src.at(0, 0), 7.0f);
  EXPECT_EQ(Values(src), Values(dst));
  EXPECT_EQ(KV_FloatPicBufMedianFilter(&dst, &src, 0), KV_ERR_NOT_SUPPORTED);
}

TEST(FloatFilters, VarianceBoostReadsTheOriginalValues) {
  const uint32_t w = 5, h = 4;
  const auto values = RandomValues(w * h, 77);
  FloatPicBuf src, dst;
  Load(src, values, w, h);
  Load(dst, std::vector<float>(values.size()), w, h);
  ASSERT_EQ(KV_FloatPicBufVarianceBoost(&dst, &src), KV_OK);
  std::vector<float> expected;
  for (int32_t y = 0; y < int32_t(h); ++y)
    for (int32_t x = 0; x < int32_t(w); ++x) {
      // The neighbourhood is the pixel plus those of its four edge neighbours that lie inside the
      // picture.
      std::vector<double> n = {values[y * w + x]};
      if (x > 0) n.push_back(values[y * w + x - 1]);
      if (x + 1 < int32_t(w)) n.push_back(values[y * w + x + 1]);
      if (y > 0) n.push_back(values[(y - 1) * w + x]);
      if (y + 1 < int32_t(h)) n.push_back(values[(y + 1) * w + x]);
      double mean = 0, sq = 0;
      for (double v : n) mean += v;
      mean /= n.size();
      for (double v : n) sq += (v - mean) * (v - mean);
      // The value is scaled by 1 + s / 5, where s is the sample standard deviation, divided by n -
      // 1, of that neighbourhood.
      expected.push_back(float(n[0] * (std::sqrt(sq / (n.size() - 1)) / 5 + 1)));
    }
  ExpectNear(Values(dst), expected, "boost");
  ASSERT_EQ(KV_FloatPicBufVarianceBoost(&src, &src), KV_OK);
  EXPECT_EQ(Values(src), Values(dst));
  FloatPicBuf lone;
  Load(lone, {3}, 1, 1);
  // A lone pixel has no neighbours, so the reference above would divide 0 by 0; the filter must
  // leave the 3 unchanged.
  ASSERT_EQ(KV_FloatPicBufVarianceBoost(&lone, &lone), KV_OK);
  EXPECT_EQ(lone.at(0, 0), 3.0f);
}

TEST(FloatFilters, LocalContrastMatchesThePlainReference) {
  for (const Shape& s : kShapes)
    for (bool smooth : {false, true}) {
      // Whole numbers keep every step exact.
      std::vector<float> values = RandomValues(size_t{s.w} * s.h, s.h + s.size);
      for (float& v : values) v = std::round(v);
      FloatPicBuf src, dst;
      Load(src, values, s.w, s.h);
      Load(dst, std::vector<float>(values.size()), s.w, s.h, 1, 0);
      ASSERT_EQ(KV_FloatPicBufLocalContrast(&dst, &src, s.size, smooth, 1.75), KV_OK);
      // With smoothing the extremes are taken over the box means rather than the raw values.
      const auto base = smooth ? kvtest::BoxMeanReference(values, s.w, s.h, s.size) : values;
      const auto lo = kvtest::LocalExtremeReference(base, s.w, s.h, s.size, true);
      const auto hi = kvtest::LocalExtremeReference(base, s.w, s.h, s.size, false);
      std::vector<float> expected(values.size());
      for (size_t i = 0; i < values.size(); ++i) {
        const float mid = (lo[i] + hi[i]) * 0.5f;
        // Each value is stretched about the midpoint of its local extremes: with lo -4, hi 6 and
        // value 4, mid is 1 and the result is 1 + 3 × 1.75 = 6.25.
        expected[i] = mid + float(double(values[i] - mid) * 1.75);
      }
      ExpectNear(Values(dst), expected, "contrast size " + std::to_string(s.size));
    }
}

TEST(FloatFilters, CheckedAndTiledLocalContrast) {
  FloatPicBuf src, dst;
  std::vector<float> values = RandomValues(100 * 100, 4);
  for (float& v : values) v = std::round(v);
  Load(src, values, 100, 100);
  Load(dst, std::vector<float>(values.size()), 100, 100);
  struct Case {
    int32_t in, used;
  };
  // The checked filter adjusts the size and writes it back: on 100 × 100, 7 becomes 6, 1 and -3
  // become 2, and 200 becomes 99.
  for (const Case& c : {Case{7, 6}, Case{1, 2}, Case{-3, 2}, Case{200, 99}}) {
    int32_t size = c.in;
    ASSERT_EQ(KV_FloatPicBufLocalContrastChecked(&dst, &src, &size, false, 1.0), KV_OK);
    EXPECT_EQ(size, c.used) << c.in;
    // Gain 1 gives mid + (v - mid) = v, so the output equals the input whatever size was used.
    EXPECT_EQ(Values(dst), values);  // gain 1 on whole numbers
  }
  FloatPicBuf tiny, tinyOut;
  Load(tiny, {1, 2}, 1, 2);
  Load(tinyOut, {0, 0}, 1, 2);
  int32_t size = 8;
  ASSERT_EQ(KV_FloatPicBufLocalContrastChecked(&tinyOut, &tiny, &size, false, 0.0), KV_OK);
  // On the 1 × 2 picture size 8 becomes 2, and gain 0 outputs the midpoint, so (0, 1), which sees
  // 1 and 2, gets 1.5.
  EXPECT_EQ(size, 2);
  EXPECT_EQ(tinyOut.at(0, 1), 1.5f);

  // Tiles: a picture of three bands across, every pixel filtered and copied
  // back; a small picture is one tile, the same as the checked filter.
  FloatPicBuf wide, wideOut;
  std::vector<float> wideValues = RandomValues(2300 * 3, 8);
  for (float& v : wideValues) v = std::round(v);
  Load(wide, wideValues, 2300, 3);
  Load(wideOut, std::vector<float>(wideValues.size()), 2300, 3);
  size = 4;
  // Gain 1 leaves every pixel unchanged, so a pixel a tile skipped or copied back wrongly would
  // differ.
  ASSERT_EQ(KV_FloatPicBufLocalContrastTiled(&wideOut, &wide, &size, true, 1.0), KV_OK);
  EXPECT_EQ(Values(wideOut), wideValues);
  ASSERT_EQ(KV_FloatPicBufLocalContrastTiled(&wide, &wide, &size, false, 0.0), KV_OK);
  // Gain 0 writes midpoints of local extremes, which cannot leave the -50 to 75 range of
  // RandomValues.
  for (float v : Values(wide)) EXPECT_TRUE(v >= -50 && v <= 75);
  FloatPicBuf tiled;
  Load(tiled, std::vector<float>(values.size()), 100, 100);
  // size is reset because each call writes its adjusted size back; on a small picture the tiled
  // result must equal the checked one exactly.
  size = 6;
  ASSERT_EQ(KV_FloatPicBufLocalContrastTiled(&tiled, &src, &size, true, 2.0), KV_OK);
  ASSERT_EQ(KV_FloatPicBufLocalContrastChecked(&dst, &src, &size, true, 2.0), KV_OK);
  EXPECT_EQ(Values(tiled), Values(dst));
}

TEST(FloatFilters, PaddedArrays) {
  FloatPicBuf src, back;
  Load(src, {1, 2, 3, 4, 5, 6}, 3, 2);
  std::vector<float> padded(7 * 6, -1);
  // The 3 × 2 picture lands at offset (2, 2) in a 7 × 6 array (7 = 3 + 2 × 2, 6 = 2 + 2 × 2), and
  // the margin corners checked below are zero despite the -1 prefill.
  ASSERT_EQ(KV_FloatPadArray(padded.data(), 7, 6, 2, 2, &src), KV_OK);
  EXPECT_EQ(padded[2 * 7 + 2], 1.0f);
  // Index 3 × 7 + 4 is row 3, column 4, which is picture pixel (2, 1), holding 6.
  EXPECT_EQ(padded[3 * 7 + 4], 6.0f);
  EXPECT_EQ(padded[0], 0.0f);
  EXPECT_EQ(padded[5 * 7 + 6], 0.0f);
  Load(back, std::vector<float>(6), 3, 2);
  ASSERT_EQ(KV_FloatUnpadArray(&back, padded.data(), 7, 2, 2), KV_OK);
  EXPECT_EQ(Values(back), Values(src));
  // Arrays too small for the picture and its margins are refused.
  EXPECT_EQ(KV_FloatPadArray(padded.data(), 6, 6, 2, 2, &src), KV_ERR_INVALID_DATA);
  // One row short of the picture plus its margins is refused, like one column short above, and so
  // is a negative height.
  EXPECT_EQ(KV_FloatPadArray(padded.data(), 7, 5, 2, 2, &src), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPadArray(padded.data(), 7, -1, 0, 0, &src), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatUnpadArray(&back, padded.data(), 6, 2, 2), KV_ERR_INVALID_DATA);
}

TEST(FloatFilters, TaperEdgesRampAllBordersAlike) {
  const uint32_t w = 8, h = 7;
  const int32_t t = 2;
  std::vector<float> values(w * h * 2);
  for (size_t i = 0; i < values.size(); ++i) values[i] = 10.0f + i;
  FloatPicBuf p;
  Load(p, values, w, h, 2);
  KV_FloatPicBufTaperEdges(&p, t);
  // The plain rule: left and right on rows t..h-t-1, then top and bottom on
  // every column; a pixel d from the border gets S / t x d.
  std::vector<double> ref(values.begin(), values.end());
  // Indexes the double copy with the picture's interleaved layout.
  auto at = [&](int64_t x, int64_t y, int c) -> double& { return ref[(y * w + x) * 2 + c]; };
  for (int c = 0; c < 2; ++c) {
    // Left and right come first, then top and bottom over every column using the already ramped
    // values, so the corners come out of both passes.
    for (int64_t y = t; y < int64_t(h) - t; ++y) {
      const double left = at(t, y, c), right = at(w - 1 - t, y, c);
      for (int64_t d = 0; d <= t; ++d) {
        // With t = 2, distance 0 gets 0, distance 1 gets half the value at distance 2, and
        // distance 2 keeps its value.
        at(d, y, c) = float(left / t * d);
        at(w - 1 - d, y, c) = float(right / t * d);
      }
    }
    for (int64_t x = 0; x < int64_t(w); ++x) {
      const double top = at(x, t, c);
      for (int64_t d = 0; d <= t; ++d) at(x, d, c) = float(top / t * d);
      const double bottom = at(x, h - 1 - t, c);
      for (int64_t d = 0; d <= t; ++d) at(x, h - 1 - d, c) = float(bottom / t * d);
    }
  }
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < 2; ++c)
        EXPECT_EQ(p.at(x, y, c), float(at(x, y, c))) << x << "," << y;
  // Every border reaches 0 at its outermost line.
  for (uint32_t y = 0; y < h; ++y) EXPECT_EQ(p.at(w - 1, y, 1), 0.0f);
  for (uint32_t x = 0; x < w; ++x) EXPECT_EQ(p.at(x, h - 1, 0), 0.0f);

  // Widths below 1, and borders without a source pixel, change nothing.
  FloatPicBuf q;
  Load(q, values, w, h, 2);
  KV_FloatPicBufTaperEdges(&q, 0);
  // Width 9 exceeds the 8-pixel width; like 0 and a null picture, it must change nothing.
  KV_FloatPicBufTaperEdges(&q, 9);
  KV_FloatPicBufTaperEdges(nullptr, 2);
  // Only row 0 of component 0 is checked, and any taper would have zeroed it.
  for (uint32_t i = 0; i < w; ++i) EXPECT_EQ(q.at(i, 0, 0), values[i * 2]);
}

// No filter has been chosen for the padded arrays: the padded filter, its
// tiled form (one tile or several) and the denoise say so and leave the
// destination as it was, rather than answering a copy as filtered.
TEST(FloatFilters, PaddedFilterAndDenoiseAreNotSupported) {
  FloatPicBuf src, dst;
  const auto values = RandomValues(9 * 5 * 2, 12);
  Load(src, values, 9, 5, 2);
  // The destination is prefilled with 3 so that an untouched destination can be told from a
  // written one.
  Load(dst, std::vector<float>(values.size(), 3.0f), 9, 5, 2, 0);
  EXPECT_EQ(KV_FloatPicBufDenoise(&dst, &src, 0), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(Values(dst, 1), std::vector<float>(45, 3.0f));
  FloatPicBuf wide, wideOut;
  const auto wideValues = RandomValues(4100 * 2, 5);
  Load(wide, wideValues, 4100, 2);
  Load(wideOut, std::vector<float>(wideValues.size(), 3.0f), 4100, 2);
  // On a 4100-wide picture both the tiled and untiled forms refuse and leave wideOut at 3.
  EXPECT_EQ(KV_FloatPicBufTiledPaddedFilter(&wideOut, &wide, 1, 2.5), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_FloatPicBufPaddedFilter(&wideOut, &wide, 1, 2.5), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(Values(wideOut), std::vector<float>(wideValues.size(), 3.0f));
  // Wrong formats give invalid data rather than unsupported: two components here, and a source
  // shaped unlike the destination in the next two calls.
  EXPECT_EQ(KV_FloatPicBufPaddedFilter(&dst, &src, 0, 1), KV_ERR_INVALID_DATA);  // two comps
  EXPECT_EQ(KV_FloatPicBufTiledPaddedFilter(&dst, &wide, 0, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPicBufDenoise(&dst, &wide, 0), KV_ERR_INVALID_DATA);
}
