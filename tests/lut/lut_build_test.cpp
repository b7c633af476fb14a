/*
 * Tests the table builders, which fill lookup tables from per-component constants. The constants
 * are used to clip (min or max), to add with wrap-around, or to apply offset, gain and gamma. Each
 * test builds a flat table or an EntryTable, runs a builder, then checks chosen entries against
 * values worked out by hand.
 */
#include "lut/lut_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// An entry table of `comps` values per input over one block.
template <class T>
struct EntryTable {
  // values holds 2^bits rows of comps entries, each prefilled with 0xEE so that untouched entries
  // show. rows points at each row's start, the form the multi-component builders take; bits 8 and
  // comps 2 give 512 values and 256 pointers.
  EntryTable(uint32_t bits, uint32_t comps) : values((size_t{1} << bits) * comps, T(0xEE)) {
    for (size_t v = 0; v < (size_t{1} << bits); ++v) rows.push_back(&values[v * comps]);
  }
  std::vector<T> values;
  std::vector<T*> rows;
};

}  // namespace

TEST(LutBuild, ClipToConstants) {
  std::vector<uint8_t> t(256);
  const double k = 100.7;
  KV_LutBuildMinConstOne8(t.data(), &k, 8);
  // Entries up to 100 keep their index and the rest take 100, so the fraction of 100.7 never
  // yields 101.
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(t[i], i <= 100 ? i : 100) << i;
  EntryTable<uint8_t> e(8, 2);
  const double ten[] = {10.0, 1e300};
  KV_LutBuildMaxConst8(e.rows.data(), ten, 2, 8);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(e.rows[i][0], i < 10 ? 10 : i) << i;
  EXPECT_EQ(e.rows[5][1], 0);  // a constant past any integer: defined, not undefined
  std::vector<uint16_t> t16(4096);
  const double minus = -3.5;
  KV_LutBuildMaxConstOne16(t16.data(), &minus, 12);
  EXPECT_EQ(t16[0], 0);
  KV_LutBuildMinConstOne16(t16.data(), &minus, 12);
  // The minimum with -3.5 comes out as -3, which the 16-bit entry holds as uint16_t(-3).
  EXPECT_EQ(t16[4095], uint16_t(-3));
  EntryTable<uint16_t> e16(12, 1);
  const double nan = std::nan("");
  KV_LutBuildMinConst16(e16.rows.data(), &nan, 1, 12);  // no comparison holds: the input
  EXPECT_EQ(e16.rows[4095][0], 4095);
  KV_LutBuildMaxConst16(e16.rows.data(), &nan, 1, 12);
  EXPECT_EQ(e16.rows[7][0], 7);
}

TEST(LutBuild, AddWithWrapAround) {
  EntryTable<uint8_t> e(8, 2);
  const double k[] = {-1, 1};
  KV_LutBuildAddConstWrap8(e.rows.data(), k, 2, 8);
  // The range 0..255 is a circle of 256 values.
  EXPECT_EQ(e.rows[0][0], 255);
  EXPECT_EQ(e.rows[1][0], 0);
  EXPECT_EQ(e.rows[255][1], 0);
  EXPECT_EQ(e.rows[254][1], 255);
  EntryTable<uint16_t> e16(12, 1);
  const double big[] = {100};
  KV_LutBuildAddConstWrap16(e16.rows.data(), big, 1, 12);
  // 4000 + 100 = 4100 wraps modulo 4096 to 4; 3996 lands exactly on 0 and 3995 on 4095.
  EXPECT_EQ(e16.rows[4000][0], 4100 - 4096);
  EXPECT_EQ(e16.rows[3996][0], 0);
  EXPECT_EQ(e16.rows[3995][0], 4095);
}

TEST(LutBuild, OffsetGainGamma) {
  EntryTable<uint8_t> e(8, 3);
  const double offset[] = {-10, -10, -10}, gain[] = {2, 1, 1}, gamma[] = {1, 0.5, 2};
  KV_LutBuildOffsetGainGamma8(e.rows.data(), offset, gain, nullptr, 3, 8);
  EXPECT_EQ(e.rows[10][0], 0);
  // (11 - 10) * 2 = 2, while (200 - 10) * 2 = 380 clips to 255.
  EXPECT_EQ(e.rows[11][0], 2);
  EXPECT_EQ(e.rows[200][0], 255);
  KV_LutBuildOffsetGainGamma8(e.rows.data(), offset, nullptr, gamma, 3, 8);
  EXPECT_EQ(e.rows[9][1], 0);  // square root of a negative number: 0
  // sqrt(35 - 10) = 5.
  EXPECT_EQ(e.rows[35][1], 5);
  EXPECT_EQ(e.rows[5][2], 25);  // squares of negatives are positive
  std::vector<uint16_t> t(65536);
  const double g = 1e308;
  KV_LutBuildOffsetGainGammaOne16(t.data(), nullptr, &g, nullptr, 16);
  EXPECT_EQ(t[0], 0);
  // 1 * 1e308 saturates at 65535.
  EXPECT_EQ(t[1], 65535);
  std::vector<uint8_t> t8(16, 0xEE);
  KV_LutBuildOffsetGainGammaOne8(t8.data(), nullptr, nullptr, nullptr, 4);  // nothing given
  EXPECT_EQ(t8[3], 0xEE);
  KV_LutBuildOffsetGainGammaOne8(t8.data(), offset, nullptr, nullptr, 4);
  // With the offset alone, 15 - 10 = 5.
  EXPECT_EQ(t8[15], 5);
  EntryTable<uint16_t> e16(9, 1);
  KV_LutBuildOffsetGainGamma16(e16.rows.data(), nullptr, gain, nullptr, 1, 9);
  // 300 * 2 = 600 exceeds the 9-bit range.
  EXPECT_EQ(e16.rows[300][0], 511);  // limited to 2^9 - 1
}

TEST(LutBuild, MissingPiecesWriteNothing) {
  EntryTable<uint8_t> e(4, 1);
  const double k = 3;
  KV_LutBuildMinConst8(e.rows.data(), &k, 0, 4);
  KV_LutBuildMinConst8(e.rows.data(), nullptr, 1, 4);
  KV_LutBuildMinConst8(nullptr, &k, 1, 4);
  // A 17-bit depth leaves the table as untouched as the zero-count and null calls do.
  KV_LutBuildMaxConst8(e.rows.data(), &k, 1, 17);
  KV_LutBuildAddConstWrap8(nullptr, &k, 1, 4);
  for (uint8_t v : e.values) EXPECT_EQ(v, 0xEE);
}
