/*
 * Tests float-picture diffusion steps: integral images and box sums, picture addition, squared
 * forward-difference gradients, edge-stop weights, the six diffusion coefficient images, one
 * diffusion update, and Gaussian and bilinear kernel building. Load turns a flat row-major vector
 * into a one-component picture whose rows may carry padding floats. Values reads the picture back
 * without that padding. Each test compares the result with a reference computed directly from the
 * flat values. Sources, outputs and operands get different paddings, so a function that ignores a
 * picture's own row bytes picks up the large filler or writes to the wrong row.
 */
#include "imaging/diffusion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "support/test_buffers.h"

using kvtest::FloatPicBuf;

namespace {

// The seeded Mersenne Twister makes every run produce the same values in [-4, 4), so failures
// reproduce; each caller passes its own seed to get unrelated inputs.
std::vector<float> RandomValues(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-4, 4);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// A one-component w x h picture holding values (row after row), its rows
// padded by pad floats of filler.
void Load(FloatPicBuf& p, const std::vector<float>& values, uint32_t w, uint32_t h,
          uint32_t pad = 0, float filler = 1e6f) {
  // Row bytes count 4 bytes per float, e.g. w 3 and pad 1 give 16 bytes. The fill loop below
  // indexes pData in floats with the same stride w + pad.
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, w, h, (w + pad) * 4, 1, false), KV_OK);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w + pad; ++x)
      p.pData[y * (w + pad) + x] = x < w ? values[y * w + x] : filler;
}

// p.at skips the row padding, so the result has exactly uiWidth x uiHeight values and compares
// directly with a flat vector.
std::vector<float> Values(FloatPicBuf& p) {
  std::vector<float> v;
  for (uint32_t y = 0; y < p.uiHeight; ++y)
    for (uint32_t x = 0; x < p.uiWidth; ++x) v.push_back(p.at(x, y));
  return v;
}

TEST(IntegralImage, SumsAndBoxes) {
  std::vector<float> a = {1, 2, 3, 4};
  // The sum is taken in place. Worked example: for [1 2; 3 4] the entries are 1, 1+2 = 3, 1+3 = 4
  // and 1+2+3+4 = 10.
  KV_IntegralImage(a.data(), 2, 2);
  EXPECT_EQ(a, (std::vector<float>{1, 3, 4, 10}));

  const uint32_t w = 11, h = 9;
  const std::vector<float> in = RandomValues(w * h, 3);
  std::vector<float> s = in;
  KV_IntegralImage(s.data(), w, h);
  // A double-precision reference over an inclusive rectangle; the integral entry at (x, y) must
  // equal box(0, x, 0, y) within float rounding.
  auto box = [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1) {  // inclusive
    double sum = 0;
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x) sum += in[y * w + x];
    return sum;
  };
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) ASSERT_NEAR(s[y * w + x], box(0, x, 0, y), 1e-3);

  // Box sums of side 3 (centred) and 4 (one further right and down).
  std::vector<float> pos(w * h);
  // The box-sum checks use absolute values, so every term added is non-negative.
  for (size_t i = 0; i < pos.size(); ++i) pos[i] = std::fabs(in[i]);
  std::vector<float> ps = pos;
  KV_IntegralImage(ps.data(), w, h);
  for (uint32_t size : {3u, 4u}) {
    std::vector<float> out(w * h, -7.0f);
    KV_BoxSumFromIntegral(out.data(), ps.data(), w, h, size);
    // The reference box runs from y - r + half + 1 to y + half. For size 3 (half 1) that is
    // y-1..y+1, centred; for size 4 (half 2) it is y-1..y+2, one further down, and likewise
    // across.
    const int64_t r = size, half = size / 2;
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        // Only pixels with a margin of r on every side are written; the rest must keep the -7
        // fill. With w 11 and size 3, x runs from 3 to 7.
        const bool inside = x >= r && x < w - r && y >= r && y < h - r;
        if (!inside) {
          ASSERT_EQ(out[y * w + x], -7.0f);
          continue;
        }
        double sum = 0;
        for (int64_t yy = y - r + half + 1; yy <= y + half; ++yy)
          for (int64_t xx = x - r + half + 1; xx <= x + half; ++xx) sum += pos[yy * w + xx];
        ASSERT_NEAR(out[y * w + x], sum, 1e-3) << size << " at " << x << "," << y;
      }
  }
  // All ones: 9 inside a border of 3.
  std::vector<float> ones(10 * 8, 1.0f), out(10 * 8, -1.0f);
  KV_IntegralImage(ones.data(), 10, 8);
  KV_BoxSumFromIntegral(out.data(), ones.data(), 10, 8, 3);
  // On 10 x 8 with size 3 the written region is x 3..6 and y 3..4, so (3,3) and (6,4) hold 9 while
  // (3,2) keeps -1.
  EXPECT_EQ(out[3 * 10 + 3], 9.0f);
  EXPECT_EQ(out[4 * 10 + 6], 9.0f);
  EXPECT_EQ(out[2 * 10 + 3], -1.0f);
  // A box too large for the picture leaves dst alone; size 0 writes 0.
  std::vector<float> untouched(10 * 8, -1.0f);
  // Size 4 on 8 rows needs y >= 4 and y < 4, which no row meets, so nothing is written; the huge
  // size likewise writes nothing.
  KV_BoxSumFromIntegral(untouched.data(), ones.data(), 10, 8, 4);
  KV_BoxSumFromIntegral(untouched.data(), ones.data(), 10, 8, 0x80000000u);
  for (float v : untouched) EXPECT_EQ(v, -1.0f);
  KV_BoxSumFromIntegral(untouched.data(), ones.data(), 10, 8, 0);
  for (float v : untouched) EXPECT_EQ(v, 0.0f);
}

TEST(FloatArraysAdd, AddsPicturesOfOneSize) {
  FloatPicBuf a, b, d, other;
  // a has one padding float, b none and d two, so the sum must follow each picture's own row
  // bytes.
  Load(a, {1, 2, 3, 4, 5, 6}, 3, 2, 1);
  Load(b, {10, 20, 30, 40, 50, 60}, 3, 2);
  Load(d, std::vector<float>(6, 0), 3, 2, 2);
  ASSERT_EQ(KV_FloatArraysAdd(&d, &a, &b), KV_OK);
  EXPECT_EQ(Values(d), (std::vector<float>{11, 22, 33, 44, 55, 66}));
  Load(other, std::vector<float>(4, 0), 2, 2);
  // Pictures of a different size, or a null operand, are refused with KV_ERR_INVALID_DATA.
  EXPECT_EQ(KV_FloatArraysAdd(&d, &a, &other), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatArraysAdd(&d, nullptr, &b), KV_ERR_INVALID_DATA);
}

TEST(SquaredGradient, ForwardDifferencesAtEachPicturesRowBytes) {
  FloatPicBuf src, dst;
  Load(src, {1, 2, 4, 0, 5, 1}, 3, 2, 3);  // padded rows: read at src's own row bytes
  Load(dst, std::vector<float>(6, -1), 3, 2);
  // dst has no padding while src has three floats, so reading and writing use different strides.
  ASSERT_EQ(KV_SquaredGradient(&dst, &src), KV_OK);
  // (0,0): dx 1, dy -1 -> 2; (1,0): dx 2, dy 3 -> 13; last column and row repeat.
  EXPECT_EQ(Values(dst), (std::vector<float>{2, 13, 13, 2, 13, 13}));
  ASSERT_EQ(KV_SquaredGradient(&src, &src), KV_OK);  // in place
  EXPECT_EQ(Values(src), (std::vector<float>{2, 13, 13, 2, 13, 13}));

  FloatPicBuf line, lineOut;
  Load(line, {1, 2, 3}, 3, 1);
  Load(lineOut, {0, 0, 0}, 3, 1);
  // A single-row picture is refused, and its output keeps its zeros.
  EXPECT_EQ(KV_SquaredGradient(&lineOut, &line), KV_ERR_INVALID_DATA);
  EXPECT_EQ(Values(lineOut), (std::vector<float>{0, 0, 0}));
}

TEST(EdgeStopWeights, FlatGradientAndEdgeValues) {
  // A column of 0 then 2: squared gradient 4 in column 0 (and 1 repeated);
  // rows alike, so the vertical differences are 0.
  FloatPicBuf src, dst, work;
  Load(src, {0, 2, 0, 2}, 2, 2);
  Load(dst, std::vector<float>(4, -1), 2, 2);
  Load(work, std::vector<float>(4, -1), 2, 2);
  // work receives the squared gradient: dx 2 - 0 = 2 gives 4 in column 0, column 1 repeats it, and
  // the rows match, so dy adds 0.
  ASSERT_EQ(KV_EdgeStopWeights(&dst, &src, &work, 4.0f), KV_OK);
  EXPECT_EQ(Values(work), (std::vector<float>{4, 4, 4, 4}));
  // This is the expected weight when the squared gradient equals K (4 and 4). It is computed in
  // double and rounded to float.
  const float atK = static_cast<float>(1.0 - std::exp(double{-2.33666f}));
  for (float v : Values(dst)) EXPECT_FLOAT_EQ(v, atK);
  ASSERT_EQ(KV_EdgeStopWeights(&dst, &src, &work, 20.0f), KV_OK);  // 4 < 0.3 x 20
  for (float v : Values(dst)) EXPECT_EQ(v, 1.0f);
  ASSERT_EQ(KV_EdgeStopWeights(&dst, &src, &work, 0.0f), KV_OK);  // every edge stops
  for (float v : Values(dst)) EXPECT_EQ(v, 0.0f);

  FloatPicBuf flat;
  Load(flat, {3, 3, 3, 3}, 2, 2);
  // A constant picture has zero gradient, so every weight is 1 even when K is 0.
  ASSERT_EQ(KV_EdgeStopWeights(&dst, &flat, &work, 0.0f), KV_OK);
  for (float v : Values(dst)) EXPECT_EQ(v, 1.0f);
}

// The six coefficient images of a run of values, from the definition.
struct Coefficients {
  // Half-sums of the centre with its left and right (x) or upper and lower (y) neighbour, and the
  // two centre terms.
  std::vector<float> mxMinus, cx, mxPlus, myMinus, cy, myPlus;
};
// The picture is treated as one run of n values, so a row's first pixel has the previous row's
// last pixel as its left neighbour. A neighbour past either end is replaced by the centre.
// Example: L 2, C 1, R 4 give mxMinus 1.5, mxPlus 2.5 and cx -0.5 x 6 - 1 = -4.
Coefficients Reference(const std::vector<float>& v, int64_t w, int64_t h) {
  Coefficients c;
  const int64_t n = w * h;
  for (int64_t i = 0; i < n; ++i) {
    const float C = v[i];
    const float L = i > 0 ? v[i - 1] : C, R = i + 1 < n ? v[i + 1] : C;
    const float U = i >= w ? v[i - w] : C, D = i + w < n ? v[i + w] : C;
    c.mxMinus.push_back(0.5f * (L + C));
    c.mxPlus.push_back(0.5f * (R + C));
    c.cx.push_back(-0.5f * (L + R) - C);
    c.myMinus.push_back(0.5f * (U + C));
    c.myPlus.push_back(0.5f * (D + C));
    c.cy.push_back(-0.5f * (U + D) - C);
  }
  return c;
}

struct CoefficientPictures {
  FloatPicBuf p[6];
  // The six outputs are prefilled with -9 and padded by one float, so entries a function leaves
  // alone stay visible.
  CoefficientPictures(uint32_t w, uint32_t h) {
    for (FloatPicBuf& q : p) Load(q, std::vector<float>(w * h, -9.0f), w, h, 1);
  }
};

TEST(DiffusionCoefficients, WholePictureAsOneRun) {
  const uint32_t w = 5, h = 4;
  const std::vector<float> v = RandomValues(w * h, 8);
  FloatPicBuf src;
  Load(src, v, w, h, 2);
  CoefficientPictures c(w, h);
  ASSERT_EQ(KV_DiffusionCoefficients(&c.p[0], &c.p[1], &c.p[2], &c.p[3], &c.p[4], &c.p[5], &src),
            KV_OK);
  const Coefficients r = Reference(v, w, h);
  EXPECT_EQ(Values(c.p[0]), r.mxMinus);
  EXPECT_EQ(Values(c.p[1]), r.cx);
  EXPECT_EQ(Values(c.p[2]), r.mxPlus);
  EXPECT_EQ(Values(c.p[3]), r.myMinus);
  EXPECT_EQ(Values(c.p[4]), r.cy);
  EXPECT_EQ(Values(c.p[5]), r.myPlus);

  // An output that is the source itself still sees the source's values.
  CoefficientPictures d(w, h);
  // The source doubles as the cy output; the check covers cy and myPlus, which must still be
  // computed from the source's values.
  Load(d.p[4], v, w, h, 1);
  ASSERT_EQ(KV_DiffusionCoefficients(&d.p[0], &d.p[1], &d.p[2], &d.p[3], &d.p[4], &d.p[5], &d.p[4]),
            KV_OK);
  EXPECT_EQ(Values(d.p[4]), r.cy);
  EXPECT_EQ(Values(d.p[5]), r.myPlus);

  // A constant picture: half-sums c, centre coefficients -2c.
  FloatPicBuf flat;
  Load(flat, std::vector<float>(w * h, 1.5f), w, h);
  ASSERT_EQ(KV_DiffusionCoefficients(&c.p[0], &c.p[1], &c.p[2], &c.p[3], &c.p[4], &c.p[5], &flat),
            KV_OK);
  // With every value 1.5, each half-sum is 1.5 and each centre term is -0.5 x 3 - 1.5 = -3.
  for (int k = 0; k < 6; ++k)
    for (float x : Values(c.p[k])) EXPECT_EQ(x, k == 1 || k == 4 ? -3.0f : 1.5f);

  FloatPicBuf small;
  // A single-row source is refused.
  Load(small, {1, 2}, 2, 1);
  EXPECT_EQ(KV_DiffusionCoefficients(&c.p[0], &c.p[1], &c.p[2], &c.p[3], &c.p[4], &c.p[5], &small),
            KV_ERR_INVALID_DATA);
}

TEST(DiffusionCoefficients, InteriorWithCopiedBorderColumns) {
  const uint32_t w = 6, h = 5;
  const std::vector<float> v = RandomValues(w * h, 4);
  FloatPicBuf src;
  Load(src, v, w, h);
  CoefficientPictures c(w, h);
  ASSERT_EQ(
      KV_DiffusionCoefficientsInterior(&c.p[0], &c.p[1], &c.p[2], &c.p[3], &c.p[4], &c.p[5], &src),
      KV_OK);
  const Coefficients r = Reference(v, w, h);
  const std::vector<float>* ref[6] = {&r.mxMinus, &r.cx, &r.mxPlus, &r.myMinus, &r.cy, &r.myPlus};
  for (int k = 0; k < 6; ++k) {
    const std::vector<float> got = Values(c.p[k]);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // The interior variant copies column 1 into column 0 and column w-2 into the last column,
        // and leaves the top and bottom rows at the -9 fill.
        const uint32_t from = x == 0 ? 1 : x == w - 1 ? w - 2 : x;
        const float expect = y == 0 || y == h - 1 ? -9.0f : (*ref[k])[y * w + from];
        EXPECT_EQ(got[y * w + x], expect) << k << " at " << x << "," << y;
      }
  }
}

TEST(DiffusionStep, UpdatesAndRepeatsTheBorders) {
  const uint32_t w = 5, h = 4;
  const std::vector<float> u = RandomValues(w * h, 1), k0 = RandomValues(w * h, 2),
                           k1 = RandomValues(w * h, 3), k2 = RandomValues(w * h, 4),
                           k3 = RandomValues(w * h, 5), k4 = RandomValues(w * h, 6);
  FloatPicBuf pu, ym, xm, ce, xp, yp, dst;
  // Operands are padded by 0 to 3 floats, so each must be read at its own row bytes.
  Load(pu, u, w, h, 1);
  Load(ym, k0, w, h);
  Load(xm, k1, w, h, 2);
  Load(ce, k2, w, h);
  Load(xp, k3, w, h);
  Load(yp, k4, w, h, 3);
  Load(dst, std::vector<float>(w * h, 0), w, h);
  const float lambda = 0.25f;
  ASSERT_EQ(KV_DiffusionStep(&dst, &ym, &xm, &ce, &xp, &yp, &pu, lambda), KV_OK);
  const int64_t n = w * h;
  std::vector<float> expect(n);
  // The reference adds each coefficient times its neighbour in one-run order, then scales u by s x
  // lambda + 1. Borders are then repeated, columns first and rows after, so corners receive the
  // row copy of an already copied column.
  for (int64_t i = 0; i < n; ++i) {
    float s = k2[i] * u[i];
    if (i > 0) s += k1[i] * u[i - 1];
    if (i >= w) s += k0[i] * u[i - w];
    if (i + 1 < n) s += k3[i] * u[i + 1];
    if (i + w < n) s += k4[i] * u[i + w];
    expect[i] = u[i] * (s * lambda + 1.0f);
  }
  for (uint32_t y = 0; y < h; ++y) {
    expect[y * w] = expect[y * w + 1];
    expect[y * w + w - 1] = expect[y * w + w - 2];
  }
  for (uint32_t x = 0; x < w; ++x) {
    expect[x] = expect[w + x];
    expect[(h - 1) * w + x] = expect[(h - 2) * w + x];
  }
  EXPECT_EQ(Values(dst), expect);
  // In place over u gives the same.
  ASSERT_EQ(KV_DiffusionStep(&pu, &ym, &xm, &ce, &xp, &yp, &pu, lambda), KV_OK);
  EXPECT_EQ(Values(pu), expect);

  // lambda 0 reproduces u away from the border rows and columns.
  FloatPicBuf fresh;
  Load(fresh, u, w, h);
  // With lambda 0 the factor is 1, so interior pixels reproduce u exactly.
  ASSERT_EQ(KV_DiffusionStep(&dst, &ym, &xm, &ce, &xp, &yp, &fresh, 0.0f), KV_OK);
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) EXPECT_EQ(dst.at(x, y), u[y * w + x]);

  FloatPicBuf line;
  Load(line, {1, 2, 3}, 3, 1);
  // A single-row picture is refused even when all arguments alias it.
  EXPECT_EQ(KV_DiffusionStep(&line, &line, &line, &line, &line, &line, &line, 1.0f),
            KV_ERR_INVALID_DATA);
}

TEST(KernelBuild, GaussianKernelPicture) {
  FloatPicBuf k;
  Load(k, std::vector<float>(49, -5.0f), 7, 7, 1);
  ASSERT_EQ(KV_GaussianKernel(&k, 0.5f), KV_OK);  // R = 3: every element
  // The kernel must be non-negative and sum to 1.
  double sum = 0;
  for (float v : Values(k)) {
    EXPECT_GE(v, 0.0f);
    sum += v;
  }
  EXPECT_NEAR(sum, 1.0, 1e-6);
  EXPECT_FLOAT_EQ(k.at(4, 3) / k.at(3, 3), std::exp(-4.0f));  // exp(-d^2 / sigma^2)

  ASSERT_EQ(KV_GaussianKernel(&k, 0.0f), KV_OK);  // no spread: the centre alone
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 7; ++x) EXPECT_EQ(k.at(x, y), x == 3 && y == 3 ? 1.0f : 0.0f);
  // A NaN sigma gives the centre value 1, like sigma 0.
  ASSERT_EQ(KV_GaussianKernel(&k, std::nanf("")), KV_OK);
  EXPECT_EQ(k.at(3, 3), 1.0f);
  // A null kernel picture is refused.
  EXPECT_EQ(KV_GaussianKernel(nullptr, 1.0f), KV_ERR_INVALID_DATA);
}

TEST(KernelBuild, BilinearKernelResampling) {
  const std::vector<float> two = {1, 2, 3, 4};
  std::vector<float> out(4);
  // Resampling 2 x 2 onto 2 x 2 returns the values divided by their sum 10.
  KV_ResampleKernelBilinear(out.data(), two.data(), 2, 2, 2);
  EXPECT_EQ(out, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

  std::vector<float> three(9, 1.0f), big(5 * 7);
  three[4] = 5;
  // A 3 x 3 kernel with a raised centre, resampled to 5 x 7, still sums to 1.
  KV_ResampleKernelBilinear(big.data(), three.data(), 5, 7, 3);
  double sum = 0;
  for (float v : big) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-6);

  // Values that cancel: no division by their zero sum.
  const std::vector<float> cancel = {1, -1, -1, 1};
  KV_ResampleKernelBilinear(out.data(), cancel.data(), 2, 2, 2);
  // With a zero sum the values are passed through unscaled.
  EXPECT_EQ(out, cancel);
  std::vector<float> guard(4, 8.0f);
  // Size 0 leaves the output untouched.
  KV_ResampleKernelBilinear(guard.data(), two.data(), 2, 2, 0);
  EXPECT_EQ(guard, std::vector<float>(4, 8.0f));
}

}  // namespace
