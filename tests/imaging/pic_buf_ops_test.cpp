/*
 * Tests the per-sample operations: blending by a percent, masked blend and absolute difference,
 * clamping arithmetic and min/max between pictures, painting a colour through a binary mask, and
 * the wrappers that take constants. Pic owns a zeroed picture filled with one value, frees it when
 * destroyed, and reads or writes sample i of row y at the storage width that uiBpc selects. Most
 * cases check one sample near the end of the picture, along with the result code and, on refusal,
 * an unchanged destination.
 */
#include "imaging/pic_buf_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/result_codes.h"
#include "imaging/bin_buf.h"
#include "imaging/pic_buf.h"

namespace {

// An owned picture filled with one value per sample.
struct Pic {
  SKvPicBuf p;
  Pic(uint32_t w, uint32_t h, uint32_t bpc, uint32_t comps, uint32_t fill = 0) {
    KV_PicBufInit(&p);
    EXPECT_EQ(KV_PicBufAlloc(&p, w, h, 0, bpc, comps, true), KV_OK);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t i = 0; i < w * comps; ++i) Set(i, y, fill);
  }
  ~Pic() { KV_PicBufFree(&p); }
  // i counts samples across the row, not pixels; storage is one byte up to 8 bits, two up to 16,
  // and four above that.
  uint32_t Get(uint32_t i, uint32_t y = 0) const {
    const auto* row = static_cast<const uint8_t*>(p.pData) + size_t{y} * p.uiWidthBytes;
    if (p.uiBpc <= 8) return row[i];
    if (p.uiBpc <= 16) return reinterpret_cast<const uint16_t*>(row)[i];
    return reinterpret_cast<const uint32_t*>(row)[i];
  }
  void Set(uint32_t i, uint32_t y, uint32_t v) {
    auto* row = static_cast<uint8_t*>(p.pData) + size_t{y} * p.uiWidthBytes;
    if (p.uiBpc <= 8)
      row[i] = uint8_t(v);
    else if (p.uiBpc <= 16)
      reinterpret_cast<uint16_t*>(row)[i] = uint16_t(v);
    else
      reinterpret_cast<uint32_t*>(row)[i] = v;
  }
};

}  // namespace

TEST(PicBufBlend, WeightsBothPictures) {
  struct Case {
    uint32_t bpc, a, b, percent, want;
  };
  // percent weights a and the rest weights b. For example, 10 and 21 at 50 give 15, 4000 and 1000
  // at 25 give 1000 + 750 = 1750, and 255 and 255 at 37 are expected to give 254, not 255.
  const Case cases[] = {{8, 10, 21, 50, 15},        {8, 200, 7, 100, 200},
                        {8, 200, 7, 0, 7},          {8, 255, 255, 37, 254},
                        {16, 60000, 2, 100, 60000}, {12, 4000, 1000, 25, 1750}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    // d starts at 9 so that an unwritten sample shows up; index 5 of row 1 is the last sample of a
    // 3x2 two-component picture.
    Pic a(3, 2, c.bpc, 2, c.a), b(3, 2, c.bpc, 2, c.b), d(3, 2, c.bpc, 2, 9);
    ASSERT_EQ(KV_PicBufBlend(&d.p, &a.p, &b.p, c.percent), KV_OK);
    EXPECT_EQ(d.Get(5, 1), c.want);
  }
}

// A percent above 100 would weigh b negatively and index below the
// tables: refused, nothing written.
TEST(PicBufBlend, PercentAboveHundredIsRefused) {
  Pic a(3, 2, 8, 1, 10), b(3, 2, 8, 1, 20), d(3, 2, 8, 1, 9);
  EXPECT_EQ(KV_PicBufBlend(&d.p, &a.p, &b.p, 101), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufBlend(&d.p, &a.p, nullptr, 50), KV_ERR_INVALID_DATA);
  EXPECT_EQ(d.Get(0), 9u);
}

TEST(PicBufBlend, MasksChooseBlendBOrA) {
  Pic a(3, 1, 8, 1, 100), b(3, 1, 8, 1, 50), d(3, 1, 8, 1);
  Pic ma(3, 1, 8, 1), mb(3, 1, 8, 1);
  ma.Set(0, 0, 1);  // pixel 0: both set -> blend
  mb.Set(0, 0, 1);
  mb.Set(1, 0, 1);  // pixel 1: only b -> b; pixel 2: neither -> a
  ASSERT_EQ(KV_PicBufBlendMasked(&d.p, &a.p, &ma.p, &b.p, &mb.p, 50), KV_OK);
  // Where both masks are set the blend of 100 and 50 at 50 percent gives 75; pixel 1 takes b and
  // pixel 2 takes a.
  EXPECT_EQ(d.Get(0), 75u);
  EXPECT_EQ(d.Get(1), 50u);
  EXPECT_EQ(d.Get(2), 100u);
  // With the same masks, pixel 0 gets |100 - 50| = 50.
  ASSERT_EQ(KV_PicBufAbsDiffMasked(&d.p, &a.p, &ma.p, &b.p, &mb.p), KV_OK);
  EXPECT_EQ(d.Get(0), 50u);
}

TEST(PicBufCombine, SampleOperationsClampToTheDestination) {
  struct Case {
    const char* op;
    uint32_t srcBpc, dstBpc, a, b, want;
  };
  // Results clamp to the destination range: 5 - 10 gives 0, the swapped form gives 10 - 5 = 5, 200
  // + 100 gives 255, and a 12-bit 4000 + 100 gives 4095. A 12-bit 4095 stored in 8 bits becomes
  // 255, and 8-bit 1 + 2 into 16 bits gives 768, which is 3 times 256.
  const Case cases[] = {
      {"sub", 8, 8, 5, 10, 0},          {"subswap", 8, 8, 5, 10, 5},   {"add", 8, 8, 200, 100, 255},
      {"add", 12, 12, 4000, 100, 4095}, {"absdiff", 8, 8, 5, 10, 5},   {"max", 8, 8, 5, 10, 10},
      {"min", 16, 16, 5, 10, 5},        {"max", 12, 8, 4095, 16, 255}, {"add", 8, 16, 1, 2, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << " " << c.srcBpc << "->" << c.dstBpc);
    Pic a(2, 2, c.srcBpc, 3, c.a), b(2, 2, c.srcBpc, 3, c.b), d(2, 2, c.dstBpc, 3);
    const std::string op = c.op;
    const int rc = op == "sub"       ? KV_PicBufSubtract(&d.p, &a.p, &b.p, false)
                   : op == "subswap" ? KV_PicBufSubtract(&d.p, &a.p, &b.p, true)
                   : op == "add"     ? KV_PicBufAdd(&d.p, &a.p, &b.p)
                   : op == "absdiff" ? KV_PicBufAbsDiff(&d.p, &a.p, &b.p)
                   : op == "max"     ? KV_PicBufMax(&d.p, &a.p, &b.p)
                                     : KV_PicBufMin(&d.p, &a.p, &b.p);
    ASSERT_EQ(rc, KV_OK);
    EXPECT_EQ(d.Get(5, 1), c.want);
  }
  // No add serves 32-bit samples, so KV_ERR_NOT_SUPPORTED; pairing a 32-bit source with an 8-bit
  // one gives KV_ERR_INVALID_DATA.
  Pic a(2, 2, 32, 1), b(2, 2, 32, 1), d(2, 2, 32, 1);
  EXPECT_EQ(KV_PicBufAdd(&d.p, &a.p, &b.p), KV_ERR_NOT_SUPPORTED);
  Pic c8(2, 2, 8, 1);
  EXPECT_EQ(KV_PicBufAdd(&d.p, &a.p, &c8.p), KV_ERR_INVALID_DATA);
}

// The colour is 8 bytes: the check counts each sample's storage, so five
// 12-bit components (10 bytes) and three 32-bit ones (96 bits) are refused.
TEST(PicBufPaintBinary, ColourSizeCountsStorageBytes) {
  SKvBinBuf mask;
  KV_BinBufInit(&mask);
  ASSERT_EQ(KV_BinBufAlloc(&mask, 4, 2, 0, true), KV_OK);
  KV_BinBufFill(&mask, true);
  // wide needs 3 x 4 = 12 bytes and five needs 5 x 2 = 10; other is 5 wide against a 4-wide mask
  // and must stay unpainted.
  Pic wide(4, 2, 32, 3), five(4, 2, 12, 5), four(4, 2, 12, 4, 9), other(5, 2, 8, 1, 9);
  EXPECT_EQ(KV_PicBufPaintBinary(&wide.p, &mask, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufPaintBinary(&five.p, &mask, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufPaintBinary(&other.p, &mask, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(other.Get(0), 9u);
  // The fourth 16-bit component of the last pixel gets the highest 16 bits of the colour, 4.
  ASSERT_EQ(KV_PicBufPaintBinary(&four.p, &mask, 0x0004000300020001ull), KV_OK);
  EXPECT_EQ(four.Get(15, 1), 4u);
  const uint16_t pixel[5] = {1, 2, 3, 4, 5};
  // The pixel form takes one 16-bit value per component, so the five 12-bit components that the
  // 8-byte colour refused are painted here.
  ASSERT_EQ(KV_PicBufPaintBinaryPixel(&five.p, &mask, pixel), KV_OK);
  EXPECT_EQ(five.Get(19, 1), 5u);
  KV_BinBufFree(&mask);
}

// The wrappers answer what their dispatcher answers: a refused divisor, a
// depth no kernel serves; never 0 for work not done.
TEST(PicBufConstOps, PassTheDispatchersCodeOn) {
  Pic src(3, 2, 8, 2, 200), dst(3, 2, 8, 2, 1);
  // A zero divisor in any component refuses the whole call, and dst keeps its 1s.
  const double zero[2] = {0.0, 2.0};
  EXPECT_EQ(KV_PicBufDivideByConst(&dst.p, &src.p, zero), KV_ERR_INVALID_DATA);
  EXPECT_EQ(dst.Get(0), 1u);
  const double two[2] = {2.0, 4.0};
  ASSERT_EQ(KV_PicBufDivideByConst(&dst.p, &src.p, two), KV_OK);
  // Component 1 of 200 divided by 4 is 50.
  EXPECT_EQ(dst.Get(1), 50u);

  Pic deep(3, 2, 32, 1, 7), deepDst(3, 2, 32, 1, 7);
  const uint32_t k[1] = {100};
  EXPECT_EQ(KV_PicBufMaxWithConst(&deepDst.p, &deep.p, k), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(deepDst.Get(0), 7u);
  EXPECT_EQ(KV_PicBufFill(&deepDst.p, k), KV_ERR_NOT_SUPPORTED);

  const uint32_t limits[2] = {0x1F0, 0x150};  // cut to bytes: 0xF0, 0x50
  ASSERT_EQ(KV_PicBufMinWithConst(&dst.p, &src.p, limits), KV_OK);
  // min(200, 0xF0) keeps 200; min(200, 0x50) gives 0x50.
  EXPECT_EQ(dst.Get(0), 200u);
  EXPECT_EQ(dst.Get(1), 0x50u);
  Pic twelve(3, 2, 12, 3);
  // The middle value comes out as 0xFFF in 12-bit storage, at sample 7 (pixel 2, component 1).
  const uint32_t pixel[3] = {1, 0x10FFF, 3};
  ASSERT_EQ(KV_PicBufFill(&twelve.p, pixel), KV_OK);
  EXPECT_EQ(twelve.Get(7, 1), 0xFFFu);
  // Widths 4 and 3 do not match, so KV_ERR_INVALID_DATA; k is reused only as input values.
  Pic mismatch(4, 2, 8, 2);
  EXPECT_EQ(KV_PicBufAddConst(&mismatch.p, &src.p, reinterpret_cast<const int32_t*>(k)),
            KV_ERR_INVALID_DATA);
}
