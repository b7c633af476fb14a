/*
 * Checks KV_LutFillEqualize against a plain loop over cumulative histogram counts, across depths,
 * empty and spiked histograms, and 64-bit bins whose products need 128-bit arithmetic. It also
 * checks that a fill into a multi-value table writes only the chosen value of each entry, and that
 * histograms missing, unshaped or of another depth than the table are refused.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/lut.h"
#include "lut/lut_fill.h"
#include "support/display_luts.h"
#include "support/test_histo.h"

using kvtest::LutEntry;

namespace {

// Bins shaped for a picture of this depth and component count.
void Shape(kvtest::Histo& h, uint32_t bits, uint32_t comps, bool wide) {
  // A 1×1 picture is enough, since only depth and component count shape the bins.
  SKvPicBuf pic;
  KV_PicBufInit(&pic);
  pic.uiWidth = pic.uiHeight = 1;
  pic.uiBpc = static_cast<uint8_t>(bits);
  pic.uiComp = comps;
  // wide selects 64-bit bins instead of 32-bit ones.
  ASSERT_EQ(wide ? KV_HistoAlloc64(&h, &pic) : KV_HistoAlloc32(&h, &pic), KV_OK);
  KV_HistoClear(&h);
}

// The equalisation as a plain loop over the cumulative counts: value i gets
// the number of whole totals that n x (counts of bins 0..i-1) holds, and the
// last value the largest level.
std::vector<uint32_t> Reference(const std::vector<uint64_t>& bins) {
  // Worked example: for bins {0, 2, 2, 0}, total is 4 and n is 4. The loop gives levels 0, 0, 2
  // and 4, clamped to 3, so the result is {0, 0, 2, 3}. An empty histogram gives the identity.
  const uint32_t n = static_cast<uint32_t>(bins.size());
  // With counts near 2^62 and 512 bins, below × n overflows 64 bits.
  unsigned __int128 total = 0;
  for (uint64_t b : bins) total += b;
  std::vector<uint32_t> out(n);
  if (total == 0) {
    for (uint32_t v = 0; v < n; ++v) out[v] = v;
    return out;
  }
  unsigned __int128 below = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const unsigned __int128 level = below * n / total;
    out[i] = static_cast<uint32_t>(level < n ? level : n - 1);
    below += bins[i];
  }
  // The endpoints are pinned whatever the counts give.
  out[0] = 0;
  out[n - 1] = n - 1;
  return out;
}

TEST(LutFillEqualize, MatchesThePlainCumulativeLevels) {
  std::mt19937_64 rng(7);
  struct Case {
    const char* what;
    uint32_t bits;
    bool wide;
    std::vector<uint64_t> bins;
  };
  std::vector<Case> cases;
  std::vector<uint64_t> one(256, 0);
  one[0] = 1000;
  cases.push_back({"all in bin 0", 8, false, one});
  cases.push_back({"uniform", 8, false, std::vector<uint64_t>(256, 3)});
  cases.push_back({"empty", 8, false, std::vector<uint64_t>(256, 0)});
  std::vector<uint64_t> spikes(1024, 0);
  spikes[5] = 10;
  spikes[1000] = 30;
  cases.push_back({"two spikes", 10, false, spikes});
  std::vector<uint64_t> random(4096);
  for (uint64_t& b : random) b = rng() % 5000;
  cases.push_back({"random", 12, false, random});
  std::vector<uint64_t> huge(512);
  // OR-ing in 1 keeps every bin nonzero.
  for (uint64_t& b : huge) b = (rng() >> 2) | 1;  // counts near 2^62: products need 128 bits
  cases.push_back({"huge counts", 9, true, huge});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::Histo h;
    Shape(h, c.bits, 1, c.wide);
    kvtest::WriteComp(h, 0, c.bins);
    SKvLut lut;
    ASSERT_EQ(KV_LutAllocMono(&lut, c.bits, c.bits), KV_OK);
    ASSERT_EQ(KV_LutFillEqualize(&lut, 0, &h), KV_OK);
    const std::vector<uint32_t> want = Reference(c.bins);
    for (uint32_t v = 0; v < want.size(); ++v) ASSERT_EQ(LutEntry(lut, 0, v, 0), want[v]) << v;
  }
}

TEST(LutFillEqualize, ComponentBinsIntoOneValueOfEachEntry) {
  kvtest::Histo h;
  Shape(h, 8, 3, false);
  std::vector<uint64_t> bins(256, 0);
  bins[200] = 9;
  kvtest::WriteComp(h, 1, bins);
  SKvLut lut;
  ASSERT_EQ(KV_LutAlloc(&lut, 8, 1, 8, 3), KV_OK);
  ASSERT_EQ(KV_LutFillEqualize(&lut, 1, &h), KV_OK);
  const std::vector<uint32_t> want = Reference(bins);
  for (uint32_t v = 0; v < 256; ++v) {
    ASSERT_EQ(LutEntry(lut, 0, v, 1), want[v]);
    // Only value 1 of each entry is written; value 0 keeps the zero the new table held.
    ASSERT_EQ(LutEntry(lut, 0, v, 0), 0u);
  }
  // The table has values 0 to 2, so 3 is out of range.
  EXPECT_EQ(KV_LutFillEqualize(&lut, 3, &h), KV_ERR_ARGUMENT);
}

TEST(LutFillEqualize, RefusesHistogramsThatDoNotFit) {
  kvtest::Histo h;
  Shape(h, 10, 1, false);
  SKvLut lut;
  ASSERT_EQ(KV_LutAllocMono(&lut, 8, 8), KV_OK);
  // A 10-bit histogram cannot fill an 8-bit table.
  EXPECT_EQ(KV_LutFillEqualize(&lut, 0, &h), KV_ERR_ARGUMENT);  // depths differ
  EXPECT_EQ(KV_LutFillEqualize(&lut, 0, nullptr), KV_ERR_ARGUMENT);
  kvtest::Histo unshaped;
  EXPECT_EQ(KV_LutFillEqualize(&lut, 0, &unshaped), KV_ERR_ARGUMENT);
  SKvLut deeper;
  ASSERT_EQ(KV_LutAllocMono(&deeper, 10, 16), KV_OK);
  // The source depth matches here, but the 16-bit destination does not, and that is refused too.
  EXPECT_EQ(KV_LutFillEqualize(&deeper, 0, &h), KV_ERR_ARGUMENT);
}

}  // namespace
