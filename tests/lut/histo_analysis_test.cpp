/*
 * Tests the histogram analysis calls on records built by Shape, which sizes a histogram for a
 * picture shape with 32- or 64-bit bins and writes preset counts for each component. Limit
 * searches are compared with Reference, a plain scan up and down, on random blocks. Other tests
 * cover edge inputs, single-component limits, means and energy shares, the stretched-block flag,
 * and gap filling. Most checks run for both bin widths, so the 4-byte and 8-byte paths must agree.
 */
#include "lut/histo_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/histo.h"
#include "support/test_histo.h"

using kvtest::Histo;
using kvtest::WriteComp;

namespace {

// A record shaped for width x height pictures of `bits` and `comps`, its
// component blocks preset (missing ones stay 0).
void Shape(Histo* h, uint32_t bits, uint32_t comps, uint32_t elemSize,
           const std::vector<std::vector<uint64_t>>& counts, uint32_t width = 100,
           uint32_t height = 100) {
  // Only the size, depth and component count are set; width times height is the pixel total that
  // fraction targets are scaled by, 10000 for the default 100x100.
  SKvPicBuf pic{};
  pic.uiWidth = width;
  pic.uiHeight = height;
  pic.uiBpc = static_cast<uint8_t>(bits);
  pic.uiComp = comps;
  // elemSize chooses 32- or 64-bit bins; clearing before the writes keeps any component without
  // preset counts at 0.
  ASSERT_EQ(elemSize == 4 ? KV_HistoAlloc32(h, &pic) : KV_HistoAlloc64(h, &pic), KV_OK);
  KV_HistoClear(h);
  for (uint32_t c = 0; c < counts.size(); ++c) WriteComp(*h, c, counts[c]);
}

// A block of 2^bits zero bins with the listed bins set; Bins(8, {{7, 100}}) puts 100 in bin 7.
std::vector<uint64_t> Bins(uint32_t bits, std::initializer_list<std::pair<uint32_t, uint64_t>> at) {
  std::vector<uint64_t> v(size_t{1} << bits);
  for (const auto& [bin, n] : at) v[bin] = n;
  return v;
}

// Plain references of the three limit rules of one block: the first bin
// upward whose own or cumulative count passes, and the same downward.
struct RefLimits {
  uint32_t low, high;
};
// When no bin passes, low stays at the top bin and high at 0, which is what an all-zero block
// gives.
RefLimits Reference(const std::vector<uint64_t>& b, bool cumulative, bool strictly,
                    uint64_t lowTarget, uint64_t highTarget) {
  const uint32_t max = static_cast<uint32_t>(b.size() - 1);
  auto passes = [&](uint64_t n, uint64_t t) { return strictly ? n > t : n >= t; };
  RefLimits r{max, 0};
  for (uint32_t v = 0; v <= max; ++v) {
    uint64_t n = 0;
    // Upward, the count is either the bin's own count or the sum from bin 0 through v.
    for (uint32_t u = cumulative ? 0 : v; u <= v; ++u) n += b[u];
    if (passes(n, lowTarget)) {
      r.low = v;
      break;
    }
  }
  // Scans downward from the top bin; the v-- > 0 form stops after bin 0 without unsigned
  // wraparound.
  for (uint32_t v = max + 1; v-- > 0;) {
    uint64_t n = 0;
    // Downward, the count is either the bin's own count or the sum from v up to the top bin.
    for (uint32_t u = v; u <= (cumulative ? max : v); ++u) n += b[u];
    if (passes(n, highTarget)) {
      r.high = v;
      break;
    }
  }
  return r;
}

}  // namespace

// The three limit forms against the plain references on random blocks of
// both bin widths, including an all-zero component.
TEST(HistoAnalysis, LimitsMatchPlainScans) {
  std::mt19937 rng(5);
  for (uint32_t elemSize : {4u, 8u}) {
    std::vector<std::vector<uint64_t>> counts(3, std::vector<uint64_t>(256));
    // Component 0 gets random counts of 0 to 59 in bins 40 to 179, component 1 in bins 90 to 209,
    // and component 2 stays empty.
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t v = 40 + 50 * c; v < 180 + 30 * c; ++v) counts[c][v] = rng() % 60;
    Histo h;
    Shape(&h, 8, 3, elemSize, counts, 100, 100);
    struct Case {
      uint32_t lowCount, highCount;
      double lowFraction, highFraction;
    };
    for (const Case& k : {Case{1, 1, 0.01, 0.01}, Case{30, 45, 0.2, 0.05}, Case{59, 2, 0.5, 0.9}}) {
      uint32_t lows[3], highs[3];
      // ByCount compares each bin's own count with >=, and ByCumulativeCount compares running sums
      // with >=.
      ASSERT_EQ(KV_HistoGetLimitsByCount(&h, lows, highs, k.lowCount, k.highCount), KV_OK);
      for (uint32_t c = 0; c < 3; ++c) {
        const RefLimits r = Reference(counts[c], false, false, k.lowCount, k.highCount);
        EXPECT_EQ(lows[c], r.low);
        EXPECT_EQ(highs[c], r.high);
      }
      ASSERT_EQ(KV_HistoGetLimitsByCumulativeCount(&h, lows, highs, k.lowCount, k.highCount),
                KV_OK);
      for (uint32_t c = 0; c < 3; ++c) {
        const RefLimits r = Reference(counts[c], true, false, k.lowCount, k.highCount);
        EXPECT_EQ(lows[c], r.low);
        EXPECT_EQ(highs[c], r.high);
      }
      ASSERT_EQ(KV_HistoGetLimitsByFraction(&h, lows, highs, k.lowFraction, k.highFraction), KV_OK);
      // A fraction is taken of the 10000 pixels, rounded and never below 1, and the running sum
      // must strictly exceed it: 0.05 gives 500 and 0.01 gives 100.
      const auto target = [](double f) {
        return std::max<uint64_t>(1, static_cast<uint64_t>(10000 * f + 0.5));
      };
      for (uint32_t c = 0; c < 3; ++c) {
        const RefLimits r =
            Reference(counts[c], true, true, target(k.lowFraction), target(k.highFraction));
        EXPECT_EQ(lows[c], r.low);
        EXPECT_EQ(highs[c], r.high);
      }
    }
    // The all-zero component: low = max, high = 0.
    uint32_t lows[3], highs[3];
    ASSERT_EQ(KV_HistoGetLimitsByCount(&h, lows, highs, 1, 1), KV_OK);
    EXPECT_EQ(lows[2], 255u);
    EXPECT_EQ(highs[2], 0u);
  }
}

// Fractions or counts of 0 leave their outputs untouched; fractions that no
// area reaches (or NaN) are held, never converted out of range.
TEST(HistoAnalysis, LimitEdgeCases) {
  Histo h;
  // One 8-bit component of a 10x10 picture, with all 100 counts in bin 7.
  Shape(&h, 8, 1, 4, {Bins(8, {{7, 100}})}, 10, 10);
  uint32_t low = 77, high = 88;
  // A fraction of 0 or below leaves its output as it was.
  EXPECT_EQ(KV_HistoGetLimitsByFraction(&h, &low, &high, 0.0, -1.0), KV_OK);
  EXPECT_EQ(low, 77u);
  EXPECT_EQ(high, 88u);
  EXPECT_EQ(KV_HistoGetLimitsByCount(&h, &low, &high, 0, 0), KV_OK);
  EXPECT_EQ(low, 77u);
  // A fraction of 1e300 is never reached, so low is held at 255, the top bin; a NaN fraction
  // leaves high untouched.
  EXPECT_EQ(KV_HistoGetLimitsByFraction(&h, &low, &high, 1e300, NAN), KV_OK);
  EXPECT_EQ(low, 255u);
  EXPECT_EQ(high, 88u);
  EXPECT_EQ(KV_HistoGetLimitsByFraction(&h, nullptr, nullptr, 0.5, 0.5), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_HistoGetLimitsByCount(nullptr, &low, &high, 1, 1), KV_ERR_ARGUMENT);
  Histo unshaped;
  // A record that was never shaped is refused as invalid data, not as an argument error.
  EXPECT_EQ(KV_HistoGetLimitsByCount(&unshaped, &low, &high, 1, 1), KV_ERR_INVALID_DATA);

  // One component's limits: 100 counts in bin 7 and count 10 give 6 and 7;
  // all in bin 0 give 0 and 1.
  ASSERT_EQ(KV_HistoGetCompLimits(&low, &high, 0, 10, &h), KV_OK);
  EXPECT_EQ(low, 6u);
  EXPECT_EQ(high, 7u);
  // When no high output is asked for, the same input gives a low of 7 instead of 6.
  ASSERT_EQ(KV_HistoGetCompLimits(&low, nullptr, 0, 10, &h), KV_OK);
  EXPECT_EQ(low, 7u);
  Histo zero;
  // 64-bit bins with all 50 counts in bin 0.
  Shape(&zero, 8, 1, 8, {Bins(8, {{0, 50}})});
  ASSERT_EQ(KV_HistoGetCompLimits(&low, &high, 0, 3, &zero), KV_OK);
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 1u);
  // Component 1 lies past the only component.
  EXPECT_EQ(KV_HistoGetCompLimits(&low, &high, 1, 3, &zero), KV_ERR_ARGUMENT);
  // At least one output pointer must be given.
  EXPECT_EQ(KV_HistoGetCompLimits(nullptr, nullptr, 0, 3, &zero), KV_ERR_ARGUMENT);
}

// Mean bin and energy shares against plain sums.
TEST(HistoAnalysis, MeanAndEnergyShares) {
  struct Case {
    std::vector<std::vector<uint64_t>> counts;
    std::vector<int> means;
  };
  // Means truncate: 1 count in bin 3 and 3 counts in bin 1000 give 3003/4 = 750.75, read as 750,
  // and bins 2 and 3 give 2. A count of 0xFFFFFFFF in bin 1023 fills a 32-bit bin and still gives
  // 1023, and an empty component gives 0.
  const Case cases[] = {
      {{Bins(10, {{3, 1}, {1000, 3}})}, {750}},
      {{Bins(10, {}), Bins(10, {{1023, 0xFFFFFFFFull}}), Bins(10, {{2, 1}, {3, 1}})}, {0, 1023, 2}},
  };
  for (const Case& k : cases) {
    for (uint32_t elemSize : {4u, 8u}) {
      Histo h;
      const uint32_t comps = static_cast<uint32_t>(k.counts.size());
      Shape(&h, 10, comps, elemSize, k.counts);
      std::vector<double> shares(comps), energy(comps);
      double total = 0;
      for (uint32_t c = 0; c < comps; ++c) {
        EXPECT_EQ(KV_HistoGetMean(&h, c), k.means[c]);
        // A component's energy is the sum of count times bin squared, and each share is its part
        // of the total over all components.
        for (size_t v = 0; v < k.counts[c].size(); ++v)
          energy[c] += double(k.counts[c][v]) * double(v) * double(v);
        total += energy[c];
      }
      ASSERT_EQ(KV_HistoGetEnergyShares(&h, shares.data()), KV_OK);
      for (uint32_t c = 0; c < comps; ++c) EXPECT_DOUBLE_EQ(shares[c], energy[c] / total);
      // A component index equal to the component count is out of range.
      EXPECT_EQ(KV_HistoGetMean(&h, comps), KV_ERR_ARGUMENT);
    }
  }
  Histo dark;
  // Four components with counts only in bin 0 all have zero energy, and the shares then come out
  // equal at 1/4 each.
  Shape(&dark, 8, 4, 4, {Bins(8, {{0, 9}})});
  std::vector<double> shares(4);
  ASSERT_EQ(KV_HistoGetEnergyShares(&dark, shares.data()), KV_OK);
  EXPECT_EQ(shares, std::vector<double>(4, 0.25));
  EXPECT_EQ(KV_HistoGetEnergyShares(&dark, nullptr), KV_ERR_ARGUMENT);

  const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  // 1*4 + 2*5 + 3*6 = 32; a length of 0 gives 0.
  EXPECT_EQ(KV_DotProduct(a, b, 3), 32.0);
  EXPECT_EQ(KV_DotProduct(a, b, 0), 0.0);
  uint64_t src[5] = {1, 2, 3, 4, 5}, dst[5];
  ASSERT_EQ(KV_ReverseCopy64(dst, src, 5), KV_OK);
  EXPECT_EQ(std::vector<uint64_t>(dst, dst + 5), (std::vector<uint64_t>{5, 4, 3, 2, 1}));
  // Source and destination may be the same array.
  ASSERT_EQ(KV_ReverseCopy64(src, src, 5), KV_OK);  // in place
  EXPECT_EQ(std::vector<uint64_t>(src, src + 5), (std::vector<uint64_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(KV_ReverseCopy64(nullptr, src, 2), KV_ERR_ARGUMENT);
}

// Stretched blocks: isolated occupied bins, at least 192 of them.
TEST(HistoAnalysis, StretchedBlocks) {
  // Occupied bins sit at i*spacing with count 5+i, in a 1024-bin block of 10 bits. 191 isolated
  // bins leave the flag clear and 192 set it; adjacent occupied bins 1000 and 1001 added to 200
  // isolated ones clear it, and so does an empty block.
  struct Case {
    uint32_t occupied, spacing;
    bool neighbours;
    uint8_t flag;
  };
  for (const Case& k : {Case{191, 3, false, 0}, Case{192, 3, false, 1}, Case{200, 2, false, 1},
                        Case{200, 2, true, 0}, Case{0, 1, false, 0}}) {
    for (uint32_t elemSize : {4u, 8u}) {
      std::vector<uint64_t> b64(1024);
      for (uint32_t i = 0; i < k.occupied; ++i) b64[i * k.spacing] = 5 + i;
      if (k.neighbours) b64[1001] = b64[1000] = 1;
      // The same counts narrowed to 32 bits, so both element sizes see identical blocks.
      std::vector<uint32_t> b32(b64.begin(), b64.end());
      const void* block = elemSize == 4 ? static_cast<const void*>(b32.data()) : b64.data();
      uint8_t flag = 9;
      ASSERT_EQ(KV_HistoIsStretched(&flag, block, elemSize, 10), KV_OK);
      EXPECT_EQ(flag, k.flag) << k.occupied << " " << k.neighbours;
      const void* blocks[4] = {block, block, block, block};
      uint8_t flags[4] = {9, 9, 9, 9};
      // All four blocks are the same, so the fourth flag must match the single-block result.
      ASSERT_EQ(KV_HistoIsStretchedRGBA(flags, blocks, elemSize, 10), KV_OK);
      EXPECT_EQ(flags[3], k.flag);
    }
  }
  std::vector<uint32_t> bins(256);
  std::vector<const void*> many(193, bins.data());
  std::vector<uint8_t> flags(193);
  uint8_t flag;
  // 192 components are accepted and 193 are refused.
  EXPECT_EQ(KV_HistoIsStretchedComps(flags.data(), many.data(), 4, 193, 8), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_HistoIsStretchedComps(flags.data(), many.data(), 4, 192, 8), KV_OK);
  // An element size of 2 matches neither bin width and is refused as invalid data.
  EXPECT_EQ(KV_HistoIsStretched(&flag, bins.data(), 2, 8), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoIsStretched(&flag, nullptr, 4, 8), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_HistoIsStretchedRGB(&flag, nullptr, 4, 8), KV_ERR_ARGUMENT);
}

// Gaps are filled by rounded linear interpolation, rising and falling; the
// ends stay empty.
TEST(HistoAnalysis, FillGaps) {
  struct Case {
    std::vector<uint64_t> in, out;
  };
  // Eight bins with 3 bits. Gaps take rounded linear steps: 4 to 10 across two empty bins gives 6
  // and 8, and 4 to 1 gives 3.25, 2.5 and 1.75, stored as 3, 3 and 2, so halves round up. Zeros
  // outside the first and last occupied bins stay, a lone bin is unchanged, and the steps from
  // 0xFFFFFFFF down to 1 come out without 32-bit overflow.
  const Case cases[] = {
      {{0, 4, 0, 0, 10, 0, 0, 0}, {0, 4, 6, 8, 10, 0, 0, 0}},
      {{10, 0, 0, 4, 0, 0, 0, 1}, {10, 8, 6, 4, 3, 3, 2, 1}},
      {{0, 0, 7, 0, 0, 0, 0, 0}, {0, 0, 7, 0, 0, 0, 0, 0}},
      {{0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0, 0, 0, 1},
       {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 3435973836, 2576980377, 1717986919, 858993460, 1}},
  };
  for (const Case& k : cases) {
    // The 32-bit copy is filled as a single bare block.
    std::vector<uint32_t> b32(k.in.begin(), k.in.end());
    ASSERT_EQ(KV_HistoFillGaps(b32.data(), 4, 3), KV_OK);
    EXPECT_EQ(std::vector<uint64_t>(b32.begin(), b32.end()), k.out);
    std::vector<uint64_t> b64 = k.in;
    // KV_HistoFillGapsComp takes an array of block pointers and fills only component 1, so the
    // null at index 0 is not used.
    void* blocks[2] = {nullptr, b64.data()};
    ASSERT_EQ(KV_HistoFillGapsComp(blocks, 1, 8, 3), KV_OK);
    EXPECT_EQ(b64, k.out);
  }
  EXPECT_EQ(KV_HistoFillGaps(nullptr, 4, 3), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_HistoFillGapsComp(nullptr, 0, 4, 3), KV_ERR_ARGUMENT);
}
