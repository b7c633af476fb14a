/*
 * Tests the float picture record. Covered are allocation and its refusals, freeing and clearing,
 * whole and rectangular copies, conversion from and to integer pictures, and min/max searches with
 * optional masks. FillPattern makes every value reveal its coordinates, so a copied or cropped
 * value can be traced back to its source pixel. Failing calls are checked for what they leave
 * behind: either a zeroed format (FormatIsZero) or the record exactly as before.
 */
#include "imaging/float_pic_buf.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/result_codes.h"
#include "support/test_buffers.h"

using kvtest::FloatPicBuf;
using kvtest::PicBuf;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A picture whose value at (x, y, c) is 100 y + 10 x + c, with padded rows
// when pad is given.
void FillPattern(FloatPicBuf& p, uint32_t w, uint32_t h, uint32_t comps, uint32_t pad = 0) {
  // A row byte count of 0 lets the allocation choose packed rows. With padding, 5 pixels of 2
  // components and pad 3 give (10 + 3) * 4 = 52 bytes. The final true requests a zeroed block.
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, w, h, pad ? (w * comps + pad) * 4 : 0, comps, true), KV_OK);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < comps; ++c) p.at(x, y, c) = 100.0f * y + 10.0f * x + c;
}

// This is the state a refused allocation leaves: every format field zero and no block.
bool FormatIsZero(const SKvFloatPicBuf& p) {
  return p.uiWidth == 0 && p.uiHeight == 0 && p.uiWidthBytes == 0 && p.uiBpc == 0 &&
         p.uiComp == 0 && p.uiSize == 0 && p.pData == nullptr;
}

}  // namespace

TEST(FloatPicBuf, AllocSetsTheLayoutAndKeepsTheRange) {
  FloatPicBuf p;
  p.fMin = 1;
  p.fMax = 2;
  // 10 pixels of 3 floats make 120-byte rows, and 5 rows make 600 bytes. fMin and fMax set before
  // the call survive it.
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, 10, 5, 0, 3, true), KV_OK);
  EXPECT_EQ(p.uiWidthBytes, 120u);
  EXPECT_EQ(p.uiSize, 600u);
  EXPECT_EQ(p.uiBpc, 32);
  EXPECT_EQ(p.fMin, 1);
  EXPECT_EQ(p.fMax, 2);
  for (uint32_t i = 0; i < 150; ++i) EXPECT_EQ(p.pData[i], 0.0f);
  // An explicit 64-byte row for 16 bytes of pixels is kept, so the size is 64 * 2 = 128.
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, 4, 2, 64, 1, false), KV_OK);
  EXPECT_EQ(p.uiWidthBytes, 64u);
  EXPECT_EQ(p.uiSize, 128u);
}

TEST(FloatPicBuf, AllocRefusals) {
  struct Case {
    uint32_t width, height, rowBytes, comps;
    int rc;
    bool zeroFormat;  // else the record is unchanged
  };
  // Empty or oversized pictures leave a zeroed format. A row byte count of 399, one short of 100
  // floats, is an argument error that leaves the earlier record in place.
  const Case cases[] = {
      {10, 0, 0, 3, KV_ERR_NO_MEMORY, true},            // empty picture
      {0, 5, 0, 1, KV_ERR_NO_MEMORY, true},             // empty picture
      {65536, 65536, 0, 1, KV_ERR_NO_MEMORY, true},     // 16 GiB: past the 32-bit size
      {1u << 30, 2, 0, 4, KV_ERR_NO_MEMORY, true},      // row past 32 bits
      {100, 2, 399, 1, KV_ERR_ARGUMENT, false},         // row bytes shorter than a row
  };
  for (const Case& c : cases) {
    FloatPicBuf p;
    // A valid 3 x 3 record comes first, so the check can see whether the failed call zeroes it or
    // keeps it.
    ASSERT_EQ(KV_FloatPicBufAlloc(&p, 3, 3, 0, 1, false), KV_OK);
    EXPECT_EQ(KV_FloatPicBufAlloc(&p, c.width, c.height, c.rowBytes, c.comps, false), c.rc)
        << c.width << "x" << c.height;
    if (c.zeroFormat)
      EXPECT_TRUE(FormatIsZero(p));
    else
      EXPECT_EQ(p.uiWidth, 3u);
  }
  EXPECT_EQ(KV_FloatPicBufAlloc(nullptr, 1, 1, 0, 1, false), KV_ERR_ARGUMENT);
}

TEST(FloatPicBuf, FreeKeepsTheFormatAndClearNeedsData) {
  FloatPicBuf p;
  FillPattern(p, 3, 2, 1);
  EXPECT_EQ(KV_FloatPicBufClear(&p), KV_OK);
  EXPECT_EQ(p.at(2, 1), 0.0f);
  // Free releases the block but keeps the format. A later Clear then reports invalid data because
  // no block exists.
  KV_FloatPicBufFree(&p);
  EXPECT_EQ(p.pData, nullptr);
  EXPECT_EQ(p.uiWidth, 3u);
  EXPECT_EQ(KV_FloatPicBufClear(&p), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPicBufClear(nullptr), KV_ERR_INVALID_DATA);
}

TEST(FloatPicBuf, AllocCopyPacksTheRows) {
  FloatPicBuf src, dst;
  FillPattern(src, 5, 4, 2, 3);
  // src rows are 52 bytes; the copy gets packed 40-byte rows with the same values.
  ASSERT_EQ(KV_FloatPicBufAllocCopy(&dst, &src), KV_OK);
  EXPECT_EQ(dst.uiWidthBytes, 40u);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(dst.at(x, y, 1), src.at(x, y, 1));
  // Onto itself: the padded picture becomes packed with the same values.
  ASSERT_EQ(KV_FloatPicBufAllocCopy(&src, &src), KV_OK);
  // 341 is 100 * 3 + 10 * 4 + 1, pixel (4, 3) component 1, still in place after copying onto
  // itself.
  EXPECT_EQ(src.uiWidthBytes, 40u);
  EXPECT_EQ(src.at(4, 3, 1), 341.0f);
  // A source that is not 32-bit is refused before dst is touched.
  src.uiBpc = 16;
  EXPECT_EQ(KV_FloatPicBufAllocCopy(&dst, &src), KV_ERR_INVALID_DATA);
  EXPECT_EQ(dst.uiWidth, 5u);
}

TEST(FloatPicBuf, AllocRectCropsAndRefusesBadRectangles) {
  FloatPicBuf src, dst;
  FillPattern(src, 6, 5, 1);
  // Columns 2..5 and rows 1..3, with exclusive ends, give a 3 x 2 crop. dst (0, 0) is source (2,
  // 1) = 120, and dst (2, 1) is source (4, 2) = 240.
  ASSERT_EQ(KV_FloatPicBufAllocRect(&dst, &src, 2, 5, 1, 3), KV_OK);
  EXPECT_EQ(dst.uiWidth, 3u);
  EXPECT_EQ(dst.uiHeight, 2u);
  EXPECT_EQ(dst.at(0, 0), 120.0f);
  EXPECT_EQ(dst.at(2, 1), 240.0f);

  struct Case {
    int32_t x0, x1, y0, y1;
  };
  // In order: an empty column range, a negative start, a right edge past 6 columns, reversed rows,
  // and a bottom edge past 5 rows.
  const Case bad[] = {{2, 2, 0, 1}, {-1, 2, 0, 1}, {0, 7, 0, 1}, {0, 1, 3, 2}, {0, 1, 0, 6}};
  for (const Case& c : bad) {
    EXPECT_EQ(KV_FloatPicBufAllocRect(&dst, &src, c.x0, c.x1, c.y0, c.y1), KV_ERR_INVALID_DATA);
    EXPECT_EQ(dst.uiWidth, 3u);  // untouched
    EXPECT_EQ(dst.at(0, 0), 120.0f);
  }
  // Columns 1..3 and rows 2..5 give 2 x 3, and (1, 2) is source (2, 4) = 420.
  ASSERT_EQ(KV_FloatPicBufAllocRect(&src, &src, 1, 3, 2, 5), KV_OK);  // onto itself
  EXPECT_EQ(src.uiWidth, 2u);
  EXPECT_EQ(src.at(1, 2), 420.0f);
}

TEST(FloatPicBuf, CopiesCheckFormatsAndRectangles) {
  FloatPicBuf src, dst, other;
  FillPattern(src, 6, 5, 2, 1);
  FillPattern(dst, 6, 5, 2);
  KV_FloatPicBufClear(&dst);
  // Row layouts may differ (padded source, packed target) as long as width, height and components
  // agree.
  ASSERT_EQ(KV_FloatPicBufCopy(&dst, &src), KV_OK);
  EXPECT_EQ(dst.at(5, 4, 1), src.at(5, 4, 1));
  FillPattern(other, 6, 5, 1);
  EXPECT_EQ(KV_FloatPicBufCopy(&other, &src), KV_ERR_INVALID_DATA);

  FillPattern(other, 2, 3, 2);
  // Columns 3..5 and rows 1..4 form a 2 x 3 rectangle that must equal other's size. (0, 0, 0) is
  // source (3, 1) = 130.
  ASSERT_EQ(KV_FloatPicBufCopyRect(&other, &src, 3, 5, 1, 4), KV_OK);
  EXPECT_EQ(other.at(0, 0, 0), 130.0f);
  EXPECT_EQ(other.at(1, 2, 1), 341.0f);
  EXPECT_EQ(KV_FloatPicBufCopyRect(&other, &src, 3, 6, 1, 4), KV_ERR_INVALID_DATA);  // size

  KV_FloatPicBufClear(&dst);
  // Copies a 2 x 2 block from source (0, 0) to destination (4, 3). Destination (5, 4, 1) gets
  // source (1, 1, 1) = 111, and (3, 3) keeps the cleared 0.
  ASSERT_EQ(KV_FloatPicBufCopyRectAt(4, 3, 2, 2, &dst, 0, 0, &src), KV_OK);
  EXPECT_EQ(dst.at(5, 4, 1), 111.0f);
  EXPECT_EQ(dst.at(3, 3, 0), 0.0f);
  // Rectangles that leave either picture are refused, nothing written.
  EXPECT_EQ(KV_FloatPicBufCopyRectAt(5, 3, 2, 2, &dst, 0, 0, &src), KV_ERR_INVALID_DATA);
  // A source x of 0xFFFFFFFF is refused rather than wrapping when the width is added.
  EXPECT_EQ(KV_FloatPicBufCopyRectAt(0, 0, 2, 2, &dst, 0xFFFFFFFFu, 0, &src), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPicBufCopyRectAt(0, 0, 2, 6, &dst, 0, 0, &src), KV_ERR_INVALID_DATA);
}

// Each supported depth maps to 0..2^bits - 1, which is stored in fMin and fMax.
TEST(FloatPicBuf, FromPicBufGivesExactValues) {
  struct Case {
    uint32_t bits;
    int rc;
    float max;
  };
  const Case cases[] = {{8, KV_OK, 255},     {12, KV_OK, 4095},           {16, KV_OK, 65535},
                        {5, KV_OK, 31},      {20, KV_ERR_NOT_SUPPORTED, 0}, {0, KV_ERR_NOT_SUPPORTED, 0},
                        {32, KV_ERR_NOT_SUPPORTED, 0}};
  for (const Case& c : cases) {
    PicBuf src;
    // A depth of 0 cannot be allocated, so 8 bits is used and uiBpc is overwritten with the tested
    // depth afterwards.
    ASSERT_EQ(KV_PicBufAlloc(&src, 3, 2, 0, c.bits == 0 ? 8 : c.bits, 2, true), KV_OK);
    src.uiBpc = static_cast<uint8_t>(c.bits);
    const uint32_t n = 3 * 2 * 2;
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t i = 0; i < 6; ++i) {
        uint8_t* row = src.bytes() + y * src.uiWidthBytes;
        // Values cycle through the depth's range; for 5 bits, k = 1 gives 37 % 32 = 5. For refused
        // depths max is 0, so every value is 0.
        const uint32_t v = (y * 6 + i) * 37 % (c.max > 0 ? uint32_t(c.max) + 1 : 1);
        if (c.bits > 8)
          reinterpret_cast<uint16_t*>(row)[i] = static_cast<uint16_t>(v);
        else
          row[i] = static_cast<uint8_t>(v);
      }
    FloatPicBuf dst;
    ASSERT_EQ(KV_FloatPicBufFromPicBuf(&dst, &src), c.rc) << c.bits;
    if (c.rc != KV_OK) continue;
    EXPECT_EQ(dst.fMin, 0.0f);
    EXPECT_EQ(dst.fMax, c.max);
    for (uint32_t k = 0; k < n; ++k)
      EXPECT_EQ(dst.at(k % 6 / 2, k / 6, k % 2), float(k * 37 % (uint32_t(c.max) + 1))) << k;
  }
}

TEST(FloatPicBuf, FromPicBufReusesAMatchingBlock) {
  PicBuf src;
  ASSERT_EQ(KV_PicBufAlloc(&src, 4, 3, 0, 8, 1, true), KV_OK);
  src.bytes()[src.uiWidthBytes * 2 + 3] = 200;
  FloatPicBuf dst;
  // 32-byte rows for four one-component pixels leave padding, and the reused block keeps it.
  ASSERT_EQ(KV_FloatPicBufAlloc(&dst, 4, 3, 32, 1, true), KV_OK);
  float* block = dst.pData;
  ASSERT_EQ(KV_FloatPicBufFromPicBuf(&dst, &src), KV_OK);
  EXPECT_EQ(dst.pData, block);
  EXPECT_EQ(dst.uiWidthBytes, 32u);
  EXPECT_EQ(dst.at(3, 2), 200.0f);
  // A record of the right size without a block gets one.
  KV_FloatPicBufFree(&dst);
  // A record with the matching format but no block gets a new block instead of a failure.
  ASSERT_EQ(KV_FloatPicBufFromPicBuf(&dst, &src), KV_OK);
  EXPECT_EQ(dst.at(3, 2), 200.0f);
}

TEST(FloatPicBuf, ToPicBufScalesIntoTheRange) {
  struct Case {
    float v;
    bool invert;
    uint32_t bits;
    uint32_t expected;
  };
  const Case cases[] = {{0.5f, false, 8, 127},  {1.5f, false, 8, 255}, {-1, false, 8, 0},
                        {0.25f, true, 8, 191},  {kNaN, false, 8, 0},   {1, false, 8, 255},
                        {0.5f, false, 12, 2047}, {1, true, 16, 0},     {0.5f, false, 4, 7}};
  for (const Case& c : cases) {
    FloatPicBuf src;
    ASSERT_EQ(KV_FloatPicBufAlloc(&src, 1, 1, 0, 1, false), KV_OK);
    src.pData[0] = c.v;
    PicBuf dst;
    ASSERT_EQ(KV_PicBufAlloc(&dst, 1, 1, 0, c.bits, 1, true), KV_OK);
    const float lo = 0, hi = 1;
    ASSERT_EQ(KV_FloatPicBufToPicBuf(&dst, &src, &lo, &hi, c.invert), KV_OK);
    // Destinations deeper than 8 bits are read as one 16-bit word.
    const uint32_t got = c.bits > 8 ? *static_cast<uint16_t*>(dst.pData) : dst.bytes()[0];
    EXPECT_EQ(got, c.expected) << c.v << " " << c.bits;
  }
}

TEST(FloatPicBuf, ToPicBufRangesAndLayouts) {
  FloatPicBuf src;
  ASSERT_EQ(KV_FloatPicBufAlloc(&src, 2, 1, 0, 1, false), KV_OK);
  src.pData[0] = 10;
  src.pData[1] = 20;
  PicBuf dst;
  ASSERT_EQ(KV_PicBufAlloc(&dst, 2, 1, 0, 8, 3, true), KV_OK);
  // The picture's own range, one source component into three.
  ASSERT_EQ(KV_FloatPicBufToPicBuf(&dst, &src, nullptr, nullptr, false), KV_OK);
  // Without bounds, the picture's own 10..20 is used: 10 gives 0 and 20 gives 255, each written to
  // all three destination components.
  const uint8_t expected[6] = {0, 0, 0, 255, 255, 255};
  EXPECT_EQ(std::memcmp(dst.bytes(), expected, 6), 0);

  const float same = 3, nan = kNaN, inf = std::numeric_limits<float>::infinity();
  // Equal bounds, a NaN bound and an infinite bound each make an unusable range.
  EXPECT_EQ(KV_FloatPicBufToPicBuf(&dst, &src, &same, &same, false), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPicBufToPicBuf(&dst, &src, &nan, &same, false), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPicBufToPicBuf(&dst, &src, &same, &inf, false), KV_ERR_INVALID_DATA);
  src.pData[0] = src.pData[1] = 5;  // constant picture: empty range
  // A constant picture has equal minimum and maximum, so its own range is refused as well.
  EXPECT_EQ(KV_FloatPicBufToPicBuf(&dst, &src, nullptr, nullptr, false), KV_ERR_INVALID_DATA);

  PicBuf wide;
  ASSERT_EQ(KV_PicBufAlloc(&wide, 2, 1, 0, 20, 1, true), KV_OK);
  EXPECT_EQ(KV_FloatPicBufToPicBuf(&wide, &src, nullptr, nullptr, false), KV_ERR_INVALID_DATA);
  PicBuf twoComps;
  FloatPicBuf three;
  ASSERT_EQ(KV_PicBufAlloc(&twoComps, 2, 1, 0, 8, 2, true), KV_OK);
  ASSERT_EQ(KV_FloatPicBufAlloc(&three, 2, 1, 0, 3, true), KV_OK);
  EXPECT_EQ(KV_FloatPicBufToPicBuf(&twoComps, &three, &same, &inf, false), KV_ERR_INVALID_DATA);
}

TEST(FloatPicBuf, MinMaxSkipNaNAndReportEmptyPictures) {
  FloatPicBuf p;
  // 28-byte rows for 24 bytes of pixels leave 4 bytes of padding that must not be read as values.
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, 3, 2, 28, 2, true), KV_OK);
  const float values[2][6] = {{kNaN, 4, -2, 8, 1, 1}, {0, 3, kNaN, kNaN, 9, -7}};
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t i = 0; i < 6; ++i) p.at(i / 2, y, i % 2) = values[y][i];
  float lo = 0, hi = 0;
  // NaN is skipped; -7 and 9 are the extremes of the remaining ten values.
  ASSERT_EQ(KV_FloatPicBufGetMinMax(&p, &lo, &hi), KV_OK);
  EXPECT_EQ(lo, -7.0f);
  EXPECT_EQ(hi, 9.0f);
  ASSERT_EQ(KV_FloatPicBufGetMinMax(&p, nullptr, &hi), KV_OK);

  p.uiHeight = 0;
  // A zero height is not an error; the bounds come back as FLT_MAX and -FLT_MAX.
  ASSERT_EQ(KV_FloatPicBufGetMinMax(&p, &lo, &hi), KV_OK);
  EXPECT_EQ(lo, FLT_MAX);
  EXPECT_EQ(hi, -FLT_MAX);
  p.uiHeight = 2;
  p.uiWidthBytes = 8;  // rows shorter than their pixels
  // 8-byte rows cannot hold three two-component pixels.
  EXPECT_EQ(KV_FloatPicBufGetMinMax(&p, &lo, &hi), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_FloatPicBufGetMinMax(nullptr, &lo, &hi), KV_ERR_INVALID_DATA);
}

TEST(FloatPicBuf, MaskedMinMax) {
  FloatPicBuf p;
  ASSERT_EQ(KV_FloatPicBufAlloc(&p, 4, 2, 0, 1, false), KV_OK);
  const float values[8] = {5, kNaN, -1, 7, 2, 3, 100, 0};
  std::memcpy(p.pData, values, sizeof(values));
  PicBuf mask;
  ASSERT_EQ(KV_PicBufAlloc(&mask, 4, 2, 0, 8, 1, true), KV_OK);
  float lo = 0, hi = 0;
  // An all-zero mask selects nothing; inverted it selects every pixel.
  EXPECT_EQ(KV_FloatPicBufGetMinMaxMasked(&p, &lo, &hi, &mask, false), KV_ERR_INVALID_DATA);
  // With nothing selected the call reports invalid data, yet lo has already been reset to FLT_MAX.
  EXPECT_EQ(lo, FLT_MAX);
  // Inverted, the zero mask selects all eight values. NaN is skipped, leaving -1 and 100.
  ASSERT_EQ(KV_FloatPicBufGetMinMaxMasked(&p, &lo, &hi, &mask, true), KV_OK);
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, 100.0f);
  // A NaN pixel first in the selection does not hide the values before it.
  mask.bytes()[0] = 1;
  mask.bytes()[1] = 1;
  mask.bytes()[mask.uiWidthBytes + 1] = 1;
  // The mask selects 5, NaN and pixel (1, 1) = 3, so the result is 3..5.
  ASSERT_EQ(KV_FloatPicBufGetMinMaxMasked(&p, &lo, &hi, &mask, false), KV_OK);
  EXPECT_EQ(lo, 3.0f);
  EXPECT_EQ(hi, 5.0f);
  // A mask of another size is not used.
  PicBuf small;
  ASSERT_EQ(KV_PicBufAlloc(&small, 3, 2, 0, 8, 1, true), KV_OK);
  // The 3 x 2 mask does not match the 4 x 2 picture, so the whole picture is searched.
  ASSERT_EQ(KV_FloatPicBufGetMinMaxMasked(&p, &lo, &hi, &small, false), KV_OK);
  EXPECT_EQ(hi, 100.0f);
}
