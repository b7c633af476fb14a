#include "lut/lut_apply.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/result_codes.h"

namespace {

// A remainder of pixels past the last whole row is left alone, in every
// sample width; a 16-bit sample is looked up at its significant bits.
TEST(LutApply, WholeRowsOnlyAndMaskedSixteenBitSamples) {
  std::vector<uint8_t> table8(256);
  for (int i = 0; i < 256; ++i) table8[i] = static_cast<uint8_t>(255 - i);
  std::vector<uint8_t> src8(1000, 10), dst8(1000, 0xEE);
  ASSERT_EQ(KV_LutApply8(dst8.data(), 300, src8.data(), 300, table8.data(), 1, 8, 300, 1000),
            KV_OK);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(dst8[i], i < 900 ? 245 : 0xEE) << i;

  std::vector<uint16_t> table16(4096);
  for (int i = 0; i < 4096; ++i) table16[i] = static_cast<uint16_t>(i * 2);
  struct Case {
    uint16_t sample;
    uint32_t bits;
    uint16_t want;
  } cases[] = {{0x1234, 12, 0x234 * 2}, {0xFFFF, 12, 4095 * 2}, {0x0FFF, 12, 4095 * 2}};
  for (const Case& c : cases) {
    uint16_t out[2] = {0, 0xEEEE};
    ASSERT_EQ(KV_LutApply16(out, 2, &c.sample, 2, table16.data(), 1, c.bits, 1, 1), KV_OK);
    EXPECT_EQ(out[0], c.want);
    EXPECT_EQ(out[1], 0xEEEE);
  }
  // 350 pixels of 3 components in rows of 100: 900 samples.
  std::vector<uint16_t> src16(1050, 7), dst16(1050, 0xEEEE);
  ASSERT_EQ(KV_LutApply16CompOneTable(dst16.data(), 600, src16.data(), 600, table16.data(), 3, 12,
                                      100, 350),
            KV_OK);
  for (size_t i = 0; i < 1050; ++i) ASSERT_EQ(dst16[i], i < 900 ? 14 : 0xEEEE) << i;
}

}  // namespace
