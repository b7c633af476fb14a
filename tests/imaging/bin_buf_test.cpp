/*
 * Checks the one-bit-per-pixel buffer: row byte rounding, allocation with its size limit and
 * failure handling, emptiness and fill, and the binary paint kernels that write a colour into 8-
 * or 16-bit pictures where mask bits are set. Every paint kernel, fixed or taking a component
 * count, is wrapped to one PaintFn signature, so one reference loop checks all of them in each
 * paint mode.
 */
#include "imaging/bin_buf.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "support/test_buffers.h"
#include "support/test_planes.h"

using kvtest::BinBuf;

using kvtest::Plane;

namespace {

// True only for a record with no geometry and no data, the state a failed allocation must leave.
bool AllZero(const SKvBinBuf& b) {
  return b.uiWidth == 0 && b.uiHeight == 0 && b.uiWidthBytes == 0 && b.uiSize == 0 && !b.pData;
}

}  // namespace

TEST(BinBuf, RowBytes) {
  struct Case {
    uint32_t width, align, expected;
  };
  // Row bytes are the width in bits rounded up to whole bytes, then up to a multiple of align: 33
  // bits need 5 bytes, rounded to 8; 0xFFFFFFFF bits give 0x20000000 bytes; align 0 gives 0.
  for (const Case& c : {Case{1, 4, 4}, Case{9, 1, 2}, Case{33, 4, 8}, Case{0, 4, 0},
                        Case{100, 4, 16}, Case{0xFFFFFFFFu, 4, 0x20000000u}, Case{5, 0, 0}})
    EXPECT_EQ(KV_GetBinWidthBytes(c.width, c.align), c.expected) << c.width;
}

TEST(BinBuf, AllocationLayoutAndLimits) {
  BinBuf b;
  // Row bytes 0 lets the call choose them: 100 bits take 13 bytes, rounded to 16, so ten rows make
  // 160 bytes, zeroed when the last argument is true.
  ASSERT_EQ(KV_BinBufAlloc(&b, 100, 10, 0, true), KV_OK);
  EXPECT_EQ(b.uiWidthBytes, 16u);
  EXPECT_EQ(b.uiSize, 160u);
  for (uint32_t i = 0; i < b.uiSize; ++i) ASSERT_EQ(b.pData[i], 0);
  b.pData[0] = 0xAB;
  ASSERT_EQ(KV_BinBufAlloc(&b, 1, 3, 0, false), KV_OK);  // smaller: leading bytes kept
  EXPECT_EQ(b.uiWidthBytes, 4u);
  EXPECT_EQ(b.pData[0], 0xAB);

  // Refused geometry: row bytes that cannot hold a row leave the record.
  EXPECT_EQ(KV_BinBufAlloc(&b, 100, 2, 12, true), KV_ERR_ARGUMENT);
  EXPECT_EQ(b.uiWidth, 1u);
  EXPECT_EQ(b.pData[0], 0xAB);

  struct Case {
    uint32_t width, height, rowBytes;
    int rc;
  };
  // Each of these failures leaves the previously allocated 9 by 9 record all zero: zero width or
  // height, 32768 rows of 65536 bytes (2147483648), one row of 2147483647 bytes, or width and
  // height both at their maximum.
  for (const Case& c :
       {Case{4, 0, 0, KV_ERR_NO_MEMORY}, Case{0, 4, 0, KV_ERR_NO_MEMORY},
        Case{8, 32768, 65536, KV_ERR_NO_MEMORY}, Case{8, 1, 0x7FFFFFFF, KV_ERR_NO_MEMORY},
        Case{0xFFFFFFFFu, 0xFFFFFFFFu, 0, KV_ERR_NO_MEMORY}}) {
    BinBuf m;
    ASSERT_EQ(KV_BinBufAlloc(&m, 9, 9, 0, false), KV_OK);
    EXPECT_EQ(KV_BinBufAlloc(&m, c.width, c.height, c.rowBytes, true), c.rc);
    EXPECT_TRUE(AllZero(m));
  }
}

// Right at the size limit the request passes the size test; whether the
// block then comes is up to the allocator.
TEST(BinBuf, SizeJustBelowTheLimitPassesTheTest) {
  BinBuf m;
  // 32767 rows of 65536 bytes make 2147418112, which passes the size test.
  const int rc = KV_BinBufAlloc(&m, 8, 32767, 65536, false);
  EXPECT_TRUE(rc == KV_OK || rc == KV_ERR_NO_MEMORY);
  if (rc == KV_OK) {
    EXPECT_EQ(m.uiSize, 2147418112u);
  }
}

TEST(BinBuf, EmptinessLooksOnlyAtPixelBytes) {
  BinBuf b;
  ASSERT_EQ(KV_BinBufAlloc(&b, 10, 3, 0, true), KV_OK);  // 2 pixel bytes, 2 spare bytes
  EXPECT_TRUE(KV_BinBufIsEmpty(&b));
  // A set bit past the tenth pixel still counts, so the whole last pixel byte is checked, while
  // the spare bytes after it are ignored.
  b.pData[4 + 1] = 0x01;  // a spare bit of row 1's last pixel byte
  EXPECT_FALSE(KV_BinBufIsEmpty(&b));
  b.pData[4 + 1] = 0;
  b.pData[8 + 2] = 0xFF;  // a spare byte of row 2
  EXPECT_TRUE(KV_BinBufIsEmpty(&b));
  KV_BinBufFill(&b, true);
  EXPECT_FALSE(KV_BinBufIsEmpty(&b));
  for (uint32_t i = 0; i < b.uiSize; ++i) ASSERT_EQ(b.pData[i], 0xFF);
  KV_BinBufFill(&b, false);
  EXPECT_TRUE(KV_BinBufIsEmpty(&b));
  EXPECT_TRUE(KV_BinBufIsEmpty(nullptr));
  KV_BinBufFree(&b);
  EXPECT_EQ(b.pData, nullptr);
  // Freeing clears the data pointer but keeps the geometry.
  EXPECT_EQ(b.uiWidth, 10u);
  EXPECT_TRUE(KV_BinBufIsEmpty(&b));
  KV_BinBufFill(&b, true);  // no data: nothing to fill
}

namespace {

template <class T>
using PaintFn = std::function<int(T* dst, uint32_t comps, const T* colour, uint32_t dstRowBytes,
                                  const uint8_t* mask, uint32_t bitOffset, uint32_t maskRowBytes,
                                  uint32_t width, uint64_t pixelCount, int32_t mode)>;

template <class T>
struct PaintCase {
  // Comp kernels take the component count; the entry with 2 sends a two-component count to the
  // same kernel.
  uint32_t comps;  // 5 stands for the n-component kernel
  PaintFn<T> fn;
};

// Fixed kernels have no component parameter, so this wrapper drops the second argument before
// forwarding the rest.
#define KV_PAINT_FIXED(Name) \
  [](auto d, uint32_t, auto k, auto... rest) { return Name(d, k, rest...); }
#define KV_PAINT_COMP(Name) [](auto... all) { return Name(all...); }

template <class T>
std::vector<PaintCase<T>> PaintCases();
template <>
std::vector<PaintCase<uint8_t>> PaintCases() {
  return {{1, KV_PAINT_FIXED(KV_PaintBinary8)},
          {3, KV_PAINT_FIXED(KV_PaintBinary8RGB)},
          {4, KV_PAINT_FIXED(KV_PaintBinary8RGBA)},
          {5, KV_PAINT_COMP(KV_PaintBinary8Comp)},
          {2, KV_PAINT_COMP(KV_PaintBinary8Comp)}};
}
template <>
std::vector<PaintCase<uint16_t>> PaintCases() {
  return {{1, KV_PAINT_FIXED(KV_PaintBinary16)},
          {3, KV_PAINT_FIXED(KV_PaintBinary16RGB)},
          {4, KV_PAINT_FIXED(KV_PaintBinary16RGBA)},
          {5, KV_PAINT_COMP(KV_PaintBinary16Comp)},
          {2, KV_PAINT_COMP(KV_PaintBinary16Comp)}};
}

// Bit b of a row counted from the most significant bit of its first byte.
bool MaskBit(const std::vector<uint8_t>& mask, size_t rowStart, uint32_t b) {
  // Example: bit 11 is mask[rowStart + 1] shifted right by 4.
  return mask[rowStart + b / 8] >> (7 - b % 8) & 1;
}

template <class T>
class PaintBinary : public testing::Test {};
using SampleTypes = testing::Types<uint8_t, uint16_t>;
TYPED_TEST_SUITE(PaintBinary, SampleTypes);

}  // namespace

// Every kernel, mode, bit offset and width against a bit-level reference.
TYPED_TEST(PaintBinary, MatchesABitLevelReference) {
  using T = TypeParam;
  std::mt19937 rng(7);
  for (const auto& k : PaintCases<T>())
    for (int32_t mode : {0, 1, 2})
      for (uint32_t offset : {0u, 3u, 7u, 11u})
        for (uint32_t width : {1u, 5u, 10u, 21u}) {
          // One extra byte per mask row beyond what offset plus width bits need.
          const uint32_t rows = 3, maskRowBytes = (offset + width + 7) / 8 + 1;
          std::vector<uint8_t> mask(maskRowBytes * rows);
          for (auto& m : mask) m = static_cast<uint8_t>(rng());
          std::vector<T> colour(k.comps);
          for (auto& c : colour) c = static_cast<T>(rng());
          Plane<T> pic(width, rows, k.comps);
          pic.Randomize(8 * sizeof(T), width + offset);
          Plane<T> before = pic;
          ASSERT_EQ(k.fn(pic.data(), k.comps, colour.data(), pic.rowBytes(), mask.data(), offset,
                         maskRowBytes, width, uint64_t{width} * rows + width - 1, mode),
                    KV_OK);
          for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < width; ++x) {
              const bool s = MaskBit(mask, y * maskRowBytes, offset + x);
              for (uint32_t c = 0; c < k.comps; ++c) {
                const T old = before.at(x, y, c);
                // Reference per component: mode 0 writes the colour where the mask bit is set and
                // 0 elsewhere, mode 1 ORs the colour in where set and keeps the rest, mode 2 ANDs
                // where set and zeroes the rest.
                const T want = mode == 0   ? (s ? colour[c] : 0)
                               : mode == 1 ? (s ? T(old | colour[c]) : old)
                                           : (s ? T(old & colour[c]) : 0);
                ASSERT_EQ(pic.at(x, y, c), want) << "comps " << k.comps << " mode " << mode
                                                 << " offset " << offset << " width " << width;
              }
            }
          // Row padding must still read 0xA5A5, cut to 0xA5 for 8-bit samples, so no kernel writes
          // past a row.
          EXPECT_TRUE(pic.PaddingIs(T(0xA5A5)));
        }
}

TYPED_TEST(PaintBinary, RefusalsWriteNothing) {
  using T = TypeParam;
  const uint8_t mask[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  for (const auto& k : PaintCases<T>()) {
    Plane<T> pic(10, 2, k.comps);
    pic.Randomize(8 * sizeof(T), 3);
    const Plane<T> before = pic;
    std::vector<T> colour(k.comps, T(1));
    // Modes outside 0 to 2 are not supported.
    EXPECT_EQ(k.fn(pic.data(), k.comps, colour.data(), pic.rowBytes(), mask, 0, 2, 10, 20, 3),
              KV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(k.fn(pic.data(), k.comps, colour.data(), pic.rowBytes(), mask, 0, 2, 10, 20, -1),
              KV_ERR_NOT_SUPPORTED);
    // Mask rows of 1 byte cannot hold 10 pixels.
    EXPECT_EQ(k.fn(pic.data(), k.comps, colour.data(), pic.rowBytes(), mask, 0, 1, 10, 20, 0),
              KV_ERR_ARGUMENT);
    // A pixel count of 9, less than one row of 10, returns KV_OK, and the loop below finds every
    // pixel unchanged.
    EXPECT_EQ(k.fn(pic.data(), k.comps, colour.data(), pic.rowBytes(), mask, 0, 2, 10, 9, 0),
              KV_OK);
    for (uint32_t i = 0; i < 20 * k.comps; ++i)
      ASSERT_EQ(pic.at(i / k.comps % 10, i / k.comps / 10, i % k.comps),
                before.at(i / k.comps % 10, i / k.comps / 10, i % k.comps));
  }
}

TEST(PaintBinary16, ColourBeyondTheSignificantBitsIsWrittenAsIs) {
  uint16_t pic[4] = {1, 2, 3, 4};
  const uint16_t colour = 0xFFFF;
  const uint8_t mask[] = {0xA0};
  // Mask 0xA0 sets pixels 0 and 2 only; mode 0 writes the whole 0xFFFF there and zeroes pixels 1
  // and 3; the 8 is the picture's row bytes, four 16-bit pixels.
  ASSERT_EQ(KV_PaintBinary16(pic, &colour, 8, mask, 0, 1, 4, 4, 0), KV_OK);
  EXPECT_EQ(pic[0], 0xFFFF);
  EXPECT_EQ(pic[1], 0);
  EXPECT_EQ(pic[2], 0xFFFF);
  EXPECT_EQ(pic[3], 0);
}
