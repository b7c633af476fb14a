/*
 * Checks multilevel Otsu thresholds against a brute-force search. ThreeBumps builds a three-mode
 * histogram, ReferenceOtsu scores every threshold tuple on a candidate grid by between-class
 * variance, and ShapeMono shapes a record from a bare header, clears it and writes counts into
 * component 0. The tests compare one to three thresholds at several depths and grid steps, then
 * check the refusals and the raw searches on tiny input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/histo.h"
#include "lut/histo_analysis.h"
#include "support/test_histo.h"

using kvtest::Histo;

namespace {

// Three bumps of different heights and widths over n bins, on a floor of
// one count so that no two candidates tie.
std::vector<uint64_t> ThreeBumps(uint32_t n) {
  std::vector<uint64_t> b(n, 1);
  const double centre[3] = {0.15, 0.45, 0.8}, width[3] = {0.04, 0.06, 0.05},
               height[3] = {900, 400, 650};
  for (uint32_t v = 0; v < n; ++v)
    for (int k = 0; k < 3; ++k) {
      // d measures the distance from the bump's centre in bump widths; each Gaussian term is
      // truncated to a whole count.
      const double d = (v / double(n) - centre[k]) / width[k];
      b[v] += static_cast<uint64_t>(height[k] * std::exp(-d * d));
    }
  return b;
}

// Plain reference: the between-class variance sum of w (m - mu)^2 of every
// candidate on the grid, class sums taken straight from the counts; the
// first maximum wins.
std::vector<uint32_t> ReferenceOtsu(const std::vector<uint64_t>& b, uint32_t count, uint32_t step,
                                    uint32_t first) {
  const uint32_t n = static_cast<uint32_t>(b.size());
  // Both sums start at 0, so the counts and moments of bins [from, to) are differences of two
  // entries.
  std::vector<double> w(n + 1), m(n + 1);  // prefix sums of counts and moments
  for (uint32_t v = 0; v < n; ++v) {
    w[v + 1] = w[v] + b[v];
    m[v + 1] = m[v] + double(v) * b[v];
  }
  const double total = w[n], mu = m[n] / total;
  auto variance = [&](const std::vector<uint32_t>& t) {
    double sum = 0;
    uint32_t from = 0;
    for (size_t j = 0; j <= t.size(); ++j) {
      // A threshold closes its class inclusively, and the last class runs to the end: with n 256
      // and threshold 100, the classes are 0..100 and 101..255.
      const uint32_t to = j < t.size() ? t[j] + 1 : n;
      const double cw = (w[to] - w[from]) / total;
      // Empty classes add nothing, which avoids dividing by a zero weight.
      if (cw > 1e-10) {
        const double cm = (m[to] - m[from]) / total / cw;
        sum += cw * (cm - mu) * (cm - mu);
      }
      from = to;
    }
    return sum;
  };
  std::vector<uint32_t> best(count, 0), t(count);
  double bestScore = -1;
  std::function<void(uint32_t, uint32_t)> walk = [&](uint32_t level, uint32_t start) {
    // A single threshold stops at n - 2 so the upper class keeps a bin; each deeper level starts
    // one step past the previous threshold, so thresholds rise by at least the step.
    for (uint32_t v = start; v < (count == 1 ? n - 1 : n); v += step) {
      t[level] = v;
      if (level + 1 < count) {
        walk(level + 1, v + step);
      } else {
        const double s = variance(t);
        // The margin keeps the earlier tuple on a near tie.
        if (s > bestScore + 1e-12) {
          bestScore = s;
          best = t;
        }
      }
    }
  };
  walk(0, first);
  return best;
}

void ShapeMono(Histo* h, uint32_t bits, uint32_t comps, uint32_t elemSize,
               const std::vector<uint64_t>& counts) {
  SKvPicBuf pic{};
  pic.uiWidth = pic.uiHeight = 1;
  pic.uiBpc = static_cast<uint8_t>(bits);
  pic.uiComp = comps;
  ASSERT_EQ(elemSize == 4 ? KV_HistoAlloc32(h, &pic) : KV_HistoAlloc64(h, &pic), KV_OK);
  KV_HistoClear(h);
  if (!counts.empty()) kvtest::WriteComp(*h, 0, counts);
}

}  // namespace

// One, two and three thresholds against the plain between-class variance,
// on fine and coarse candidate grids.
TEST(HistoOtsu, ThresholdsMatchPlainVariance) {
  struct Case {
    uint32_t bits, count, step;
  };
  // Each case pairs a depth and threshold count with the grid step the search is expected to use.
  for (const Case& k : {Case{8, 1, 1}, Case{8, 2, 1}, Case{8, 3, 1}, Case{10, 2, 2}, Case{10, 3, 3},
                        Case{12, 2, 4}, Case{12, 1, 1}, Case{16, 2, 16}}) {
    SCOPED_TRACE(testing::Message() << k.bits << " bits, " << k.count << " thresholds");
    const std::vector<uint64_t> bins = ThreeBumps(1u << k.bits);
    Histo h;
    // Only the 10-bit cases count into 32-bit bins; 8-, 12- and 16-bit depths use 64-bit bins.
    ShapeMono(&h, k.bits, 1, k.bits % 4 ? 4 : 8, bins);
    uint32_t t[3] = {7, 7, 7};
    ASSERT_EQ(KV_HistoOtsu(t, k.count, &h), KV_OK);
    // A single threshold is searched from bin 1, several from bin 0.
    const std::vector<uint32_t> want = ReferenceOtsu(bins, k.count, k.step, k.count == 1 ? 1 : 0);
    EXPECT_EQ(std::vector<uint32_t>(t, t + k.count), want);
    for (uint32_t i = 0; i < k.count; ++i) EXPECT_EQ(t[i] % k.step, 0u);
  }
}

TEST(HistoOtsu, RefusesWhatItCannotThreshold) {
  Histo rgb, empty, mono;
  ShapeMono(&rgb, 8, 3, 4, {});
  ShapeMono(&empty, 8, 1, 4, {});
  ShapeMono(&mono, 8, 1, 4, ThreeBumps(256));
  uint32_t t[4] = {7, 7, 7, 7};
  // A three-component record, four thresholds and all-zero counts are refused.
  EXPECT_EQ(KV_HistoOtsu(t, 1, &rgb), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_HistoOtsu(t, 4, &mono), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_HistoOtsu(t, 1, &empty), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoOtsu(nullptr, 1, &mono), KV_ERR_INVALID_DATA);
  // Zero thresholds succeed and leave the output untouched.
  EXPECT_EQ(KV_HistoOtsu(t, 0, &mono), KV_OK);
  EXPECT_EQ(t[0], 7u);
  Histo unshaped;
  EXPECT_EQ(KV_HistoOtsu(t, 1, &unshaped), KV_ERR_NOT_SUPPORTED);
  // The raw searches survive tiny and empty inputs.
  double p[2] = {0.5, 0.5}, s[2];
  // The raw searches return OK for zero bins and for two bins.
  EXPECT_EQ(KV_HistoOtsu1(t, p, s, 0), KV_OK);
  EXPECT_EQ(KV_HistoOtsu3(t, p, s, 2), KV_OK);
  EXPECT_EQ(KV_HistoOtsu2(t, nullptr, s, 2), KV_ERR_ARGUMENT);
}
