// Filtered separable resampling (quadratic B-spline and triangle) of
// rectangles, windows and float pictures, against a reference that filters
// with exact double weights in the same two passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/result_codes.h"
#include "imaging/resample.h"
#include "imaging/resample_taps.h"
#include "support/test_planes.h"

using kvtest::Plane;

namespace {

using Filter = double (*)(double);

Filter FilterOf(uint32_t mode) {
  return mode == 3 ? KV_TriangleFilter : KV_QuadBSplineFilter;
}
uint32_t SupportOf(uint32_t mode) {
  return mode == 3 ? 2 : 3;
}

// One axis of the reference: position i has its centre at
// (i + shift + 0.5) x scale - 0.5 + bias; candidates are clamped to lo..hi,
// or left out there with keep.
struct RefAxis {
  double scale, shift, bias;
  int64_t lo, hi;
  bool keep;
};
using RefTaps = std::vector<std::pair<int64_t, double>>;

RefTaps TapsOf(const RefAxis& a, uint32_t i, Filter f, uint32_t support) {
  const double s = a.scale, c = (i + a.shift + 0.5) * s - 0.5 + a.bias;
  const double reach = support * std::max(s, 1.0) / 2 + 1;
  RefTaps taps;
  double sum = 0;
  for (auto j = int64_t(std::floor(c - reach)); j <= int64_t(std::ceil(c + reach)); ++j) {
    const double v = s <= 1 ? f(j - c) : f((j - c) / s) / s;
    if (v <= 0 || (a.keep && (j < a.lo || j > a.hi))) continue;
    taps.push_back({std::clamp(j, a.lo, a.hi), v});
    sum += v;
  }
  for (auto& t : taps) t.second /= sum;
  return taps;
}

// Integer passes truncate their sums; the tiny allowance keeps exact sums of
// double weights (99.9999...) on the right side.
template <class T>
double Settle(double v) {
  return std::is_floating_point_v<T> ? v : std::floor(v + 1e-6);
}

// Intermediate rows as doubles, row k = source row sourceRow(k) (negative for
// a row of fill values) filtered across.
template <class T, class RowOf>
std::vector<std::vector<double>> RefHorizontal(const Plane<T>& src, int64_t colOrigin, size_t rows,
                                               RowOf sourceRow, const RefAxis& h, uint32_t dstW,
                                               Filter f, uint32_t support,
                                               const std::vector<T>& fill) {
  const uint32_t comps = src.comps();
  std::vector<std::vector<double>> inter(rows, std::vector<double>(size_t{dstW} * comps));
  for (size_t k = 0; k < rows; ++k) {
    const int64_t r = sourceRow(k);
    for (uint32_t i = 0; i < dstW; ++i) {
      const RefTaps taps = TapsOf(h, i, f, support);
      for (uint32_t c = 0; c < comps; ++c) {
        double v = 0;
        if (r < 0 || taps.empty()) {
          v = fill.empty() ? 0 : fill[c];
        } else {
          for (const auto& [j, w] : taps) v += w * src.at(uint32_t(j - colOrigin), uint32_t(r), c);
          v = Settle<T>(v);
        }
        inter[k][size_t{i} * comps + c] = v;
      }
    }
  }
  return inter;
}

template <class T>
std::vector<double> RefVertical(const std::vector<std::vector<double>>& inter, const RefAxis& v,
                                uint32_t dstH, Filter f, uint32_t support) {
  const size_t n = inter[0].size();
  std::vector<double> out(n * dstH);
  for (uint32_t y = 0; y < dstH; ++y) {
    const RefTaps taps = TapsOf(v, y, f, support);
    for (size_t x = 0; x < n; ++x) {
      double s = 0;
      for (const auto& [j, w] : taps) s += w * inter[size_t(j)][x];
      out[y * n + x] = Settle<T>(s);
    }
  }
  return out;
}

// Smooth pictures over most of the sample range: the fixed-point weights
// (1/1024 apart) then stay within a sample of the exact filter, as they do
// on real images; on noise a large reduction's weights can be a few per cent
// off.
template <class T>
void FillSmooth(Plane<T>& p, double max) {
  for (uint32_t y = 0; y < p.rows(); ++y)
    for (uint32_t x = 0; x < p.width(); ++x)
      for (uint32_t c = 0; c < p.comps(); ++c)
        p.at(x, y, c) = static_cast<T>(
            std::floor(max * (0.5 + 0.45 * std::sin(0.11 * x + 0.07 * y + 1.3 * c))));
}

struct Rect {
  uint32_t srcW, srcH, rectX, rectY, rectW, rectH, dstW, dstH;
};

// The rectangle resize: the vertical context margin follows the horizontal
// scale; rows past the picture repeat its last row.
template <class T>
std::vector<double> RefResize(const Plane<T>& src, const Rect& k, uint32_t mode) {
  const Filter f = FilterOf(mode);
  const uint32_t support = SupportOf(mode);
  const double sx = double(k.rectW) / k.dstW, sy = double(k.rectH) / k.dstH;
  const int64_t margin = k.dstW >= k.rectW ? support : int64_t(std::ceil(support * sx));
  const int64_t above = std::min<int64_t>(margin, k.rectY);
  const int64_t end = int64_t{k.rectY} + k.rectH;
  const int64_t below = end < k.srcH ? std::min<int64_t>(margin, k.srcH - end) : 0;
  const size_t rows = size_t(above + k.rectH + below);
  const auto inter = RefHorizontal(
      src, 0, rows,
      [&](size_t r) { return std::min<int64_t>(k.rectY - above + int64_t(r), k.srcH - 1); },
      RefAxis{sx, 0, double(k.rectX), 0, k.srcW - 1, false}, k.dstW, f, support, std::vector<T>());
  return RefVertical<T>(inter, RefAxis{sy, 0, double(above), 0, int64_t(rows) - 1, false}, k.dstH,
                        f, support);
}

const Rect kRects[] = {
    {2, 1, 0, 0, 2, 1, 4, 1},          // the worked example's shape
    {40, 30, 0, 0, 40, 30, 17, 11},    // whole picture reduced
    {40, 30, 0, 0, 40, 30, 61, 47},    // whole picture enlarged
    {64, 48, 9, 10, 30, 20, 7, 5},     // inner rectangle reduced by more than 4
    {64, 48, 9, 10, 30, 20, 45, 30},   // inner rectangle enlarged by 1.5
    {64, 48, 40, 30, 40, 30, 20, 15},  // rectangle past the right and bottom edges
    {50, 40, 0, 1, 50, 30, 50, 15},    // halved in height only
    {200, 3, 0, 0, 200, 3, 47, 7},     // reduced across by 4.3, enlarged down
};

// Largest difference between the kernel and the reference over a case.
template <class T>
double MaxDifference(const Plane<T>& dst, const std::vector<double>& ref) {
  double worst = 0;
  const uint32_t n = dst.width() * dst.comps();
  for (uint32_t y = 0; y < dst.rows(); ++y)
    for (uint32_t x = 0; x < n; ++x)
      worst = std::max(worst, std::fabs(double(dst.at(0, y, x)) - ref[size_t{y} * n + x]));
  return worst;
}

// Fixed-point weights (1/1024) and truncated sums stay within one sample
// and a 1024th of the sample range of the exact filter.
template <class T>
void CheckRectFilter(uint32_t bits) {
  const double tolerance = 1 + std::floor(((1u << bits) - 1) / 1024.0);
  for (uint32_t comps : {1u, 3u, 5u})
    for (const Rect& k : kRects)
      for (uint32_t mode : {2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message()
                     << k.srcW << "x" << k.srcH << " rect " << k.rectX << "," << k.rectY << " "
                     << k.rectW << "x" << k.rectH << " -> " << k.dstW << "x" << k.dstH << " comps "
                     << comps << " mode " << mode << " bits " << bits);
        Plane<T> src(k.srcW, k.srcH, comps);
        FillSmooth(src, double((1u << bits) - 1));
        Plane<T> dst(k.dstW, k.dstH, comps);
        ASSERT_EQ(KV_Resample(dst.data(), comps, dst.rowBytes(), bits, k.dstW, k.dstH,
                              &src.at(k.rectX, k.rectY), src.rowBytes(), k.srcW, k.srcH, k.rectX,
                              k.rectY, k.rectW, k.rectH, mode),
                  KV_OK);
        EXPECT_LE(MaxDifference(dst, RefResize(src, k, mode)), tolerance);
        EXPECT_TRUE(dst.PaddingIs(T(0xA5A5A5A5u)));
      }
}

TEST(ResampleFilter, RectanglesMatchTheExactWeightReference) {
  CheckRectFilter<uint8_t>(8);
  CheckRectFilter<uint16_t>(12);
  CheckRectFilter<uint16_t>(16);
}

// Float weights (1/65536) within 5e-4 of the range 0..1000.
TEST(ResampleFilter, FloatRectanglesMatchTheExactWeightReference) {
  for (uint32_t comps : {1u, 3u, 4u})
    for (const Rect& k : kRects)
      for (uint32_t mode : {2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "rect " << k.rectX << "," << k.rectY << " " << k.rectW
                                        << "x" << k.rectH << " comps " << comps);
        Plane<float> src(k.srcW, k.srcH, comps, 0);
        FillSmooth(src, 1000.0);
        Plane<float> dst(k.dstW, k.dstH, comps);
        ASSERT_EQ(KV_FloatResample(dst.data(), comps, dst.rowBytes(), k.dstW, k.dstH,
                                   &src.at(k.rectX, k.rectY), src.rowBytes(), k.srcH, k.rectX,
                                   k.rectY, k.rectW, k.rectH, mode),
                  KV_OK);
        EXPECT_LE(MaxDifference(dst, RefResize(src, k, mode)), 0.5);
      }
}

TEST(ResampleFilter, WorkedExampleRepeatsTheEdgePixels) {
  // [0, 255] to four pixels with the triangle: centres -0.25 .. 1.25.
  const uint8_t row[2] = {0, 255};
  uint8_t out[4] = {};
  ASSERT_EQ(KV_Resample(out, 1, 4, 8, 4, 1, row, 2, 2, 1, 0, 0, 2, 1, 3), KV_OK);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 63, 191, 255}));
}

// Every tap list adds up to exactly one, and a reduction by 4 with the
// B-spline gives lists of 12 taps inside the picture.
TEST(ResampleFilter, TapWeightsAddUpToExactlyOne) {
  using kv::detail::TapAxis;
  using kv::detail::TapTable;
  for (double scale : {0.3, 1.0, 1.7, 4.0, 13.3})
    for (auto taps : {kv::detail::kIntegerTaps, kv::detail::kFloatTaps}) {
      const TapAxis axis{scale, 0, 0, 0, 999, false, 1};
      const auto positions = uint32_t(1000 / scale);
      const TapTable table(axis, positions, KV_QuadBSplineFilter, 3, taps);
      for (uint32_t i = 0; i < positions; ++i) {
        uint32_t sum = 0;
        for (uint32_t t = 0; t < table[i].uiCount; ++t) sum += table[i].pTaps[t].uiWeight;
        ASSERT_EQ(sum, taps.one) << "scale " << scale << " position " << i;
        if (scale == 4.0 && i > 2 && i + 3 < positions) {
          ASSERT_EQ(table[i].uiCount, 12u);
        }
      }
    }
}

// The vertical margin is the horizontal scale's: a rectangle kept in width
// and halved in height reads three context rows above and below, not six.
// Only those rows are allocated, so reading any other row is caught.
TEST(ResampleFilter, ContextMarginFollowsTheHorizontalScale) {
  const uint32_t w = 16, rectY = 50, rectH = 10, margin = 3;
  std::vector<uint8_t> rows(size_t{w} * (rectH + 2 * margin));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7);
  std::vector<uint8_t> out(size_t{w} * 5);
  ASSERT_EQ(
      KV_Resample(out.data(), 1, w, 8, w, 5, &rows[margin * w], w, w, 100, 0, rectY, w, rectH, 2),
      KV_OK);
  // At rectY 1 only one row lies above.
  std::vector<uint8_t> top(size_t{w} * (1 + rectH + margin));
  ASSERT_EQ(KV_Resample(out.data(), 1, w, 8, w, 5, &top[w], w, w, 100, 0, 1, w, rectH, 2), KV_OK);
}

// Reductions so large that every stored weight rounds to 0 (here 1/5000 of
// 1024) take the pixel under the centre instead of dividing by zero.
TEST(ResampleFilter, HugeReductionTakesTheCentrePixel) {
  std::vector<uint16_t> row(5000);
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint16_t(i);
  for (uint32_t mode : {2u, 3u}) {
    uint16_t out = 0;
    ASSERT_EQ(KV_Resample(&out, 1, 2, 16, 1, 1, row.data(), 10000, 5000, 1, 0, 0, 5000, 1, mode),
              KV_OK);
    EXPECT_EQ(out, 2500);
  }
  std::vector<float> wide(100000, 1.0f);
  float out = 0;
  ASSERT_EQ(KV_FloatResample(&out, 1, 4, 1, 1, wide.data(), 400000, 1, 0, 0, 100000, 1, 3), KV_OK);
  EXPECT_EQ(out, 1.0f);
}

// Missing samples (the most negative float) are left out of the masked
// filters; a pixel with no present sample is missing.
TEST(ResampleFilter, MaskedFloatsSkipMissingSamples) {
  const float miss = kKvMissingSample;
  const uint32_t w = 12, h = 9;
  std::vector<float> src(size_t{w} * h, miss);
  std::vector<float> out(6 * 4);
  for (uint32_t mode : {2u, 3u}) {
    ASSERT_EQ(
        KV_FloatResampleMasked(out.data(), 1, 24, 6, 4, src.data(), w * 4, h, 0, 0, w, h, mode),
        KV_OK);
    for (float v : out) EXPECT_EQ(v, miss);
  }
  src[4 * w + 5] = 42.0f;  // one present sample
  ASSERT_EQ(KV_FloatResampleMasked(out.data(), 1, 4, 1, 1, src.data(), w * 4, h, 0, 0, w, h, 2),
            KV_OK);
  EXPECT_FLOAT_EQ(out[0], 42.0f);
  EXPECT_EQ(KV_FloatResampleMasked(out.data(), 3, 72, 6, 4, src.data(), w * 4, h, 0, 0, 4, h, 2),
            KV_ERR_ARGUMENT);
}

// The filtered window of the whole virtual picture from a buffer of the
// whole source equals the filtered rectangle resize except near the left and
// right edges, where the window leaves out columns outside the picture
// instead of repeating the edge.
TEST(ResampleFilter, WholeWindowEqualsTheRectangleResizeInside) {
  const uint32_t srcW = 60, srcH = 40, comps = 3;
  Plane<uint8_t> src(srcW, srcH, comps);
  src.Randomize(8, 5);
  const uint8_t fill[3] = {1, 2, 3};
  for (auto [dstW, dstH] : {std::pair<uint32_t, uint32_t>{25, 17}, {90, 70}})
    for (uint32_t mode : {2u, 3u}) {
      Plane<uint8_t> a(dstW, dstH, comps), b(dstW, dstH, comps);
      ASSERT_EQ(KV_Resample(a.data(), comps, a.rowBytes(), 8, dstW, dstH, src.data(),
                            src.rowBytes(), srcW, srcH, 0, 0, srcW, srcH, mode),
                KV_OK);
      ASSERT_EQ(KV_ResampleWindow(b.data(), dstW, dstH, comps, b.rowBytes(), 8, dstW, dstH, 0, 0,
                                  src.data(), 0, 0, srcW, srcH, srcW, srcH, src.rowBytes(),
                                  int32_t(mode), fill),
                KV_OK);
      const double s = double(srcW) / dstW, reach = SupportOf(mode) * std::max(s, 1.0) / 2;
      for (uint32_t y = 0; y < dstH; ++y)
        for (uint32_t x = 0; x < dstW; ++x) {
          const double c = (x + 0.5) * s - 0.5;
          if (c - reach < 0 || c + reach > srcW - 1) continue;
          for (uint32_t k = 0; k < comps; ++k)
            ASSERT_EQ(a.at(x, y, k), b.at(x, y, k)) << x << "," << y;
        }
    }
}

// Windows from a buffer that lacks columns and rows: missing columns are
// left out of the horizontal taps (renormalised), missing rows become rows
// of fill pixels blended by the vertical pass.
TEST(ResampleFilter, WindowsLeaveOutMissingColumnsAndFillMissingRows) {
  const uint32_t srcFullW = 48, srcFullH = 36, fullW = 32, fullH = 24, comps = 2;
  struct Case {
    uint32_t winX, winY, winW, winH, srcX, srcY, bufW, bufH;
  };
  const Case cases[] = {
      {0, 0, 32, 24, 1, 0, 47, 36},   // lacks the first source column
      {4, 6, 20, 12, 4, 12, 40, 20},  // lacks the top rows of the window
      {8, 3, 16, 16, 0, 0, 20, 36},   // lacks the right part
  };
  const uint16_t fill[2] = {1000, 2000};
  for (const Case& k : cases)
    for (uint32_t mode : {2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "window " << k.winX << "," << k.winY << " buffer "
                                      << k.srcX << "," << k.srcY << " mode " << mode);
      Plane<uint16_t> buf(k.bufW, k.bufH, comps, 0);
      buf.Randomize(12, 9);
      Plane<uint16_t> dst(k.winW, k.winH, comps);
      ASSERT_EQ(KV_ResampleWindow(dst.data(), k.winW, k.winH, comps, dst.rowBytes(), 12, fullW,
                                  fullH, k.winX, k.winY, buf.data(), k.srcX, k.srcY, k.bufW, k.bufH,
                                  srcFullW, srcFullH, buf.rowBytes(), int32_t(mode), fill),
                KV_OK);
      // The source rows the window covers, with the margin of its scale.
      const Filter f = FilterOf(mode);
      const uint32_t support = SupportOf(mode);
      const double sx = double(srcFullW) / fullW, sy = double(srcFullH) / fullH;
      const auto first = int64_t(std::floor(k.winY * sy));
      const int64_t n = std::min<int64_t>(int64_t(std::ceil(k.winH * sy)), srcFullH - first);
      const int64_t m = sy > 1 ? int64_t(std::ceil(support * sy)) : support;
      const int64_t above = std::min(m, first), below = std::min(srcFullH - first - n, m);
      const int64_t top = first - above, rows = n + above + below;
      const auto inter = RefHorizontal(
          buf, k.srcX, size_t(rows),
          [&](size_t r) -> int64_t {
            const int64_t y = top + int64_t(r);
            return y >= k.srcY && y < k.srcY + k.bufH ? y - k.srcY : -1;
          },
          RefAxis{sx, double(k.winX), 0, k.srcX, int64_t{k.srcX} + k.bufW - 1, true}, k.winW, f,
          support, std::vector<uint16_t>(fill, fill + 2));
      const auto ref = RefVertical<uint16_t>(
          inter, RefAxis{sy, double(k.winY), -double(top), 0, rows - 1, false}, k.winH, f, support);
      EXPECT_LE(MaxDifference(dst, ref), 4);
      EXPECT_TRUE(dst.PaddingIs(uint16_t(0xA5A5)));
    }
}

}  // namespace
