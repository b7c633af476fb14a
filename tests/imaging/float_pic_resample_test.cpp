/*
 * Checks that whole-picture and rectangle resampling of float pictures agree with the raw
 * KV_FloatResample kernel, and that row padding is never read as columns. It also checks that the
 * masked variant leaves out missing samples and that resizing replaces the block. Random fills
 * padding with 1e9, far outside the 0..999 of real values, so leaked padding is obvious.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/float_pic_buf.h"
#include "imaging/resample.h"
#include "support/test_buffers.h"

using kvtest::FloatPicBuf;

namespace {

// A w x h picture of comps components with random values, rows padded by
// pad floats of a far-off filler.
void Random(FloatPicBuf& p, uint32_t w, uint32_t h, uint32_t comps, uint32_t pad, uint32_t seed) {
  // No zeroing is requested because every float, padding included, is written below.
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, w, h, (w * comps + pad) * 4, comps, false), KV_OK);
  std::mt19937 rng(seed);
  // rng() is called only for real values, so the same seed gives the same pixels whatever the
  // padding.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t i = 0; i < w * comps + pad; ++i)
      p.pData[y * (p.uiWidthBytes / 4) + i] = i < w * comps ? float(rng() % 1000) : 1e9f;
}

// Gathers values in row, column, component order, skipping padding, so pictures with different
// layouts compare as vectors.
std::vector<float> Values(FloatPicBuf& p) {
  std::vector<float> v;
  for (uint32_t y = 0; y < p.uiHeight; ++y)
    for (uint32_t x = 0; x < p.uiWidth; ++x)
      for (uint32_t c = 0; c < p.uiComp; ++c) v.push_back(p.at(x, y, c));
  return v;
}

// Whole-picture resampling equals the float kernel on packed rows; a source
// with padded rows gives the same (its padding is never read as columns).
TEST(FloatPicBufResample, WholePictureIgnoresRowPadding) {
  for (uint32_t mode : {0u, 2u, 3u}) {
    FloatPicBuf packed, padded, viaPacked, viaPadded;
    Random(packed, 13, 9, 3, 0, 4);
    Random(padded, 13, 9, 3, 5, 4);
    ASSERT_EQ(KV_FloatPicBufAlloc(&viaPacked, 7, 11, 0, 3, true), KV_OK);
    ASSERT_EQ(KV_FloatPicBufAlloc(&viaPadded, 7, 11, 0, 3, true), KV_OK);
    ASSERT_EQ(KV_FloatPicBufResample(&viaPacked, &packed, mode), KV_OK);
    ASSERT_EQ(KV_FloatPicBufResample(&viaPadded, &padded, mode), KV_OK);
    std::vector<float> direct(7 * 11 * 3);
    // The kernel gets the packed source, the whole 13 x 9 area from (0, 0) as its region, and
    // packed 84-byte destination rows.
    ASSERT_EQ(KV_FloatResample(direct.data(), 3, 7 * 3 * 4, 7, 11, packed.pData,
                               packed.uiWidthBytes, 9, 0, 0, 13, 9, mode),
              KV_OK);
    EXPECT_EQ(Values(viaPacked), direct) << mode;
    EXPECT_EQ(Values(viaPadded), direct) << mode;
  }
  FloatPicBuf a, b;
  Random(a, 4, 4, 3, 0, 1);
  Random(b, 4, 4, 1, 0, 1);
  // A 3-component destination does not match a 1-component source.
  EXPECT_EQ(KV_FloatPicBufResample(&a, &b, 3), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPicBufResample(&a, nullptr, 3), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPicBufResampleMasked(&a, &a, 3), KV_ERR_INVALID_DATA);  // 3 components
}

TEST(FloatPicBufResample, MaskedLeavesOutMissingSamples) {
  FloatPicBuf src, dst;
  Random(src, 8, 8, 1, 2, 7);
  // The left half of every row becomes missing.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 4; ++x) src.at(x, y) = kKvMissingSample;
  ASSERT_EQ(KV_FloatPicBufAlloc(&dst, 4, 4, 0, 1, true), KV_OK);
  ASSERT_EQ(KV_FloatPicBufResampleMasked(&dst, &src, 3), KV_OK);
  // Destination (0, 0) draws only on missing source columns, so it stays missing.
  EXPECT_EQ(dst.at(0, 0), kKvMissingSample);
  EXPECT_GE(dst.at(3, 3), 0.0f);  // only present samples, none of the filler
  EXPECT_LT(dst.at(3, 3), 1000.0f);
}

TEST(FloatPicBufResample, RectanglesCopyOrScale) {
  FloatPicBuf src, dst;
  Random(src, 20, 16, 1, 3, 9);
  ASSERT_EQ(KV_FloatPicBufAlloc(&dst, 12, 12, 0, 1, true), KV_OK);
  // Equal sizes: a copy.
  ASSERT_EQ(KV_FloatPicBufResampleRect(&dst, 2, 3, 5, 4, &src, 10, 8, 5, 4, 3), KV_OK);
  // Both rectangles are 5 x 4, so values are copied at a fixed offset: (6, 6) is source (14, 11),
  // and (1, 3), outside the rectangle, keeps 0.
  EXPECT_EQ(dst.at(2, 3), src.at(10, 8));
  EXPECT_EQ(dst.at(6, 6), src.at(14, 11));
  EXPECT_EQ(dst.at(1, 3), 0.0f);
  // Other sizes: the kernel over the rectangle, with the picture around it
  // as context.
  FloatPicBuf packed;
  Random(packed, 20, 16, 1, 0, 9);
  std::vector<float> direct(6 * 7);
  // The pointer is pixel (3, 4) of the 20-wide packed picture with 80-byte rows. The 12 x 9
  // rectangle is scaled to 6 x 7.
  ASSERT_EQ(KV_FloatResample(direct.data(), 1, 6 * 4, 6, 7, &packed.pData[4 * 20 + 3], 80, 16, 3, 4,
                             12, 9, 2),
            KV_OK);
  ASSERT_EQ(KV_FloatPicBufResampleRect(&dst, 5, 4, 6, 7, &src, 3, 4, 12, 9, 2), KV_OK);
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(dst.at(5 + x, 4 + y), direct[y * 6 + x]);
  // Within one picture: the source is read before anything is written.
  FloatPicBuf same;
  Random(same, 20, 16, 1, 0, 9);
  // The source rectangle overlaps the destination at columns 3..5 and rows 4..6, so writing first
  // would change values still to be read.
  ASSERT_EQ(KV_FloatPicBufResampleRect(&same, 0, 0, 6, 7, &same, 3, 4, 12, 9, 2), KV_OK);
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(same.at(x, y), direct[y * 6 + x]);
  // Rectangles leaving their pictures.
  EXPECT_EQ(KV_FloatPicBufResampleRect(&dst, 8, 0, 6, 7, &src, 0, 0, 12, 9, 2),
            KV_ERR_INVALID_DATA);
  // Source columns 10..22 pass the 20-column width, just as destination columns 8..14 pass 12 in
  // the call before.
  EXPECT_EQ(KV_FloatPicBufResampleRect(&dst, 0, 0, 6, 7, &src, 10, 0, 12, 9, 2),
            KV_ERR_INVALID_DATA);
}

TEST(FloatPicBufResize, NewBlockWithScaledValues) {
  FloatPicBuf p;
  // 404-byte rows hold 100 floats plus one filler float.
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, 100, 50, 404, 1, false), KV_OK);  // padded rows
  for (uint32_t y = 0; y < 50; ++y)
    for (uint32_t x = 0; x < 101; ++x) p.pData[y * 101 + x] = x < 100 ? 3.0f : 1e9f;
  p.fMin = 1;
  p.fMax = 2;
  // The new block is packed (800-byte rows, 80000 bytes), and fMin and fMax are reset to 0. Every
  // value comes out as 6, twice the 3 filled in, with none of the filler.
  ASSERT_EQ(KV_FloatPicBufResize(&p, 200, 100, 3, true), KV_OK);
  EXPECT_EQ(p.uiWidth, 200u);
  EXPECT_EQ(p.uiHeight, 100u);
  EXPECT_EQ(p.uiWidthBytes, 800u);
  EXPECT_EQ(p.uiSize, 80000u);
  EXPECT_EQ(p.fMin, 0.0f);
  EXPECT_EQ(p.fMax, 0.0f);
  for (float v : Values(p)) ASSERT_FLOAT_EQ(v, 6.0f);

  const SKvFloatPicBuf before = p;
  // A zero width and a 70000 x 70000 size are refused, leaving the old block and width in place.
  EXPECT_EQ(KV_FloatPicBufResize(&p, 0, 10, 3, false), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPicBufResize(&p, 70000, 70000, 3, false), KV_ERR_INVALID_DATA);  // > 4 GiB
  EXPECT_EQ(p.pData, before.pData);
  EXPECT_EQ(p.uiWidth, 200u);
  EXPECT_EQ(KV_FloatPicBufResize(nullptr, 10, 10, 3, false), KV_ERR_INVALID_DATA);
}

}  // namespace
