/*
 * Tests the core picture-buffer layer: row sizes, maximum sample values, allocation and
 * reallocation, freeing, whole and rectangle copies, byte-wise Or and And, format compatibility,
 * and the raw row helpers. Most cases fill the block with a byte pattern so that a wrong copy
 * offset shows. The tests fix the allocation rules. A refused geometry leaves the record and its
 * block as they were, while an empty or failed request releases the block and zeroes the record.
 * Reallocating without zeroing keeps the leading bytes.
 */
#include "imaging/pic_buf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/result_codes.h"
#include "support/test_buffers.h"

using kvtest::PicBuf;

namespace {

// Writes seed + 7*i, wrapping mod 256, into every byte of the block including padding, so
// neighbouring bytes always differ.
void FillPattern(SKvPicBuf& b, uint8_t seed) {
  auto* p = static_cast<uint8_t*>(b.pData);
  for (uint64_t i = 0; i < b.uiSize; ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
}

}  // namespace

TEST(PicBuf, WidthBytesFollowTheStorageWidth) {
  struct Case {
    uint32_t width, bpc, comps, align, expected;
  };
  // Expected row bytes: 1 pixel of 3 bytes rounds up to 4. Five 16-bit samples take 10 bytes and
  // round to 12. Three samples of 24 or 32 bits give 12. 7 x 3 twelve-bit samples at 2 bytes each
  // give 42 with alignment 1. A 64-bit sample takes 8. Alignment 0 yields 0.
  const Case cases[] = {
      {1, 8, 3, 4, 4},   {5, 16, 1, 4, 12}, {3, 24, 1, 4, 12},
      {3, 32, 1, 4, 12}, {7, 12, 3, 1, 42}, {0, 8, 1, 4, 0},
      {1, 64, 1, 4, 8},  {5, 8, 1, 0, 0},   {0xFFFFFFFFu, 16, 4, 4, 0},  // does not fit 32 bits
  };
  for (const Case& c : cases)
    EXPECT_EQ(KV_GetWidthBytes(c.width, c.bpc, c.comps, c.align), c.expected)
        << c.width << " " << c.bpc << " " << c.comps << " " << c.align;
}

TEST(PicBuf, MaxValues) {
  struct Case {
    uint32_t bits, max;
    uint16_t max16;
  };
  // KV_GetMaxValue gives 2^bits - 1, 0 for 0 bits and 0xFFFFFFFF from 32 bits on; KV_GetMaxValue16
  // also caps at 65535.
  const Case cases[] = {{0, 0, 0},
                        {1, 1, 1},
                        {8, 255, 255},
                        {12, 4095, 4095},
                        {16, 65535, 65535},
                        {20, 0xFFFFF, 65535},
                        {31, 0x7FFFFFFF, 65535},
                        {32, 0xFFFFFFFF, 65535},
                        {40, 0xFFFFFFFF, 65535}};
  for (const Case& c : cases) {
    EXPECT_EQ(KV_GetMaxValue(c.bits), c.max) << c.bits;
    EXPECT_EQ(KV_GetMaxValue16(c.bits), c.max16) << c.bits;
  }
}

TEST(PicBuf, AllocSetsTheLayout) {
  struct Case {
    uint32_t width, height, rowBytes, bpc, comps, expectRowBytes;
  };
  // With rowBytes 0 the expected rows round up to 4 bytes: 3 bytes becomes 4, 3 x 3 x 2 = 18
  // becomes 20, and 100 x 4 x 2 = 800. An explicit 40 for a 30-byte row is kept.
  const Case cases[] = {
      {3, 5, 0, 8, 1, 4},    {3, 5, 0, 12, 3, 20},    {3, 2, 0, 24, 1, 12},
      {10, 3, 40, 8, 3, 40}, {100, 2, 0, 16, 4, 800},
  };
  for (const Case& c : cases) {
    PicBuf b;
    ASSERT_EQ(KV_PicBufAlloc(&b, c.width, c.height, c.rowBytes, c.bpc, c.comps, true), KV_OK);
    EXPECT_EQ(b.uiWidthBytes, c.expectRowBytes);
    EXPECT_EQ(b.uiSize, uint64_t{c.height} * c.expectRowBytes);
    EXPECT_EQ(b.uiBpc, c.bpc);
    EXPECT_EQ(b.uiComp, c.comps);
    // Zeroing covers every byte, padding included.
    for (uint64_t i = 0; i < b.uiSize; ++i) ASSERT_EQ(b.bytes()[i], 0);
  }
}

TEST(PicBuf, EmptyRequestsLeaveAnEmptyRecord) {
  struct Case {
    uint32_t width, height, comps;
  };
  // Zero width, zero height or zero components.
  for (const Case& c : {Case{0, 4, 1}, Case{4, 0, 1}, Case{4, 4, 0}}) {
    PicBuf b;
    // A real block is allocated first, so the check shows that the empty request releases it,
    // leaving pData null and every field zero.
    ASSERT_EQ(KV_PicBufAlloc(&b, 8, 8, 0, 8, 1, false), KV_OK);
    EXPECT_EQ(KV_PicBufAlloc(&b, c.width, c.height, 0, 8, c.comps, true), KV_ERR_NO_MEMORY);
    EXPECT_EQ(b.pData, nullptr);
    EXPECT_EQ(b.uiWidth | b.uiHeight | b.uiWidthBytes | b.uiBpc | b.uiComp, 0u);
    EXPECT_EQ(b.uiSize, 0u);
  }
}

TEST(PicBuf, RefusedGeometryLeavesTheRecordAlone) {
  PicBuf b;
  ASSERT_EQ(KV_PicBufAlloc(&b, 4, 4, 0, 8, 1, false), KV_OK);
  void* const block = b.pData;
  // Row bytes shorter than a row, a row past 32 bits, a depth without storage.
  EXPECT_EQ(KV_PicBufAlloc(&b, 10, 2, 9, 8, 1, true), KV_ERR_ARGUMENT);
  // Five pixels of three 16-bit samples need 30 bytes, more than 12; 0x40000000 pixels at 8 bytes
  // each need 2^33 bytes.
  EXPECT_EQ(KV_PicBufAlloc(&b, 5, 2, 12, 16, 3, true), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufAlloc(&b, 0x40000000u, 1, 0, 16, 4, true), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufAlloc(&b, 4, 4, 0, 65, 1, true), KV_ERR_ARGUMENT);
  EXPECT_EQ(b.pData, block);
  EXPECT_EQ(b.uiWidth, 4u);
  EXPECT_EQ(b.uiSize, 16u);
}

TEST(PicBuf, HugeRequestFailsCleanly) {
  PicBuf b;
  ASSERT_EQ(KV_PicBufAlloc(&b, 4, 4, 0, 8, 1, false), KV_OK);
  // Rows of 0x10000000 x 4 = 2^30 bytes fit in 32 bits, but 0xFFFFFFFF of them cannot be
  // allocated; unlike a refused geometry, this drops the old block and zeroes the size.
  EXPECT_EQ(KV_PicBufAlloc(&b, 0x10000000u, 0xFFFFFFFFu, 0, 32, 1, false), KV_ERR_NO_MEMORY);
  EXPECT_EQ(b.pData, nullptr);
  EXPECT_EQ(b.uiSize, 0u);
}

TEST(PicBuf, ReallocKeepsLeadingBytes) {
  PicBuf b;
  ASSERT_EQ(KV_PicBufAlloc(&b, 16, 16, 0, 8, 1, false), KV_OK);
  FillPattern(b, 3);
  // The new layout, 10-byte rows rounded to 12 over 4 rows = 48 bytes, lies inside the old
  // 256-byte block, and its first 40 bytes must survive.
  std::vector<uint8_t> before(b.bytes(), b.bytes() + 40);
  ASSERT_EQ(KV_PicBufAlloc(&b, 10, 4, 0, 8, 1, false), KV_OK);
  EXPECT_EQ(b.uiSize, 48u);
  EXPECT_EQ(std::memcmp(b.bytes(), before.data(), before.size()), 0);
  // The same geometry with zeroing clears the kept bytes.
  ASSERT_EQ(KV_PicBufAlloc(&b, 10, 4, 0, 8, 1, true), KV_OK);
  EXPECT_EQ(b.bytes()[0], 0);
}

TEST(PicBuf, FreeKeepsTheFormat) {
  PicBuf b;
  ASSERT_EQ(KV_PicBufAlloc(&b, 6, 2, 0, 16, 3, false), KV_OK);
  KV_PicBufFree(&b);
  EXPECT_EQ(b.pData, nullptr);
  // Only the block is released; width and row bytes (6 x 3 x 2 = 36) stay, and a null record is
  // accepted.
  EXPECT_EQ(b.uiWidth, 6u);
  EXPECT_EQ(b.uiWidthBytes, 36u);
  KV_PicBufFree(nullptr);
}

TEST(PicBuf, CopyBetweenSameLayoutsIsOneBlock) {
  PicBuf a, b;
  ASSERT_EQ(KV_PicBufAlloc(&a, 5, 3, 0, 8, 3, false), KV_OK);
  ASSERT_EQ(KV_PicBufAlloc(&b, 5, 3, 0, 8, 3, true), KV_OK);
  FillPattern(a, 1);
  EXPECT_EQ(KV_PicBufCopy(&b, &a), KV_OK);
  EXPECT_EQ(std::memcmp(a.pData, b.pData, a.uiSize), 0);  // padding included
}

TEST(PicBuf, CopyOfDifferentSizesCopiesTheCommonArea) {
  PicBuf big, small;
  ASSERT_EQ(KV_PicBufAlloc(&big, 6, 5, 0, 16, 1, false), KV_OK);
  ASSERT_EQ(KV_PicBufAlloc(&small, 3, 7, 0, 16, 1, false), KV_OK);
  FillPattern(big, 10);
  std::memset(small.pData, 0xEE, small.uiSize);
  // The copy uses the smaller width and height: 3 pixels and 5 rows.
  ASSERT_EQ(KV_PicBufCopy(&small, &big), KV_OK);
  // Rows of 3 pixels x 2 bytes: the five rows of big land, rows 5 and 6 and
  // the row padding keep their bytes.
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < small.uiWidthBytes; ++x) {
      // Each row of small is 6 bytes rounded up to 8, and only its first 6 bytes come from big.
      const bool copied = y < 5 && x < 6;
      const uint8_t want = copied ? big.bytes()[y * big.uiWidthBytes + x] : 0xEE;
      ASSERT_EQ(small.bytes()[y * small.uiWidthBytes + x], want) << x << "," << y;
    }
}

TEST(PicBuf, CopyRefusesDifferentFormats) {
  PicBuf a, b;
  ASSERT_EQ(KV_PicBufAlloc(&a, 4, 4, 0, 8, 1, false), KV_OK);
  ASSERT_EQ(KV_PicBufAlloc(&b, 4, 4, 0, 16, 1, true), KV_OK);
  FillPattern(a, 5);
  EXPECT_EQ(KV_PicBufCopy(&b, &a), KV_ERR_INVALID_DATA);
  // A different depth is refused with KV_ERR_INVALID_DATA, and the destination keeps its zeroed
  // bytes.
  EXPECT_EQ(b.bytes()[0], 0);
  EXPECT_EQ(KV_PicBufCopy(nullptr, &a), KV_ERR_INVALID_DATA);
  PicBuf unallocated;
  unallocated.uiWidth = unallocated.uiHeight = 4;
  unallocated.uiBpc = 8;
  unallocated.uiComp = 1;
  unallocated.uiWidthBytes = 4;
  unallocated.uiSize = 16;
  // A record with a complete format but a null pData is refused as a destination.
  EXPECT_EQ(KV_PicBufCopy(&unallocated, &a), KV_ERR_INVALID_DATA);
}

TEST(PicBuf, CopyRectMovesTheRectangle) {
  struct Case {
    uint32_t dx, dy, w, h, sx, sy;
  };
  const Case cases[] = {{0, 0, 8, 3, 0, 2},  // whole rows: one block
                        {2, 1, 3, 2, 4, 3},  // inner rectangle
                        {7, 4, 1, 1, 0, 0}};
  for (const Case& c : cases) {
    PicBuf src, dst;
    // Eight pixels of three 12-bit samples make 48-byte rows with no padding, so the stride of 24
    // samples used below matches uiWidthBytes.
    ASSERT_EQ(KV_PicBufAlloc(&src, 8, 6, 0, 12, 3, false), KV_OK);
    ASSERT_EQ(KV_PicBufAlloc(&dst, 8, 5, 0, 12, 3, false), KV_OK);
    FillPattern(src, 9);
    std::memset(dst.pData, 0xAB, dst.uiSize);
    ASSERT_EQ(KV_PicBufCopyRect(c.dx, c.dy, c.w, c.h, &dst, c.sx, c.sy, &src), KV_OK);
    const auto* s = static_cast<const uint16_t*>(src.pData);
    const auto* d = static_cast<const uint16_t*>(dst.pData);
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 8 * 3; ++x) {
        // Sample index x holds three samples per pixel, so the rectangle spans samples dx*3 up to
        // (dx+w)*3; those samples come from src shifted by (sx, sy), and everything else keeps
        // 0xABAB.
        const bool inside = y >= c.dy && y < c.dy + c.h && x >= c.dx * 3 && x < (c.dx + c.w) * 3;
        const uint16_t want =
            inside ? s[(y - c.dy + c.sy) * 24 + x - c.dx * 3 + c.sx * 3] : uint16_t{0xABAB};
        ASSERT_EQ(d[y * 24 + x], want) << x << "," << y;
      }
  }
}

TEST(PicBuf, CopyRectRefusesRectanglesOutside) {
  PicBuf src, dst;
  ASSERT_EQ(KV_PicBufAlloc(&src, 8, 6, 0, 8, 1, false), KV_OK);
  ASSERT_EQ(KV_PicBufAlloc(&dst, 4, 4, 0, 8, 1, true), KV_OK);
  // These rectangles are refused: 5 columns in a 4-wide destination, source columns 7 and 8 of an
  // 8-wide source, destination columns 3 and 4, and a start of 0xFFFFFFFF or a height of
  // 0xFFFFFFFF whose sums wrap past 32 bits.
  EXPECT_EQ(KV_PicBufCopyRect(0, 0, 5, 1, &dst, 0, 0, &src), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufCopyRect(0, 0, 2, 2, &dst, 7, 0, &src), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufCopyRect(3, 3, 2, 1, &dst, 0, 0, &src), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufCopyRect(0xFFFFFFFFu, 0, 2, 1, &dst, 0, 0, &src), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufCopyRect(0, 0, 1, 0xFFFFFFFFu, &dst, 0, 1, &src), KV_ERR_ARGUMENT);
  // An empty rectangle placed at the far corners of both pictures is accepted.
  EXPECT_EQ(KV_PicBufCopyRect(4, 4, 0, 0, &dst, 8, 6, &src), KV_OK);
  EXPECT_EQ(KV_PicBufCopyRect(0, 0, 1, 1, &dst, 0, 0, nullptr), KV_ERR_INVALID_DATA);
}

TEST(PicBuf, OrAndCombineEveryByte) {
  // Widths of 32-bit samples from 1 to 64 vary the block length from 12 to 768 bytes.
  for (uint32_t width : {1u, 3u, 7u, 64u}) {
    PicBuf a, b;
    ASSERT_EQ(KV_PicBufAlloc(&a, width, 3, 0, 32, 1, false), KV_OK);
    ASSERT_EQ(KV_PicBufAlloc(&b, width, 3, 0, 32, 1, false), KV_OK);
    FillPattern(a, 0x11);
    FillPattern(b, 0x5A);
    std::vector<uint8_t> x(a.bytes(), a.bytes() + a.uiSize), y(b.bytes(), b.bytes() + b.uiSize);
    ASSERT_EQ(KV_PicBufOr(&a, &b), KV_OK);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(a.bytes()[i], x[i] | y[i]);
    ASSERT_EQ(KV_PicBufAnd(&a, &b), KV_OK);
    // And runs on the result of Or, so each byte is expected to be (x | y) & y.
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(a.bytes()[i], (x[i] | y[i]) & y[i]);
  }
}

TEST(PicBuf, OrRequiresOneLayout) {
  PicBuf a, b, c, d;
  ASSERT_EQ(KV_PicBufAlloc(&a, 4, 4, 0, 32, 1, true), KV_OK);
  // Rows of 32 bytes instead of 16 keep the same width but change the layout, and either order is
  // refused.
  ASSERT_EQ(KV_PicBufAlloc(&b, 4, 4, 32, 32, 1, false), KV_OK);  // wider rows
  ASSERT_EQ(KV_PicBufAlloc(&c, 4, 3, 0, 32, 1, false), KV_OK);
  ASSERT_EQ(KV_PicBufAlloc(&d, 4, 4, 0, 16, 2, false), KV_OK);
  FillPattern(b, 1);
  EXPECT_EQ(KV_PicBufOr(&a, &b), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufOr(&b, &a), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufOr(&a, &c), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufAnd(&a, &d), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufOr(&a, nullptr), KV_ERR_ARGUMENT);
  // All the refusals leave a's zeroed block untouched.
  for (uint64_t i = 0; i < a.uiSize; ++i) ASSERT_EQ(a.bytes()[i], 0);
}

TEST(PicBuf, Compatibility) {
  PicBuf a, b;
  ASSERT_EQ(KV_PicBufAlloc(&a, 4, 4, 0, 8, 3, false), KV_OK);
  ASSERT_EQ(KV_PicBufAlloc(&b, 4, 4, 0, 12, 3, false), KV_OK);
  // Only modes 0, 3 and 4 report these 8-bit and 12-bit three-component 4x4 pictures as
  // compatible, and a null second picture is not compatible.
  const bool expected[] = {true, false, false, true, true, false, false, false};
  for (uint32_t mode = 0; mode < 8; ++mode)
    EXPECT_EQ(KV_PicBufIsCompatible(&a, &b, mode), expected[mode]) << mode;
  EXPECT_FALSE(KV_PicBufIsCompatible(&a, nullptr, 0));
}

TEST(PicBuf, RawRowCopyAndFill) {
  std::vector<uint8_t> src(5 * 10), dst(5 * 12, 0xCC);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
  // 3 pixels of 3 12-bit components: 18 bytes a row do not fit rows of 10.
  testing::internal::CaptureStdout();
  EXPECT_EQ(KV_CopyRows(dst.data(), 12, src.data(), 10, 3, 12, 3, 6), KV_ERR_ARGUMENT);
  // A refused copy prints this text to standard output and writes nothing to dst.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!");
  EXPECT_EQ(dst[0], 0xCC);
  // 2 pixels of 5 bytes: rows of 10 fit.
  EXPECT_EQ(KV_CopyRows(dst.data(), 12, src.data(), 10, 5, 8, 2, 9), KV_OK);
  for (size_t r = 0; r < 4; ++r)
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(dst[r * 12 + i], i < 10 ? src[r * 10 + i] : 0xCC);
  EXPECT_EQ(dst[4 * 12], 0xCC);  // the partial fifth row is not copied
  EXPECT_EQ(KV_CopyPixels(nullptr, 0, nullptr, 0, 1, 8, 0, 10), KV_OK);
  EXPECT_EQ(KV_FillRows(dst.data(), 12, 7, 1, 16, 6, 12), KV_OK);
  // The fill writes 7 over the first 24 bytes, two rows of 12.
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(dst[i], 7);
  testing::internal::CaptureStdout();
  // A refused fill returns KV_ERR_ARGUMENT and prints the same text.
  EXPECT_EQ(KV_FillRows(dst.data(), 12, 9, 1, 16, 7, 14), KV_ERR_ARGUMENT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!");
}

TEST(PicBuf, FreePtr) {
  // KV_FreePtr returns 0 for a null argument; on a held block it frees the block and sets the
  // pointer to null, and calling it again on that null pointer also returns 0.
  void* p = KV_FreePtr(nullptr) == 0 ? std::malloc(4) : nullptr;
  EXPECT_EQ(KV_FreePtr(&p), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(KV_FreePtr(&p), 0);
}
