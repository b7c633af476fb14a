/*
 * Drives KV_PicBufIntensityTransform over small synthetic pictures. It covers a linear window on
 * 8-bit three-component data, rising log, exp and gamma-window curves on 12-bit data, equalisation
 * of three levels, and the refusals. Pictures come from KV_PicBufAlloc into kvtest::PicBuf. The At
 * and Put helpers address samples directly through pData, the row pitch and the component count,
 * so expected values are computed apart from the code under test.
 */
#include "lut/pic_buf_intensity.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "support/test_buffers.h"

using kvtest::PicBuf;

namespace {

// Rows start uiWidthBytes apart, an offset computed in 64 bits. The components of one pixel sit
// side by side, and depths over 8 bits are read as 16-bit samples.
uint32_t At(const SKvPicBuf& p, uint32_t x, uint32_t y, uint32_t c) {
  const auto* row = static_cast<const uint8_t*>(p.pData) + uint64_t{y} * p.uiWidthBytes;
  return p.uiBpc > 8 ? reinterpret_cast<const uint16_t*>(row)[x * p.uiComp + c]
                     : row[x * p.uiComp + c];
}

void Put(SKvPicBuf& p, uint32_t x, uint32_t y, uint32_t c, uint32_t v) {
  auto* row = static_cast<uint8_t*>(p.pData) + uint64_t{y} * p.uiWidthBytes;
  if (p.uiBpc > 8)
    reinterpret_cast<uint16_t*>(row)[x * p.uiComp + c] = uint16_t(v);
  else
    row[x * p.uiComp + c] = uint8_t(v);
}

// A ramp: sample (x, y, c) = (x + 16 y + 40 c) scaled to the depth.
void Ramp(PicBuf* p, uint32_t bits, uint32_t comps) {
  ASSERT_EQ(KV_PicBufAlloc(p, 16, 16, 0, bits, comps, false), KV_OK);
  // Samples are the 8-bit ramp shifted up to the depth. At 12 bits the scale is 16, so the largest
  // sample is 255 × 16 = 4080, which the 12-bit test uses as its upper window bound.
  const uint32_t scale = bits > 8 ? 1u << (bits - 8) : 1;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      for (uint32_t c = 0; c < comps; ++c) Put(*p, x, y, c, ((x + 16 * y + 40 * c) % 256) * scale);
}

TEST(PicBufIntensityTransform, LinearWindowOnEveryComponent) {
  PicBuf src, dst;
  Ramp(&src, 8, 3);
  ASSERT_EQ(KV_PicBufAlloc(&dst, 16, 16, 0, 8, 3, true), KV_OK);
  ASSERT_EQ(KV_PicBufIntensityTransform(&dst, &src, KV_INTENSITY_LINEAR, 100, 200, 1.0), KV_OK);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t v = At(src, x, y, c), out = At(dst, x, y, c);
        // With the window 100..200, values at or below the lower edge give 0, values at or above
        // the upper edge give 255, and values between map linearly. For example, v = 150 gives
        // (150 − 100) × 2.55 = 127.5, allowed within 1.
        if (v <= 100) {
          ASSERT_EQ(out, 0u) << v;
        }
        if (v >= 200) {
          ASSERT_EQ(out, 255u) << v;
        }
        if (v > 100 && v < 200) {
          ASSERT_NEAR(out, (v - 100) * 2.55, 1.0) << v;
        }
      }
  // Gamma 1 is the linear window.
  PicBuf gamma;
  ASSERT_EQ(KV_PicBufAlloc(&gamma, 16, 16, 0, 8, 3, true), KV_OK);
  // Only component 1 of the gamma result is compared with the linear output.
  ASSERT_EQ(KV_PicBufIntensityTransform(&gamma, &src, KV_INTENSITY_GAMMA, 100, 200, 1.0), KV_OK);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) ASSERT_NEAR(At(gamma, x, y, 1), At(dst, x, y, 1), 1.0);
}

TEST(PicBufIntensityTransform, TwelveBitCurvesOfOneComponent) {
  PicBuf src, dst;
  Ramp(&src, 12, 1);
  ASSERT_EQ(KV_PicBufAlloc(&dst, 16, 16, 0, 12, 1, true), KV_OK);
  for (uint32_t mode : {uint32_t{KV_INTENSITY_LOG}, uint32_t{KV_INTENSITY_EXP}, uint32_t{KV_INTENSITY_GAMMA_WINDOW}}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(KV_PicBufIntensityTransform(&dst, &src, mode, 0, 4080, 2.0), KV_OK);
    // Every curve rises from 0 to full scale without falling back.
    uint32_t last = 0;
    // Pixel (v % 16, v / 16) holds ramp value v × 16 in component 0, so walking v in order walks
    // the input upward and the output must never drop.
    for (uint32_t v = 0; v < 256; ++v) {
      const uint32_t out = At(dst, v % 16, v / 16, 0);
      ASSERT_GE(out, last) << v;
      last = out;
    }
    EXPECT_EQ(At(dst, 0, 0, 0), 0u);
    // The top input 4080 must land above 3500, near 12-bit full scale, for each of the three
    // curves.
    EXPECT_GT(last, 3500u);
  }
}

// Equalisation: a picture of three levels spreads them over the range.
TEST(PicBufIntensityTransform, EqualisationSpreadsTheLevels) {
  PicBuf src, dst;
  ASSERT_EQ(KV_PicBufAlloc(&src, 12, 1, 0, 8, 1, false), KV_OK);
  const uint32_t levels[3] = {10, 11, 12};
  // Four pixels each hold 10, 11 and 12, so only three neighbouring histogram bins are occupied.
  for (uint32_t x = 0; x < 12; ++x) Put(src, x, 0, 0, levels[x / 4]);
  ASSERT_EQ(KV_PicBufAlloc(&dst, 12, 1, 0, 8, 1, true), KV_OK);
  ASSERT_EQ(KV_PicBufIntensityTransform(&dst, &src, KV_INTENSITY_EQUALIZE, 0, 0, 1.0), KV_OK);
  EXPECT_LT(At(dst, 0, 0, 0), At(dst, 4, 0, 0));
  EXPECT_LT(At(dst, 4, 0, 0), At(dst, 8, 0, 0));
  // Levels one apart on input must end up at least 100 apart between the lowest and the highest.
  EXPECT_GE(At(dst, 8, 0, 0) - At(dst, 0, 0, 0), 100u);
}

// A curve the picture has none for is refused and the destination left
// alone, instead of a black picture answered as done; so are mismatches.
TEST(PicBufIntensityTransform, Refusals) {
  PicBuf src, dst, small;
  Ramp(&src, 8, 3);
  ASSERT_EQ(KV_PicBufAlloc(&dst, 16, 16, 0, 8, 3, false), KV_OK);
  // 0x5A in every byte marks the destination, so a refused call that wrote into it is caught.
  std::fill_n(static_cast<uint8_t*>(dst.pData), dst.uiSize, 0x5A);
  // On this 8-bit picture, log, exp and the unknown mode 6 are all refused, and one marker sample
  // is checked after each.
  for (uint32_t mode : {uint32_t{KV_INTENSITY_LOG}, uint32_t{KV_INTENSITY_EXP}, 6u}) {
    EXPECT_EQ(KV_PicBufIntensityTransform(&dst, &src, mode, 0, 255, 1.0), KV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(At(dst, 3, 3, 2), 0x5Au);
  }
  // A lower bound above the upper bound is an argument error.
  EXPECT_EQ(KV_PicBufIntensityTransform(&dst, &src, KV_INTENSITY_LINEAR, 200, 100, 1.0),
            KV_ERR_ARGUMENT);
  ASSERT_EQ(KV_PicBufAlloc(&small, 15, 16, 0, 8, 3, false), KV_OK);
  // A destination one pixel narrower than the source is refused, and so is a null destination.
  EXPECT_EQ(KV_PicBufIntensityTransform(&small, &src, KV_INTENSITY_LINEAR, 0, 255, 1.0),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufIntensityTransform(nullptr, &src, KV_INTENSITY_LINEAR, 0, 255, 1.0),
            KV_ERR_INVALID_DATA);
}

}  // namespace
