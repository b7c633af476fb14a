#include "lut/auto_contrast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/histo.h"
#include "lut/lut_param.h"
#include "support/test_histo.h"
#include "support/test_planes.h"

using kvtest::Histo;
using kvtest::Plane;

namespace {

using Counts = std::vector<std::vector<uint64_t>>;

void Shape(Histo* h, uint32_t bits, const Counts& counts, uint32_t elemSize = 4) {
  SKvPicBuf pic{};
  pic.uiWidth = pic.uiHeight = 10;
  pic.uiBpc = static_cast<uint8_t>(bits);
  pic.uiComp = static_cast<uint32_t>(counts.size());
  ASSERT_EQ(elemSize == 4 ? KV_HistoAlloc32(h, &pic) : KV_HistoAlloc64(h, &pic), KV_OK);
  KV_HistoClear(h);
  for (uint32_t c = 0; c < counts.size(); ++c) kvtest::WriteComp(*h, c, counts[c]);
}

std::vector<uint64_t> Bins(uint32_t bits, std::initializer_list<std::pair<uint32_t, uint64_t>> at) {
  std::vector<uint64_t> v(size_t{1} << bits);
  for (const auto& [bin, n] : at) v[bin] = n;
  return v;
}

// Plain reference of the cut positions before their repair: running counts
// per component over the range, the first to reach its target.
struct RefCut {
  int64_t low, high;
  uint32_t lowComp, highComp;
};
RefCut ReferenceCut(const Counts& c, uint32_t first, uint32_t end, double lowP, double highP) {
  uint64_t total = 0;
  for (uint64_t n : c[0]) total += n;
  const auto target = [&](double p) {
    return std::max<uint64_t>(1, static_cast<uint64_t>(p / 100.0 * double(total)));
  };
  const int64_t max = static_cast<int64_t>(c[0].size()) - 1;
  RefCut r{max + 1, -1, first, first};
  std::vector<uint64_t> run(end - first);
  for (int64_t v = 0; v <= max && r.low > max; ++v)
    for (uint32_t k = first; k < end; ++k)
      if ((run[k - first] += c[k][v]) >= target(lowP)) {
        r.low = v;
        r.lowComp = k;
        break;
      }
  std::fill(run.begin(), run.end(), 0);
  for (int64_t v = max; v >= 0 && r.high < 0; --v)
    for (uint32_t k = first; k < end; ++k)
      if ((run[k - first] += c[k][v]) >= target(highP)) {
        r.high = v;
        r.highComp = k;
        break;
      }
  return r;
}

}  // namespace

// Random multi-component histograms: the cut positions and components match
// the plain running counts.
TEST(AutoContrast, CutMatchesPlainRunningCounts) {
  std::mt19937 rng(3);
  for (uint32_t elemSize : {4u, 8u}) {
    Counts c(4, std::vector<uint64_t>(1024));
    for (uint32_t k = 0; k < 4; ++k)
      for (uint32_t v = 100 + 40 * k; v < 900 - 70 * k; ++v) c[k][v] = rng() % 9;
    Histo h;
    Shape(&h, 10, c, elemSize);
    struct Range {
      uint32_t first, end;
      double lowP, highP;
    };
    for (const Range& r : {Range{0, 4, 1, 1}, Range{1, 3, 5, 0.5}, Range{2, 2, 10, 10},
                           Range{3, 4, 0, 0}, Range{0, 1, 40, 40}}) {
      uint32_t low, high, lowComp, highComp;
      ASSERT_EQ(KV_HistoPercentileCut(&h, r.first, r.end, &low, &high, nullptr, &lowComp, &highComp,
                                      r.lowP, r.highP),
                KV_OK);
      const RefCut want = ReferenceCut(c, r.first, std::max(r.end, r.first + 1), r.lowP, r.highP);
      ASSERT_LT(want.low, want.high);
      EXPECT_EQ(low, want.low);
      EXPECT_EQ(high, want.high);
      EXPECT_EQ(lowComp, want.lowComp);
      EXPECT_EQ(highComp, want.highComp);
    }
  }
}

// Repair of crossed cuts, defaults, the median and the refusals.
TEST(AutoContrast, CutRepairAndMedian) {
  struct Case {
    std::vector<std::pair<uint32_t, uint64_t>> bins;
    double lowP, highP;
    uint32_t low, high, median;
  };
  const Case cases[] = {
      {{{100, 50}}, 1, 1, 99, 100, 100},  // one occupied bin: low becomes high - 1
      {{{0, 50}}, 1, 1, 0, 255, 128},     // ... except at the ends
      {{{255, 50}}, 1, 1, 0, 255, 128},
      {{{10, 10}, {20, 10}, {30, 10}, {40, 10}}, 1, 1, 10, 40, 21},
      {{{10, 30}, {20, 1}, {40, 9}}, 1, 1, 10, 40, 11},
      {{{10, 1}, {50, 1}}, 1, 1, 10, 50, 10},  // fewer than 2 between: the low
  };
  for (const Case& k : cases) {
    Histo h;
    Shape(&h, 8, {Bins(8, std::initializer_list<std::pair<uint32_t, uint64_t>>{})});
    std::vector<uint64_t> b(256);
    for (const auto& [bin, n] : k.bins) b[bin] = n;
    kvtest::WriteComp(h, 0, b);
    uint32_t low = 1, high = 1, median = 1;
    ASSERT_EQ(
        KV_HistoPercentileCut(&h, 0, 1, &low, &high, &median, nullptr, nullptr, k.lowP, k.highP),
        KV_OK);
    EXPECT_EQ(low, k.low) << k.bins[0].first;
    EXPECT_EQ(high, k.high) << k.bins[0].first;
    EXPECT_EQ(median, k.median) << k.bins[0].first;
  }
  Histo h;
  Shape(&h, 8, {Bins(8, {{30, 5}, {60, 5}}), Bins(8, {{90, 5}})});
  uint32_t low = 7, high = 7, median = 7;
  ASSERT_EQ(KV_HistoPercentileCutOne(1, &h, 0, 2, nullptr, &high, &median, nullptr, nullptr),
            KV_OK);
  EXPECT_EQ(high, 90u);
  EXPECT_EQ(median, 31u);  // from low 0: bins 0..89 hold 10, half is reached at 30
  // Percentages that are not numbers or beyond 100 never convert out of
  // range: NaN asks for one count, 1e300 for more than there are (no high
  // cut, so the repair takes the whole range).
  ASSERT_EQ(KV_HistoPercentileCut(&h, 0, 2, &low, &high, nullptr, nullptr, nullptr, NAN, 1), KV_OK);
  EXPECT_EQ(low, 30u);
  EXPECT_EQ(high, 90u);
  ASSERT_EQ(KV_HistoPercentileCut(&h, 0, 2, &low, &high, nullptr, nullptr, nullptr, 1, 1e300),
            KV_OK);
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 255u);
  EXPECT_EQ(KV_HistoPercentileCut(&h, 0, 2, nullptr, nullptr, &median, nullptr, nullptr, 1, 1),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoPercentileCut(&h, 2, 2, &low, &high, nullptr, nullptr, nullptr, 1, 1),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoPercentileCut(&h, 0, 3, &low, &high, nullptr, nullptr, nullptr, 1, 1),
            KV_ERR_INVALID_DATA);
  Histo unshaped;
  EXPECT_EQ(KV_HistoPercentileCut(&unshaped, 0, 0, &low, &high, nullptr, nullptr, nullptr, 1, 1),
            KV_ERR_INVALID_DATA);
}

// The global window and gamma from the cut: fractions of maxval, the
// minimum kept below the maximum, the gamma that puts the median at half
// the output held to 0.5 .. 2.
TEST(AutoContrast, GlobalWindowAndGamma) {
  struct Case {
    std::vector<std::pair<uint32_t, uint64_t>> bins;
    bool autoLow, autoHigh, autoGamma;
    double min, max, gamma;
  };
  const double q = 1.0 / 255;
  const Case cases[] = {
      // Median half-way between the cuts: gamma 1.
      {{{51, 1}, {101, 50}, {153, 1}}, true, true, true, 51 * q, 153 * q, 1.0},
      // Median at a quarter: gamma 0.5; at 0.6: ln 0.5 / ln 0.6; at three
      // quarters ln 0.5 / ln 0.75 = 2.4, held at 2.
      {{{50, 1}, {74, 50}, {150, 1}}, true, true, true, 50 * q, 150 * q, 0.5},
      {{{50, 1}, {109, 50}, {150, 1}},
       true,
       true,
       true,
       50 * q,
       150 * q,
       std::log(0.5) / std::log(0.6)},
      {{{50, 1}, {124, 50}, {150, 1}}, true, true, true, 50 * q, 150 * q, 2.0},
      // Median just above the low cut: far below 0.5, held there.
      {{{50, 40}, {51, 1}, {200, 1}}, true, true, true, 50 * q, 200 * q, 0.5},
      // Only the maximum: the minimum becomes 0, the gamma stays.
      {{{50, 1}, {200, 1}}, false, true, false, 0.0, 200 * q, 1.0},
      // Only the minimum: the present maximum stays.
      {{{50, 1}, {200, 1}}, true, false, false, 50 * q, 1.0, 1.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bins[0].first);
    Histo h;
    std::vector<uint64_t> b(256);
    for (const auto& [bin, n] : k.bins) b[bin] = n;
    Shape(&h, 8, {b});
    SKvLutParam param;
    ASSERT_EQ(KV_AutoContrast(&param, &h, nullptr, k.autoLow, k.autoHigh, k.autoGamma, 1, 1),
              KV_OK);
    EXPECT_NEAR(param.GetMinSrc(), k.min, 1.0 / 65535);
    EXPECT_NEAR(param.GetMaxSrc(), k.max, 1.0 / 65535);
    EXPECT_NEAR(param.dGammaSrc, k.gamma, 1e-12);
  }

  Histo h;
  Shape(&h, 8, {Bins(8, {{40, 1}, {100, 5}, {120, 1}}), Bins(8, {{60, 7}})});
  SKvLutParam param;
  const SKvLutParam before = param;
  EXPECT_EQ(KV_AutoContrast(&param, &h, nullptr, false, false, true, 1, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_AutoContrast(nullptr, &h, nullptr, true, true, true, 1, 1), KV_ERR_INVALID_DATA);
  EXPECT_TRUE(param == before);
  // Fixed lows: their integer mean over all components (here 30 and 45 give
  // 37), not cut; a fixed low above the maximum is held just below it and
  // a median below the minimum gives gamma 0.5, not a NaN.
  const uint32_t lows[2] = {30, 45};
  ASSERT_EQ(KV_AutoContrast(&param, &h, lows, true, true, false, 1, 1), KV_OK);
  EXPECT_NEAR(param.GetMinSrc(), 37.0 / 255, 1.0 / 65535);
  EXPECT_NEAR(param.GetMaxSrc(), 120.0 / 255, 1.0 / 65535);
  const uint32_t high[2] = {250, 250};
  ASSERT_EQ(KV_AutoContrast(&param, &h, high, true, true, true, 1, 1), KV_OK);
  EXPECT_NEAR(param.GetMinSrc(), 119.0 / 255, 1.0 / 65535);
  EXPECT_EQ(param.dGammaSrc, 0.5);
}

// Float parameters take the fractions onto their present window; without a
// high cut the window's top stays where it is.
TEST(AutoContrast, FloatWindow) {
  Histo h;
  Shape(&h, 8, {Bins(8, {{51, 1}, {102, 50}, {204, 1}})});
  SKvLutParam param;
  param.bIsFloat = true;
  param.fMinSrc = 0.0f;
  param.fMaxSrc = 0.5f;
  ASSERT_EQ(KV_AutoContrast(&param, &h, nullptr, true, false, false, 1, 1), KV_OK);
  EXPECT_FLOAT_EQ(param.fMinSrc, 0.1f);
  EXPECT_FLOAT_EQ(param.fMaxSrc, 0.5f);
  param.fMinSrc = -10.0f;
  param.fMaxSrc = 90.0f;
  ASSERT_EQ(KV_AutoContrast(&param, &h, nullptr, true, true, false, 1, 1), KV_OK);
  EXPECT_FLOAT_EQ(param.fMinSrc, 10.0f);
  EXPECT_FLOAT_EQ(param.fMaxSrc, 70.0f);
}

// Per component: one cut over the range, written into each component of it
// and no other.
TEST(AutoContrast, ComponentWindows) {
  Histo h;
  Shape(&h, 10,
        {Bins(10, {{5, 9}}), Bins(10, {{100, 1}, {400, 9}, {700, 1}}),
         Bins(10, {{200, 1}, {800, 1}})});
  SKvLutParam param;
  param.SetCompMinSrc(0, 0.25);
  param.SetCompMinSrc(1, 0.25);
  ASSERT_EQ(KV_AutoContrastComps(&param, 1, 3, &h, true, true, true, 1, 1), KV_OK);
  const double q = 1.0 / 1023;
  for (uint32_t c : {1u, 2u}) {
    EXPECT_NEAR(param.GetCompMinSrc(c), 100 * q, 1.0 / 65535);
    EXPECT_NEAR(param.GetCompMaxSrc(c), 800 * q, 1.0 / 65535);
    EXPECT_NEAR(param.GetCompGammaSrc(c), std::log(0.5) / std::log(301.0 / 700), 1e-12);
  }
  EXPECT_NEAR(param.GetCompMinSrc(0), 0.25, 1.0 / 65535);
  ASSERT_EQ(KV_AutoContrastComps(&param, 1, 3, &h, false, true, false, 1, 1), KV_OK);
  EXPECT_EQ(param.GetCompMinSrc(1), 0.0);
  EXPECT_EQ(param.GetCompMinSrc(2), 0.0);
  const uint32_t lows[3] = {0, 512, 256};
  ASSERT_EQ(KV_AutoContrastCompsEx(&param, 1, 3, &h, lows, true, true, false, 1, 1), KV_OK);
  EXPECT_NEAR(param.GetCompMinSrc(1), 512 * q, 1.0 / 65535);
  EXPECT_NEAR(param.GetCompMinSrc(2), 256 * q, 1.0 / 65535);
  EXPECT_EQ(KV_AutoContrastComps(&param, 1, 4, &h, true, true, true, 1, 1), KV_ERR_INVALID_DATA);
}

// Components firstComp.. of each pixel, masked, against a plain count.
TEST(AutoContrast, FillCompRange) {
  Plane<uint16_t> p(11, 5, 5);
  p.Randomize(16, 8);
  std::vector<std::vector<uint64_t>> blocks(5, std::vector<uint64_t>(4096));
  std::vector<void*> ptrs;
  for (auto& b : blocks) ptrs.push_back(b.data());
  ptrs[0] = ptrs[1] = nullptr;  // not counted, never touched
  ASSERT_EQ(KV_HistoFill16CompRange(ptrs.data(), 8, p.data(), 2, 5, p.rowBytes(), 12, 11, 55 + 4),
            KV_OK);
  for (uint32_t c = 2; c < 5; ++c) {
    std::vector<uint64_t> want(4096);
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 11; ++x) ++want[p.at(x, y, c) & 4095];
    EXPECT_EQ(blocks[c], want);
  }
  EXPECT_EQ(KV_HistoFill16CompRange(ptrs.data(), 2, p.data(), 2, 5, p.rowBytes(), 12, 11, 55),
            KV_OK);
  EXPECT_EQ(KV_HistoFill16CompRange(ptrs.data(), 8, p.data(), 2, 5, p.rowBytes(), 8, 11, 55),
            KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_HistoFill16CompRange(ptrs.data(), 8, p.data(), 1, 5, p.rowBytes(), 12, 11, 55),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoFill16CompRange(ptrs.data(), 8, p.data(), 2, 5, 20, 12, 11, 55),
            KV_ERR_ARGUMENT);
}
