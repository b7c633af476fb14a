/*
 * Tests the arccos lookup table and the byte RGB-HSI conversions that read it. The HsiTest fixture
 * installs a freshly created table before each test, and one test removes it to show that
 * conversion gives identical results without it. Hue is a byte on which green sits at 85 and blue
 * at 170.
 */
#include "imaging/hsi.h"

#include "base/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

struct Hsi {
  int h, s, i;
};

// Outputs start at 1, so an unwritten channel cannot pass as 0.
Hsi ToHsi(int r, int g, int b) {
  uint8_t h = 1, s = 1, i = 1;
  KV_RGBToHSI(&h, &s, &i, r, g, b);
  return {h, s, i};
}

class HsiTest : public ::testing::Test {
 protected:
  void SetUp() override { KV_SetAcosTable(KV_CreateAcosTable()); }
};

// Index k holds acos(k / 5000 - 1); for example, index 2500 holds acos(-0.5).
TEST(AcosTable, HoldsTheArccosOfTheCosineGrid) {
  double* table = KV_CreateAcosTable();
  ASSERT_NE(table, nullptr);
  EXPECT_DOUBLE_EQ(table[0], std::numbers::pi);
  EXPECT_DOUBLE_EQ(table[5000], std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(table[10000], 0.0);
  EXPECT_DOUBLE_EQ(table[2500], std::acos(-0.5));
  KV_Free(table);
}

// Intensity is the channel mean, so red gives 255 / 3 = 85. Yellow and cyan fall at 42.5 and
// 127.5, truncated to 42 and 127. Out-of-range channels clamp, so (300, -5, 0) is red.
TEST_F(HsiTest, RgbToHsiOfKnownColours) {
  struct Case {
    int r, g, b;
    Hsi want;
  } cases[] = {
      {200, 200, 200, {0, 0, 200}},  {0, 0, 0, {0, 0, 0}},           {255, 0, 0, {0, 255, 85}},
      {0, 255, 0, {85, 255, 85}},    {0, 0, 255, {170, 255, 85}},    {300, -5, 0, {0, 255, 85}},
      {255, 255, 0, {42, 255, 170}}, {0, 255, 255, {127, 255, 170}},
  };
  for (const Case& c : cases) {
    const Hsi got = ToHsi(c.r, c.g, c.b);
    EXPECT_EQ(got.h, c.want.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(got.s, c.want.s) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(got.i, c.want.i) << c.r << "," << c.g << "," << c.b;
  }
}

TEST_F(HsiTest, HsiToRgbOfKnownTriples) {
  struct Case {
    int h, s, i, r, g, b;
  } cases[] = {
      {123, 200, 0, 0, 0, 0},   {99, 0, 77, 77, 77, 77},   {0, 255, 85, 255, 0, 0},
      {85, 255, 85, 0, 255, 0}, {170, 255, 85, 0, 0, 255}, {0, 255, 255, 255, 0, 0},
  };
  // Zero intensity gives black whatever the hue, and zero saturation gives grey at the intensity.
  // Red at intensity 255 clamps to 255.
  for (const Case& c : cases) {
    uint8_t r = 1, g = 1, b = 1;
    KV_HSIToRGB(&r, &g, &b, c.h, c.s, c.i);
    EXPECT_EQ(r, c.r) << c.h << "," << c.s << "," << c.i;
    EXPECT_EQ(g, c.g) << c.h << "," << c.s << "," << c.i;
    EXPECT_EQ(b, c.b) << c.h << "," << c.s << "," << c.i;
  }
}

// Without the start-up table the conversion computes the same angles itself
// instead of reading through a null pointer.
TEST_F(HsiTest, MissingTableGivesTheSameHues) {
  // Every channel steps 0, 51, ..., 255.
  Hsi withTable[6][6][6];
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) withTable[r][g][b] = ToHsi(r * 51, g * 51, b * 51);
  // Removes the table; the fixture installs a new one for the next test.
  KV_SetAcosTable(nullptr);
  ASSERT_EQ(KV_GetAcosTable(), nullptr);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        const Hsi got = ToHsi(r * 51, g * 51, b * 51);
        EXPECT_EQ(got.h, withTable[r][g][b].h);
        EXPECT_EQ(got.s, withTable[r][g][b].s);
        EXPECT_EQ(got.i, withTable[r][g][b].i);
      }
}

// Every colour stays inside the table (ASan sees any index past its end) and
// survives a round trip through HSI to within the byte quantisation.
TEST_F(HsiTest, SweepStaysInTableAndRoundTrips) {
  int worst = 0;
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 5) {
        const Hsi hsi = ToHsi(r, g, b);
        uint8_t r2, g2, b2;
        KV_HSIToRGB(&r2, &g2, &b2, hsi.h, hsi.s, hsi.i);
        // The tolerance of 12 is measured only on colours with saturation and intensity above 64.
        if (hsi.s > 64 && hsi.i > 64)
          worst = std::max({worst, std::abs(r2 - r), std::abs(g2 - g), std::abs(b2 - b)});
      }
  EXPECT_LE(worst, 12);
}

TEST(HsiPixel, SixteenBitScaleMatchesEightBit) {
  uint16_t pixel16[3] = {21845, 65535, 0};  // I, S, H: pure red at one third
  // Converted in place; the check expects red in the last slot.
  KV_HSIToRGBPixel16(pixel16);
  EXPECT_EQ(pixel16[0], 0);
  EXPECT_EQ(pixel16[1], 0);
  EXPECT_EQ(pixel16[2], 65535);
}

}  // namespace
