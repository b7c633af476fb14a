// Painting sets into masks and pictures, hit tests and the nearest-outline
// pick.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/bin_buf.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_edit.h"
#include "nd2/rle_bin_label.h"
#include "nd2/rle_bin_paint.h"
#include "nd2/rle_label_image.h"
#include "support/rle_fixtures.h"

namespace {

using kvtest::BinBuf;
using kvtest::LabelText;
using kvtest::PicBuf;
using kvtest::RleSet;
using kvtest::TextRows;

// Reads one pixel as an unsigned value. Depths up to 8 bits take one byte, up to 16 (12 included)
// take two, and deeper ones take four. memcpy reads unaligned rows in native byte order, and the
// row offset is formed in 64 bits so y times uiWidthBytes cannot wrap.
uint32_t Pixel(PicBuf& pic, uint32_t x, uint32_t y) {
  const uint8_t* row = pic.bytes() + uint64_t(y) * pic.uiWidthBytes;
  if (pic.uiBpc <= 8) return row[x];
  if (pic.uiBpc <= 16) {
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, row + 4 * x, 4);
  return v;
}

TEST(RleBinSetBits, BytesAndPartialBytes) {
  // Bits run from the most significant bit of each byte: x=6, length 4 sets bits 6 and 7 of byte 0
  // (0x03) and bits 0 and 1 of byte 1 (0xC0); x=7, length 10 gives 0x01, 0xFF and 0x80. A zero
  // length and a negative start leave the row as it was.
  struct Case {
    int32_t x, length;
    uint8_t expected[3];
  } cases[] = {{6, 4, {0x03, 0xC0, 0}}, {8, 16, {0, 0xFF, 0xFF}}, {3, 1, {0x10, 0, 0}},
               {0, 0, {0, 0, 0}},       {2, 3, {0x38, 0, 0}},     {-1, 4, {0, 0, 0}},
               {7, 10, {0x01, 0xFF, 0x80}}};
  for (const Case& c : cases) {
    uint8_t row[3] = {0, 0, 0};
    KV_RleBinSetBits(row, c.x, c.length);
    EXPECT_EQ(std::memcmp(row, c.expected, 3), 0) << c.x << "+" << c.length;
  }
  // Bits are ORed in: 0x81 with bits 2 and 3 (0x30) gives 0xB1.
  uint8_t row[1] = {0x81};
  KV_RleBinSetBits(row, 2, 2);
  EXPECT_EQ(row[0], 0xB1);  // existing bits stay
}

TEST(RleBinPaintMask, MaskMustHoldTheFrame) {
  RleSet set;
  LabelText(set, {"#.........", "..##....##"});
  BinBuf narrow;
  // Nine bits are one short of the ten-pixel frame, so the painter refuses before writing
  // anything.
  ASSERT_EQ(KV_BinBufAlloc(&narrow, 9, 2, 0, false), KV_OK);
  std::memset(narrow.pData, 0x5A, narrow.uiSize);
  EXPECT_EQ(KV_RleBinPaintBitMask(&narrow, &set), KV_ERR_INVALID_DATA);
  EXPECT_EQ(narrow.pData[0], 0x5A);  // untouched

  BinBuf large;
  ASSERT_EQ(KV_BinBufAlloc(&large, 20, 3, 0, false), KV_OK);
  // Filled with ones so the checks show the painter clears the whole mask, rows below the frame
  // included, before setting object bits.
  std::memset(large.pData, 0xFF, large.uiSize);
  ASSERT_EQ(KV_RleBinPaintBitMask(&large, &set), KV_OK);
  // Row 0 has x=0 set (0x80); row 1 has x=2..3 in byte 0 (0x30) and x=8..9 in byte 1 (0xC0).
  EXPECT_EQ(large.pData[0], 0x80);
  EXPECT_EQ(large.pData[large.uiWidthBytes], 0x30);
  EXPECT_EQ(large.pData[large.uiWidthBytes + 1], 0xC0);
  for (uint32_t i = 2 * large.uiWidthBytes; i < large.uiSize; ++i) EXPECT_EQ(large.pData[i], 0);
}

TEST(RleBinPaintMask, FlagFilters) {
  RleSet set;
  LabelText(set, {"#.#.#"});
  // The three one-pixel objects sit at x=0, 2 and 4, which are bits 0x80, 0x20 and 0x08.
  KV_RleBinObjectAt(&set, 1)->uiFlags = KV_RLEBIN_HIDDEN;
  KV_RleBinObjectAt(&set, 2)->uiFlags = 0x3;
  BinBuf mask;
  ASSERT_EQ(KV_BinBufAlloc(&mask, 5, 1, 0, true), KV_OK);
  // The plain painter ignores flags and sets all three.
  ASSERT_EQ(KV_RleBinPaintBitMask(&mask, &set), KV_OK);
  EXPECT_EQ(mask.pData[0], 0xA8);
  // The visible painter drops object 1, which carries KV_RLEBIN_HIDDEN.
  ASSERT_EQ(KV_RleBinPaintBitMaskVisible(&mask, &set), KV_OK);
  EXPECT_EQ(mask.pData[0], 0x88);
  // With these arguments only object 2, flags 0x3, passes the filter.
  ASSERT_EQ(KV_RleBinPaintBitMaskByFlags(&mask, &set, 0x1, KV_RLEBIN_HIDDEN), KV_OK);
  EXPECT_EQ(mask.pData[0], 0x08);
  // Here objects 0 and 1 pass, and object 2, whose flags include 0x2, does not.
  ASSERT_EQ(KV_RleBinPaintBitMaskByFlags(&mask, &set, 0, 0x2), KV_OK);
  EXPECT_EQ(mask.pData[0], 0xA0);
}

TEST(RleBinPaintMask, ObjectsStrayingFromTheFrameAreClipped) {
  RleSet set;
  LabelText(set, {"##", ".#"});
  // A span reaching past the frame and a row below it never leave the mask.
  auto* obj = KV_RleBinObjectAt(&set, 0);
  // NextRow with nullptr yields the first row header, and the spans follow it directly, so +1
  // steps past the header to the first span.
  auto* spans = reinterpret_cast<SKvRleBinSpan*>(KV_RleBinNextRow(obj, nullptr) + 1);
  spans[0].uiLength = 1000;
  // NextRow on the first row gives the second, whose y is moved far below the two-row frame.
  KV_RleBinNextRow(obj, KV_RleBinNextRow(obj, nullptr))->uiY = 5000;
  BinBuf mask;
  ASSERT_EQ(KV_BinBufAlloc(&mask, 2, 2, 1, true), KV_OK);
  ASSERT_EQ(KV_RleBinPaintBitMask(&mask, &set), KV_OK);
  // The first row is clipped to the frame's two pixels (0xC0), and the moved row is dropped.
  EXPECT_EQ(mask.pData[0], 0xC0);
  EXPECT_EQ(mask.pData[1], 0x00);
  KV_RleBinPaintObjectBits(&mask, obj);
  EXPECT_EQ(mask.pData[0], 0xC0);
  PicBuf pic;
  ASSERT_EQ(KV_PicBufAlloc(&pic, 2, 2, 0, 32, 1, true), KV_OK);
  // The picture painter clips likewise: row 0 gets the value 9 and row 1 stays zero.
  ASSERT_EQ(KV_RleBinPaintPicBuf(&pic, &set, 9), KV_OK);
  EXPECT_EQ(Pixel(pic, 1, 0), 9u);
  EXPECT_EQ(Pixel(pic, 1, 1), 0u);
}

TEST(RleBinPaintPicture, IdentifiersAndValuesByDepth) {
  RleSet set;
  LabelText(set, {"#.#.#.#"});
  // Object 3 (x=6) is given id 0 to test how a zero id is painted.
  KV_RleBinObjectAt(&set, 3)->uiId = 0;
  // Each depth lists what a zero id must become: all ones at that depth, so it never reads as
  // background 0.
  struct Case {
    uint32_t bits, zeroId;
  } cases[] = {{8, 255}, {12, 4095}, {16, 65535}, {32, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    PicBuf pic;
    ASSERT_EQ(KV_PicBufAlloc(&pic, 8, 2, 0, c.bits, 1, false), KV_OK);
    // 0x33 everywhere shows that the id painter clears pixels outside the objects, row 1 included.
    std::memset(pic.pData, 0x33, pic.uiSize);
    ASSERT_EQ(KV_RleBinPaintPicBufIds(&pic, &set), KV_OK) << c.bits;
    EXPECT_EQ(Pixel(pic, 0, 0), 1u);
    EXPECT_EQ(Pixel(pic, 1, 0), 0u);  // cleared
    EXPECT_EQ(Pixel(pic, 4, 0), 3u);
    EXPECT_EQ(Pixel(pic, 6, 0), c.zeroId) << c.bits;
    EXPECT_EQ(Pixel(pic, 7, 1), 0u);
    ASSERT_EQ(KV_RleBinPaintPicBuf(&pic, &set, 0xFF0000FF), KV_OK);
    // Only the bits that fit are kept: 0xFF0000FF is stored as 0xFF at 8, 12 and 16 bits (its low
    // 16 bits are 0x00FF) and whole at 32 bits.
    const uint32_t painted = c.bits <= 8 ? 0xFF : c.bits <= 16 ? 0xFF : 0xFF0000FF;
    EXPECT_EQ(Pixel(pic, 2, 0), painted) << c.bits;
  }

  RleSet runs(false);
  ASSERT_EQ(KV_RleBinCopyToRuns(&runs, &set), KV_OK);
  PicBuf pic;
  ASSERT_EQ(KV_PicBufAlloc(&pic, 7, 1, 0, 32, 1, true), KV_OK);
  ASSERT_EQ(KV_RleBinPaintPicBuf(&pic, &runs, 0), KV_OK);
  // Painted with value 0 at 32 bits, a run-form set's pixels read 0x00FFFFFF, not zero.
  EXPECT_EQ(Pixel(pic, 0, 0), 0x00FFFFFFu);
}

TEST(RleBinPaintPicture, RefusedTargets) {
  RleSet set;
  LabelText(set, {"#.", ".#"});
  PicBuf small, rgb, shortRows;
  // small has one row for a two-row frame, rgb has three components, and shortRows claims 3 bytes
  // per row where two 32-bit pixels need 8; both painters refuse all three.
  ASSERT_EQ(KV_PicBufAlloc(&small, 2, 1, 0, 8, 1, true), KV_OK);
  ASSERT_EQ(KV_PicBufAlloc(&rgb, 2, 2, 0, 8, 3, true), KV_OK);
  ASSERT_EQ(KV_PicBufAlloc(&shortRows, 2, 2, 0, 32, 1, true), KV_OK);
  shortRows.uiWidthBytes = 3;  // rows claimed shorter than two pixels
  for (SKvPicBuf* pic : {static_cast<SKvPicBuf*>(&small), static_cast<SKvPicBuf*>(&rgb),
                         static_cast<SKvPicBuf*>(&shortRows)}) {
    EXPECT_EQ(KV_RleBinPaintPicBuf(pic, &set, 1), KV_ERR_INVALID_DATA);
    EXPECT_EQ(KV_RleBinPaintPicBuf816(pic, &set, 1), KV_ERR_INVALID_DATA);
  }
  // A null picture or mask is refused with the same code.
  EXPECT_EQ(KV_RleBinPaintPicBuf(nullptr, &set, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_RleBinPaintBitMask(nullptr, &set), KV_ERR_INVALID_DATA);
}

TEST(RleBinPaintPicture, Painter816KeepsTheBackgroundAndHidesHidden) {
  RleSet set;
  LabelText(set, {"#.#.#"});
  // Id 256 has low byte 0, the case the 8-bit painter turns into all ones.
  KV_RleBinObjectAt(&set, 0)->uiId = 256;
  KV_RleBinObjectAt(&set, 2)->uiFlags = KV_RLEBIN_HIDDEN;
  PicBuf bytes, words, fourBits;
  ASSERT_EQ(KV_PicBufAlloc(&bytes, 5, 1, 0, 8, 1, false), KV_OK);
  // Unlike the id painter above, this painter leaves background pixels at 7.
  std::memset(bytes.pData, 7, bytes.uiSize);
  ASSERT_EQ(KV_RleBinPaintPicBuf816Ids(&bytes, &set), KV_OK);
  EXPECT_EQ(Pixel(bytes, 0, 0), 255u);  // low byte 0 gives all ones
  EXPECT_EQ(Pixel(bytes, 1, 0), 7u);
  EXPECT_EQ(Pixel(bytes, 2, 0), 2u);
  EXPECT_EQ(Pixel(bytes, 4, 0), 7u);    // hidden
  // At 12 bits the pixels are words, so id 256 is written unchanged.
  ASSERT_EQ(KV_PicBufAlloc(&words, 5, 1, 0, 12, 1, true), KV_OK);
  ASSERT_EQ(KV_RleBinPaintPicBuf816Ids(&words, &set), KV_OK);
  EXPECT_EQ(Pixel(words, 0, 0), 256u);

  // Runs of a byte picture of fewer than 8 bits are painted as bytes, never
  // as words that would pass the row.
  RleSet runs(false);
  ASSERT_EQ(KV_RleBinCopyToRuns(&runs, &set), KV_OK);
  // With a depth of 4, Pixel reads one byte per pixel, and the run at x=4 painted with value 0
  // comes out as 255.
  ASSERT_EQ(KV_PicBufAlloc(&fourBits, 5, 1, 5, 4, 1, true), KV_OK);
  ASSERT_EQ(KV_RleBinPaintPicBuf816(&fourBits, &runs, 0), KV_OK);
  EXPECT_EQ(Pixel(fourBits, 4, 0), 255u);
}

TEST(RleBinHitTest, PriorityAndHiddenRules) {
  // A and B: two copies of one object, A first.
  RleSet one;
  LabelText(one, {"##.", "..."});
  // Each case gives the flags of copies A (index 0) and B (index 1) and the index a hit at (1,0)
  // must report, 99 meaning none. Equal flags 0 or 1 pick A, and flag 1 on B alone picks B. Flag
  // 0x40 makes a copy unhittable, so with both at 0x40 nothing is found.
  struct Case {
    uint32_t flagsA, flagsB, expected;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {0x40, 0, 1}, {1, 1, 0}, {0x40, 0x40, 99}};
  for (const Case& c : cases) {
    RleSet two;
    // The same frame as the source, so both copies fit.
    KV_RleBinSetSize(&two, 3, 2);
    SKvRleBinObject* obj = KV_RleBinObjectAt(&one, 0);
    obj->uiFlags = c.flagsA;
    ASSERT_EQ(KV_RleBinAddObject(&two, obj, nullptr), KV_OK);
    obj->uiFlags = c.flagsB;
    ASSERT_EQ(KV_RleBinAddObject(&two, obj, nullptr), KV_OK);
    // 99 is a sentinel: a miss must leave index untouched.
    uint32_t index = 99;
    SKvRleBinObject* hit = nullptr;
    const bool found = KV_RleBinHitTest(&two, 1, 0, &index, &hit);
    EXPECT_EQ(found, c.expected != 99);
    EXPECT_EQ(index, c.expected) << c.flagsA << "/" << c.flagsB;
    uint32_t first = 99;
    // The First variant ignores flags and returns object 0 in every case.
    EXPECT_TRUE(KV_RleBinHitTestFirst(&two, 1, 0, &first, nullptr));
    EXPECT_EQ(first, 0u);
  }
}

TEST(RleBinHitTest, GapsAndRowsFoundByTheirY) {
  RleSet set;
  LabelText(set, {"#.#", "###"});
  const SKvRleBinObject* obj = KV_RleBinObjectAt(&set, 0);
  // The box spans x=0..2 in row 0, but only x=0 and x=2 are pixels.
  EXPECT_TRUE(KV_RleBinObjectHitTest(obj, 2, 0));
  EXPECT_FALSE(KV_RleBinObjectHitTest(obj, 1, 0));  // inside the box, between spans
  EXPECT_FALSE(KV_RleBinObjectHitTest(obj, -1, 0));
  EXPECT_FALSE(KV_RleBinObjectHitTest(nullptr, 0, 0));
  // (5,5) lies outside the 3 x 2 frame.
  EXPECT_FALSE(KV_RleBinHitTest(&set, 5, 5, nullptr, nullptr));

  // Objects of label pictures lack rows without pixels.
  PicBuf pic;
  // Both '5' pixels form one object with rows 0 and 2 only, so row 1 must be found by comparing y,
  // not by indexing from the box top.
  kvtest::PictureFromText(pic, {"5..", "...", ".5."});
  RleSet labels;
  ASSERT_EQ(KV_RleBinFromLabelPicBuf(&labels, &pic), KV_OK);
  EXPECT_TRUE(KV_RleBinHitTest(&labels, 1, 2, nullptr, nullptr));
  EXPECT_FALSE(KV_RleBinHitTest(&labels, 0, 1, nullptr, nullptr));
}

TEST(RleBinHitTest, CornerGrids) {
  RleSet set;
  LabelText(set, {"#..", "...", ".##", ".##"});
  uint8_t* grid = nullptr;
  uint32_t size = 0;
  // A one-pixel object's grid has 2 x 2 corners, all 1.
  KV_RleBinCornerGrid(KV_RleBinObjectAt(&set, 0), &grid, &size);
  ASSERT_EQ(size, 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(grid[i], 1);
  KV_RleBinCornerGrid(KV_RleBinObjectAt(&set, 1), &grid, &size);
  ASSERT_EQ(size, 9u);
  // The 2 x 2 block gives a 3 x 3 grid: outer corners 1, edge midpoints 2, inner point 0.
  const uint8_t square[9] = {1, 2, 1, 2, 0, 2, 1, 2, 1};
  EXPECT_EQ(std::memcmp(grid, square, 9), 0);
  // A smaller grid reuses the buffer.
  uint8_t* kept = grid;
  KV_RleBinCornerGrid(KV_RleBinObjectAt(&set, 0), &grid, &size);
  EXPECT_EQ(grid, kept);
  EXPECT_EQ(size, 9u);
  // An inverted box (left INT32_MAX, right INT32_MIN) leaves the buffer as it is, and its outline
  // distance is the 1e10 sentinel.
  SKvRleBinObject empty{1, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 36, 0, 36, 0};
  KV_RleBinCornerGrid(&empty, &grid, &size);
  EXPECT_EQ(grid, kept);
  EXPECT_EQ(KV_RleBinDistanceToOutline(0, 0, &empty, &grid, &size), 1e10);
  // A box past 32-bit grid sizes gives no grid rather than a wrong one.
  SKvRleBinObject huge{1, 0, 0, 70000, 70000, 36, 0, 36, 0};
  KV_RleBinCornerGrid(&huge, &grid, &size);
  EXPECT_EQ(grid, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(RleBinHitTest, PickNearestOutline) {
  RleSet set;
  std::vector<std::string> art(12, std::string(12, '.'));
  // A single pixel at (10,10) in a 12 x 12 frame.
  art[10][10] = '#';
  LabelText(set, art);
  uint32_t index = 9;
  SKvRleBinObject* obj = nullptr;
  double distance = 0;
  // The pixel's right edge is x=11, so the point at x=15.5 on its middle row is 15.5 - 11 = 4.5
  // away.
  EXPECT_TRUE(KV_RleBinPickNearest(&set, &index, &obj, &distance, 15.5, 10.5, 2.0));
  EXPECT_EQ(index, 0u);
  EXPECT_DOUBLE_EQ(distance, 4.5);
  // At x=17 the gap of 6 is beyond what tolerance 2.0 admits.
  EXPECT_FALSE(KV_RleBinPickNearest(&set, &index, &obj, &distance, 17, 10.5, 2.0));
  // A near-zero tolerance, a NaN coordinate and a huge coordinate are each refused; null outputs
  // are allowed.
  EXPECT_FALSE(KV_RleBinPickNearest(&set, nullptr, nullptr, nullptr, 10, 10, 0.000001));
  EXPECT_FALSE(KV_RleBinPickNearest(&set, nullptr, nullptr, nullptr, NAN, 10, 1.0));
  EXPECT_FALSE(KV_RleBinPickNearest(&set, nullptr, nullptr, nullptr, 1e300, 10, 1.0));
  KV_RleBinObjectAt(&set, 0)->uiFlags = KV_RLEBIN_HIDDEN;
  // A hidden object is not picked even when the point lies on it.
  EXPECT_FALSE(KV_RleBinPickNearest(&set, nullptr, nullptr, nullptr, 10.5, 10.5, 1.0));
}

TEST(RleBinHitTest, PicksNearHugeObjectsLookOnlyWithinReach) {
  // Two pixels at opposite corners of a 60001-pixel square box: the pick
  // builds corners only within its tolerance, not 3.6 G of them.
  SKvRleBinObject* objects[1] = {};
  uint32_t capacities[1] = {};
  // Label 0 gets a one-pixel run at (0,0) and then one at (60000,60000), growing objects[0] and
  // capacities[0].
  KV_RleBinAddRunToLabel(objects, capacities, 0, 0, 0, 1, 0);
  ASSERT_NE(KV_RleBinAddRunToLabel(objects, capacities, 0, 60000, 60000, 1, 0), nullptr);
  RleSet set;
  KV_RleBinSetSize(&set, 60001, 60001);
  ASSERT_EQ(KV_RleBinAddObject(&set, objects[0], nullptr), KV_OK);
  KV_Free(objects[0]);
  double distance = 0;
  // The point is 60003.5 - 60001 = 2.5 from the far pixel's right edge.
  EXPECT_TRUE(KV_RleBinPickNearest(&set, nullptr, nullptr, &distance, 60003.5, 60000.5, 1.0));
  EXPECT_DOUBLE_EQ(distance, 2.5);
  // The box centre lies far from both pixels, so nothing is within reach.
  EXPECT_FALSE(KV_RleBinPickNearest(&set, nullptr, nullptr, nullptr, 30000.5, 30000.5, 1.0));
}

}  // namespace
