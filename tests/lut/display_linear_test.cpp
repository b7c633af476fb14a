#include "lut/display_linear_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "lut/display_lut_build.h"
#include "lut/lut.h"
#include "lut/lut_param.h"
#include "lut/lut_tables.h"
#include "lut/row_bands.h"

namespace {

// One component's contrast settings (fractions of the full range) and colour.
struct Channel {
  double minSrc, maxSrc, minDst, maxDst;
  uint32_t colour;  // red bits 0-7, green 8-15, blue 16-23
};

struct LinearCase {
  const char* what;
  uint32_t bits;
  std::vector<Channel> channels;
};

// A plane whose samples run through every value of 16 bits (so through
// every value of the LUT's depth and past it, the high bits set), a
// different walk per component; rows of 250 pixels leave a tail of ten
// pixels after the thirty-two-pixel groups.
std::vector<uint16_t> Walk(uint32_t comps, uint32_t rows) {
  std::vector<uint16_t> p(size_t{250} * rows * comps);
  for (size_t i = 0; i < p.size(); ++i)
    p[i] = static_cast<uint16_t>(i / comps * 7919 + (i % comps) * 1237 + i / 65536);
  return p;
}

std::vector<uint8_t> Bytes(const std::vector<uint16_t>& p) {
  std::vector<uint8_t> b(p.size());
  for (size_t i = 0; i < p.size(); ++i) b[i] = static_cast<uint8_t>(p[i]);
  return b;
}

void Build(SKvLut& lut, const LinearCase& c) {
  SKvLutParam param;
  std::vector<uint32_t> colours;
  for (uint32_t k = 0; k < c.channels.size(); ++k) {
    const Channel& ch = c.channels[k];
    param.SetCompMinSrc(k, ch.minSrc);
    param.SetCompMaxSrc(k, ch.maxSrc);
    param.SetCompMinDst(k, ch.minDst);
    param.SetCompMaxDst(k, ch.maxDst);
    colours.push_back(ch.colour);
  }
  ASSERT_EQ(KV_LutBuildMultichannel(&lut, &param, c.bits, uint32_t(colours.size()), colours.data(),
                                    false, false, nullptr),
            KV_OK);
}

// Every component's ramp reproduces its table, with the quotients corrected
// where the fractions rounded up alone are not exact, so the conversion
// computes the entries instead of reading them.
void ExpectRampsMatch(const SKvLut& lut) {
  EXPECT_EQ(lut.m_linearRamps.size(), lut.uiSrcComp);
  for (uint32_t c = 0; c < lut.uiSrcComp && c < lut.m_linearRamps.size(); ++c) {
    SCOPED_TRACE(c);
    kv::detail::LinearRamp ramp;
    EXPECT_TRUE(lut.m_linearRamps[c].bValid);
    EXPECT_TRUE(ramp.Set(lut.m_linearRamps[c], lut.uiSrcBpc));
    uint8_t* const* entries = kv::detail::LutEntryPointers<uint8_t>(lut, c);
    const auto entry = [&](uint32_t v) { return entries[v]; };
    EXPECT_TRUE(kv::detail::RampMatches(ramp, 1u << lut.uiSrcBpc, entry));
  }
}

// The viewer's pixels and the three-byte pixels of a plane, computed, and
// again through the tables alone (the LUT without its ramps).
void ExpectComputedAsTables(SKvLut& lut, const void* src, uint32_t srcRowBytes, uint32_t rows) {
  const uint32_t comps = lut.uiSrcComp, bits = lut.uiSrcBpc, pixels = 250 * rows;
  const auto convert = [&](std::vector<uint8_t>& four, std::vector<uint8_t>& three) {
    four.assign(size_t{pixels} * 4, 0);
    three.assign(size_t{pixels} * 3, 0);
    ASSERT_EQ(KV_ConvertToBGRA8(four.data(), 250 * 4, src, comps, bits, srcRowBytes, 250, pixels,
                                &lut),
              KV_OK);
    ASSERT_EQ(KV_ConvertToRGB8(three.data(), 250 * 3, src, comps, bits, srcRowBytes, 250, pixels,
                               &lut),
              KV_OK);
  };
  std::vector<uint8_t> four, three, tableFour, tableThree;
  convert(four, three);
  const std::vector<SKvLut::LinearRamp> ramps = lut.m_linearRamps;
  lut.m_linearRamps.clear();
  convert(tableFour, tableThree);
  lut.m_linearRamps = ramps;
  EXPECT_TRUE(four == tableFour);
  EXPECT_TRUE(three == tableThree);
}

}  // namespace

// Straight ramps of every kind give, computed, exactly the bytes the tables
// give: full and narrow windows, a window without width (a threshold),
// falling ramps, raised and lowered destination levels, 0/1, fractional,
// black and white colours, samples at 0, at the top value and with bits
// above the depth, at 8, 12 and 16 bits, with every component shown and
// with hidden ones, and exposure colours.
TEST(DisplayLinear, ComputedEntriesAreTheTableEntries) {
  const uint32_t kBlue = 0xFF0000, kGreen = 0x00FF00, kRed = 0x0000FF, kWhite = 0xFFFFFF;
  const LinearCase cases[] = {
      {"12 bits, full windows, 0/1 colours",
       12,
       {{0, 1, 0, 1, kBlue}, {0, 1, 0, 1, kGreen}, {0, 1, 0, 1, kRed}, {0, 1, 0, 1, 0xFF00FF}}},
      {"12 bits, narrow and wide windows, fractional colours",
       12,
       {{0.02, 0.85, 0, 1, 0xFF8040},
        {0.4, 0.41, 0, 1, 0x40C0FF},
        {0.05, 0.73, 0.2, 0.7, 0x2060A0},
        {0.01, 0.9, 0, 1, 0x80FF80}}},
      {"12 bits, a threshold, a falling ramp, black and white",
       12,
       {{0.5, 0.5, 0, 1, kWhite}, {0.1, 0.9, 1, 0, 0x123456}, {0.3, 0.6, 0.9, 0.1, 0}}},
      {"8 bits", 8, {{0, 1, 0, 1, kRed}, {0.25, 0.5, 0.1, 1, 0xC08040}, {0, 0.01, 0, 1, kWhite}}},
      {"16 bits, windows narrow enough", 16,
       {{0.5, 0.5 + 200.0 / 65535, 0, 1, kWhite}, {0.25, 0.25 + 255.0 / 65535, 0, 1, 0x3366CC}}},
      {"3 components, 16 bits, a falling ramp", 16,
       {{0.4, 0.4 + 180.0 / 65535, 1, 0.1, 0xC08040},
        {0.5, 0.5 + 250.0 / 65535, 0, 1, kGreen},
        {0.1, 0.1 + 100.0 / 65535, 0, 1, 0x3366CC}}},
      {"2 components", 12, {{0.1, 0.2, 0, 1, kGreen}, {0, 1, 0, 0.5, kRed}}},
      {"3 components", 12, {{0, 0.5, 0, 1, kBlue}, {0.5, 1, 0, 1, 0x808080}, {0, 1, 0, 1, kRed}}},
      {"7 components", 12,
       {{0, 1, 0, 1, kBlue},
        {0.1, 0.9, 0, 1, kGreen},
        {0.2, 0.8, 0, 1, kRed},
        {0.3, 0.7, 0, 1, 0x404040},
        {0, 0.5, 0, 1, 0x102030},
        {0.5, 1, 0, 1, 0xF0E0D0},
        {0, 1, 0.5, 1, kWhite}}},
  };
  for (const LinearCase& c : cases) {
    SCOPED_TRACE(c.what);
    SKvLut lut;
    Build(lut, c);
    ExpectRampsMatch(lut);
    const uint32_t comps = uint32_t(c.channels.size());
    // Enough pixels to pay for the check of every entry of every component.
    const uint32_t rows = c.bits == 16 ? (comps << 16) / 250 + 1 : 130;
    const std::vector<uint16_t> words = Walk(comps, rows);
    const std::vector<uint8_t> bytes = Bytes(words);
    const void* src = c.bits <= 8 ? static_cast<const void*>(bytes.data()) : words.data();
    const uint32_t rowBytes = 250 * comps * (c.bits <= 8 ? 1 : 2);
    for (uint32_t threads : {1u, 0u}) {
      SCOPED_TRACE(threads);
      kv::detail::SetMixThreadLimit(threads);
      ExpectComputedAsTables(lut, src, rowBytes, rows);
      kv::detail::SetMixThreadLimit(0);
    }
    if (comps > 1) {
      lut.aCompMask.Set(1, false);
      ExpectComputedAsTables(lut, src, rowBytes, rows);
    }
    const uint32_t over = 0x0000FF, under = 0x01000000;  // under: flagged, from the entries
    KV_LutSetOverExpColor(&lut, &over);
    KV_LutSetUnderExpColor(&lut, &under);
    ExpectComputedAsTables(lut, src, rowBytes, rows);
  }
}

// A window of 1759 levels stretched over 4095: the multiply by the fraction
// rounded up alone misses some quotients floor(x 4095 / 1759) by one, so
// the quotient takes the correction step, and then every level is exact.
TEST(DisplayLinear, TheCorrectionStepMakesEveryQuotientExact) {
  kv::detail::MulQuotient quotient;
  ASSERT_TRUE(quotient.Set(4095, 1759, 1759));
  EXPECT_TRUE(quotient.corrected);
  uint32_t missed = 0;
  for (uint16_t x = 0; x <= 1759; ++x) {
    const uint16_t exact = uint16_t(uint32_t{x} * 4095 / 1759);
    uint16_t q;
    quotient.corrected = false;
    quotient.Of(x, q);
    missed += q != exact ? 1 : 0;
    quotient.corrected = true;
    quotient.Of(x, q);
    ASSERT_EQ(q, exact) << x;
  }
  EXPECT_GT(missed, 0u);
}

// The ramps are only a hint: a table changed after the build (or ramps
// that do not fit it) is read, never overridden by the arithmetic.
TEST(DisplayLinear, TablesThatDifferFromTheirRampsAreRead) {
  SKvLut lut;
  Build(lut, {"", 12, {{0, 1, 0, 1, 0xFFFFFF}, {0.1, 0.9, 0, 1, 0x00FF00}}});
  kv::detail::LutEntryPointers<uint8_t>(lut, 1)[4095][1] = 17;
  const std::vector<uint16_t> plane(250 * 130 * 2, 4095);
  std::vector<uint8_t> four(250 * 130 * 4);
  ASSERT_EQ(KV_ConvertToBGRA8(four.data(), 250 * 4, plane.data(), 2, 12, 250 * 4, 250, 250 * 130,
                              &lut),
            KV_OK);
  // Component 0 is white at 4095, so only the changed green of component 1
  // could differ; white absorbs it: every pixel stays white.
  EXPECT_EQ(four[0], 255);
  lut.m_linearRamps[0].srcHigh = 100;  // no longer the table's ramp
  kv::detail::LutEntryPointers<uint8_t>(lut, 0)[4095][0] = 0;
  kv::detail::LutEntryPointers<uint8_t>(lut, 0)[4095][1] = 0;
  kv::detail::LutEntryPointers<uint8_t>(lut, 0)[4095][2] = 0;
  ASSERT_EQ(KV_ConvertToBGRA8(four.data(), 250 * 4, plane.data(), 2, 12, 250 * 4, 250, 250 * 130,
                              &lut),
            KV_OK);
  const uint8_t want[4] = {0, 17, 0, 255};
  for (size_t i = 0; i < four.size(); i += 4) ASSERT_EQ(std::memcmp(&four[i], want, 4), 0) << i;
}

// A colour byte's entries floor(col y / (2^bits - 1)) need no correction
// step: the quotient by 2^bits - 1 is exact for every byte, level and depth
// (the shifted form where it serves, else the split at 2^bits).
TEST(DisplayLinear, ColourEntriesAreExactForEveryByteAndDepth) {
  for (uint32_t bits : {8u, 9u, 12u, 16u}) {
    SCOPED_TRACE(bits);
    const uint32_t top = (1u << bits) - 1;
    for (uint32_t col = 0; col <= 255; ++col) {
      kv::detail::ColourScale scale;
      scale.Set(col, bits);
      const kv::detail::ColourFactors<uint16_t> f = scale.Factors<uint16_t>();
      // Every level of the smaller depths, a stride through 16 bits.
      const uint32_t step = bits == 16 ? 7 : 1;
      for (uint32_t y = 0; y <= top; y += step) {
        uint16_t q;
        scale.Of(f, uint16_t(y), uint16_t(y << (16 - bits)), q);
        ASSERT_EQ(q, col * y / top) << col << " " << y;
      }
    }
  }
}
