// Labelling pictures and masks into objects, and runs into run-form sets.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/bin_buf.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_label.h"
#include "support/rle_fixtures.h"

namespace {

using kvtest::LabelText;
using kvtest::PaintText;
using kvtest::PicBuf;
using kvtest::RleSet;
using kvtest::TextRows;

struct LabelCase {
  const char* name;
  TextRows picture;
  uint32_t connectivity;
  TextRows objects;  // identifiers painted back
};

class RleBinLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(RleBinLabel, ObjectsAndNumbering) {
  RleSet set;
  LabelText(set, GetParam().picture, GetParam().connectivity);
  EXPECT_EQ(PaintText(set), GetParam().objects);
  // Every object starts with flags 0 and a row for each y of its box.
  for (uint32_t i = 0; i < set.uiObjectCount; ++i) {
    const SKvRleBinObject* obj = KV_RleBinObjectAt(&set, i);
    EXPECT_EQ(obj->uiFlags, 0u);
    EXPECT_EQ(obj->uiId, i + 1);
    EXPECT_EQ(obj->uiRowCount, uint32_t(obj->iBottom - obj->iTop + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RleBinLabel,
    testing::Values(
        LabelCase{"AllZero", {"....", "...."}, 8, {"....", "...."}},
        LabelCase{"CornerTouch8", {"#.", ".#"}, 8, {"1.", ".1"}},
        LabelCase{"CornerTouch4", {"#.", ".#"}, 4, {"1.", ".2"}},
        // Arms meeting only in a lower row: one object, numbered by its top-left run.
        LabelCase{"UShape", {"#.#.#", "#.#.#", "###.#"}, 8, {"1.1.2", "1.1.2", "111.2"}},
        // Place by the top row's leftmost run: (5, 0) before (0, 3).
        LabelCase{"FirstAppearance", {".....#", "......", "......", "#....."}, 8,
                  {".....1", "......", "......", "2....."}},
        LabelCase{"FullRows", {"####", "...."}, 8, {"1111", "...."}},
        // A spiral whose labels chain through several merges.
        LabelCase{"Chains", {"#.#.#.#", "#.#.#.#", "#######", "......#", "#######"}, 4,
                  {"1.1.1.1", "1.1.1.1", "1111111", "......1", "1111111"}},
        LabelCase{"Comb", {"#.#.#.#.", "........", "########"}, 8,
                  {"1.2.3.4.", "........", "55555555"}}),
    [](const testing::TestParamInfo<LabelCase>& info) { return info.param.name; });

TEST(RleBinLabelPicture, ValueAndDepths) {
  PicBuf pic;
  kvtest::PictureFromText(pic, {"3.3", "3.7"});
  RleSet set;
  ASSERT_EQ(KV_RleBinLabelPicBufValue(&set, &pic, 3, 8), KV_OK);
  EXPECT_EQ(PaintText(set), (TextRows{"1.2", "1.."}));
  // Byte samples never equal 300.
  ASSERT_EQ(KV_RleBinLabelPicBufValue(&set, &pic, 300, 8), KV_OK);
  EXPECT_EQ(set.uiObjectCount, 0u);

  // 16- and 32-bit pictures are read with their own sample widths.
  for (uint32_t bits : {12u, 16u, 32u}) {
    PicBuf wide;
    ASSERT_EQ(KV_PicBufAlloc(&wide, 4, 1, 0, bits, 1, true), KV_OK);
    const uint32_t bytes = bits <= 16 ? 2 : 4;
    const uint32_t value = 0x100;
    std::memcpy(wide.bytes() + 3 * bytes, &value, bytes == 2 ? 2 : 4);
    RleSet labelled;
    ASSERT_EQ(KV_RleBinLabelPicBuf(&labelled, &wide, 8), KV_OK) << bits;
    EXPECT_EQ(PaintText(labelled), (TextRows{"...1"})) << bits;
  }
}

TEST(RleBinLabelPicture, RefusedPicturesLeaveTheSetAlone) {
  PicBuf pic;
  ASSERT_EQ(KV_PicBufAlloc(&pic, 4, 2, 0, 8, 3, true), KV_OK);
  RleSet set;
  LabelText(set, {"#.#"});
  EXPECT_EQ(KV_RleBinLabelPicBuf(&set, &pic, 8), KV_ERR_INVALID_DATA);  // three components
  EXPECT_EQ(KV_RleBinLabelPicBuf(nullptr, &pic, 8), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_RleBinLabelPicBuf(&set, nullptr, 8), KV_ERR_INVALID_DATA);

  // Rows that do not fit the block claimed for them are not read.
  PicBuf shortRows;
  ASSERT_EQ(KV_PicBufAlloc(&shortRows, 4, 2, 0, 16, 1, true), KV_OK);
  shortRows.uiWidthBytes = 4;
  EXPECT_EQ(KV_RleBinLabelPicBuf(&set, &shortRows, 8), KV_ERR_INVALID_DATA);
  EXPECT_EQ(PaintText(set), (TextRows{"1.2"}));
}

TEST(RleBinLabelPicture, FrameLimitsTheLabelledArea) {
  PicBuf pic;
  kvtest::PictureFromText(pic, {"#..#", "....", "#..."});
  RleSet set;
  KV_RleBinSetSize(&set, 3, 2);
  ASSERT_EQ(KV_RleBinLabelPicBuf(&set, &pic, 8), KV_OK);
  EXPECT_EQ(PaintText(set), (TextRows{"1..", "..."}));
}

TEST(RleBinLabelPicture, LabelPictureNumbersByValue) {
  PicBuf pic;
  kvtest::PictureFromText(pic, {"7.3", "...", "7.."});
  RleSet set;
  ASSERT_EQ(KV_RleBinFromLabelPicBuf(&set, &pic), KV_OK);
  EXPECT_EQ(PaintText(set), (TextRows{"2.1", "...", "2.."}));
  // Value 7 is one object of two rows, without a row for y = 1.
  EXPECT_EQ(KV_RleBinObjectAt(&set, 1)->uiRowCount, 2u);

  PicBuf odd;
  ASSERT_EQ(KV_PicBufAlloc(&odd, 3, 2, 0, 12, 1, true), KV_OK);
  ASSERT_EQ(KV_RleBinFromLabelPicBuf(&set, &odd), KV_OK);
  EXPECT_EQ(set.uiObjectCount, 0u);
  EXPECT_EQ(set.uiWidth, 3u);
}

TEST(RleBinLabelPicture, GrowsPastItsFirstBuffers) {
  // Over 8192 runs and 128 KiB of objects: a checkerboard of single pixels.
  const uint32_t side = 160;
  PicBuf pic;
  ASSERT_EQ(KV_PicBufAlloc(&pic, side, side, 0, 8, 1, true), KV_OK);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) pic.bytes()[y * pic.uiWidthBytes + x] = (x + y) % 2 == 0;
  RleSet set;
  ASSERT_EQ(KV_RleBinLabelPicBuf(&set, &pic, 4), KV_OK);
  EXPECT_EQ(set.uiObjectCount, side * side / 2);
  EXPECT_GT(set.uiDataSize, 131072u);
  const SKvRleBinObject* last = KV_RleBinObjectAt(&set, set.uiObjectCount - 1);
  EXPECT_EQ(last->uiId, side * side / 2);
  EXPECT_EQ(last->uiFlags, 0u);
  EXPECT_EQ(set.uiLastObject, uint32_t(reinterpret_cast<const uint8_t*>(last) - set.pObjects));
  // With 8-connectivity the board is one object.
  ASSERT_EQ(KV_RleBinLabelPicBuf(&set, &pic, 8), KV_OK);
  EXPECT_EQ(set.uiObjectCount, 1u);
}

TEST(RleBinLabelPicture, CombsWithManyLabelPairs) {
  // Rows of 1024 teeth joined by the row below, again and again: a label
  // pair per tooth, all resolved at once.
  const uint32_t width = 2048, height = 1023;
  PicBuf pic;
  ASSERT_EQ(KV_PicBufAlloc(&pic, width, height, 0, 8, 1, true), KV_OK);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      pic.bytes()[uint64_t(y) * pic.uiWidthBytes + x] = y % 3 == 1 || (y % 3 == 0 && x % 2 == 0);
  RleSet set;
  ASSERT_EQ(KV_RleBinLabelPicBuf(&set, &pic, 8), KV_OK);
  EXPECT_EQ(set.uiObjectCount, 341u);  // each comb with its back
}

TEST(RleBinLabelRuns, RunFormSetsLabelInPlace) {
  PicBuf pic;
  kvtest::PictureFromText(pic, {"##..", "..#.", "...."});
  RleSet runs(false);
  ASSERT_EQ(KV_RleBinFromPicBuf(&runs, &pic), KV_OK);
  EXPECT_FALSE(runs.bObjects);
  EXPECT_EQ(runs.uiRunCount, 2u);
  ASSERT_EQ(KV_RleBinLabelRuns(&runs), KV_OK);
  EXPECT_TRUE(runs.bObjects);
  EXPECT_EQ(runs.pRowIndex, nullptr);
  EXPECT_EQ(PaintText(runs), (TextRows{"11..", "..1.", "...."}));

  // A row index that points past the runs is refused.
  RleSet broken(false);
  ASSERT_EQ(KV_RleBinFromPicBuf(&broken, &pic), KV_OK);
  broken.pRowIndex[2] = {5, 1};
  EXPECT_EQ(KV_RleBinLabelRuns(&broken), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_RleBinLabelRuns(&runs), KV_ERR_INVALID_DATA);  // already objects
}

TEST(RleBinLabelRuns, EqualRunLength) {
  PicBuf pic;
  kvtest::PictureFromText(pic, {"1122", "3333"});
  EXPECT_EQ(KV_RleBinEqualRunLength(&pic, 0, 0), 2u);
  EXPECT_EQ(KV_RleBinEqualRunLength(&pic, 0, 3), 1u);
  EXPECT_EQ(KV_RleBinEqualRunLength(&pic, 1, 1), 3u);
  EXPECT_EQ(KV_RleBinEqualRunLength(&pic, 2, 0), 0u);
  EXPECT_EQ(KV_RleBinEqualRunLength(&pic, 0, 4), 0u);
}

// A mask from text ('#' set).
void MaskFromText(kvtest::BinBuf& mask, const TextRows& rows) {
  ASSERT_EQ(KV_BinBufAlloc(&mask, uint32_t(rows[0].size()), uint32_t(rows.size()), 0, true), KV_OK);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') mask.pData[y * mask.uiWidthBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
}

TEST(RleBinLabelMask, MasksLabelRunAndMakeOneObject) {
  kvtest::BinBuf mask;
  const TextRows art = {"##.......#", "..........", ".#.......#"};
  MaskFromText(mask, art);
  RleSet set;
  ASSERT_EQ(KV_RleBinFromBinBuf(&set, &mask), KV_OK);
  EXPECT_EQ(PaintText(set), (TextRows{"11.......2", "..........", ".3.......4"}));

  RleSet runs(false);
  ASSERT_EQ(KV_RleBinFromBinBuf(&runs, &mask), KV_OK);
  EXPECT_EQ(runs.uiRunCount, 4u);
  EXPECT_EQ(runs.pRowIndex[2].uiFirst, 2u);

  SKvRleBinObject* obj = nullptr;
  ASSERT_EQ(KV_RleBinObjectFromBinBuf(&obj, &mask), KV_OK);
  EXPECT_EQ(obj->uiId, 0u);
  EXPECT_EQ(obj->uiRowCount, 2u);  // rows without pixels are left out
  EXPECT_EQ(obj->iLeft, 0);
  EXPECT_EQ(obj->iRight, 9);
  EXPECT_EQ(obj->iBottom, 2);
  EXPECT_EQ(obj->uiSize, 36u + 8u * (2 + 4));
  EXPECT_EQ(kvtest::ObjectText(obj, 10, 3), (TextRows{"##.......#", "..........", ".#.......#"}));
  // A second call replaces the object.
  ASSERT_EQ(KV_RleBinObjectFromBinBuf(&obj, &mask), KV_OK);
  KV_Free(obj);

  mask.uiWidthBytes = 1;  // rows shorter than the width
  EXPECT_EQ(KV_RleBinLabelBinBuf(&set, &mask), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_RleBinObjectFromBinBuf(nullptr, &mask), KV_ERR_ARGUMENT);
}

TEST(RleBinLabelSteps, MergeAndResolve) {
  // Row 0: runs labelled 1 and 2; row 1: one run touching both.
  SKvRleBinRun runs[3] = {{1, 0, 0, 2}, {2, 0, 4, 1}, {0, 1, 1, 3}};
  const SKvRleBinRowIndex rows[2] = {{2, 0}, {1, 2}};
  SKvRleBinEquivalences eq{};
  EXPECT_EQ(KV_RleBinMergeRows(&eq, 3, runs, rows, 1, 0, 8), 3u);
  EXPECT_EQ(runs[2].uiLabel, 1u);
  ASSERT_EQ(eq.uiCount, 1u);
  EXPECT_EQ(eq.pPairs[0], 1u);
  EXPECT_EQ(eq.pPairs[1], 2u);
  // With 4-connectivity the run ending at x = 3 does not reach x = 4.
  runs[2].uiLabel = 0;
  EXPECT_EQ(KV_RleBinMergeRows(&eq, 3, runs, rows, 1, 0, 4), 3u);
  EXPECT_EQ(KV_RleBinResolveLabels(&eq, 3, runs), KV_OK);
  EXPECT_EQ(runs[1].uiLabel, 1u);
  KV_RleBinFreeEquivalences(&eq);

  // Equal labels record nothing; the table grows past its first block.
  EXPECT_EQ(KV_RleBinAddEquivalence(&eq, 4, 4), KV_OK);
  EXPECT_EQ(eq.uiCount, 0u);
  for (uint32_t i = 1; i <= 40000; ++i) ASSERT_EQ(KV_RleBinAddEquivalence(&eq, i + 1, i), KV_OK);
  EXPECT_EQ(eq.uiCount, 40000u);
  SKvRleBinRun chain[2] = {{1, 0, 0, 1}, {40001, 9, 0, 1}};
  EXPECT_EQ(KV_RleBinResolveLabels(&eq, 2, chain), KV_OK);
  EXPECT_EQ(chain[1].uiLabel, 1u);
  KV_RleBinFreeEquivalences(&eq);
}

TEST(RleBinLabelSteps, AppendedRunsKeepCallerBytesLast) {
  RleSet set(true, 8);
  const SKvRleBinRun a{1, 2, 3, 4}, b{1, 2, 9, 1}, c{1, 3, 0, 2};
  ASSERT_EQ(KV_RleBinNewObject(&set, &a, nullptr), KV_OK);
  auto* data = static_cast<uint8_t*>(KV_RleBinObjectUserData(&set, 1));
  ASSERT_NE(data, nullptr);
  std::memcpy(data, "callers!", 8);
  uint32_t capacity = 0;
  ASSERT_EQ(KV_RleBinAppendRun(&set, &b, &capacity), KV_OK);
  ASSERT_EQ(KV_RleBinAppendRun(&set, &c, &capacity), KV_OK);
  EXPECT_EQ(capacity, set.uiObjectCapacity);
  const SKvRleBinObject* obj = KV_RleBinObjectAt(&set, 0);
  EXPECT_EQ(obj->uiSize, 36u + 8 + 16 + 16 + 8);
  EXPECT_EQ(obj->iLeft, 0);
  EXPECT_EQ(obj->iRight, 9);
  EXPECT_EQ(obj->iBottom, 3);
  EXPECT_EQ(std::memcmp(KV_RleBinObjectUserData(&set, 1), "callers!", 8), 0);
  RleSet empty;
  EXPECT_EQ(KV_RleBinAppendRun(&empty, &a, nullptr), KV_ERR_INVALID_DATA);
}

TEST(RleBinLabelPicture, RandomPicturesMatchAFloodFill) {
  // Labelling against a plain pixel flood fill on random pictures.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    const uint32_t w = 1 + random() % 40, h = 1 + random() % 30;
    const uint32_t conn = round % 2 == 0 ? 8 : 4;
    PicBuf pic;
    ASSERT_EQ(KV_PicBufAlloc(&pic, w, h, 0, 8, 1, true), KV_OK);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) pic.bytes()[y * pic.uiWidthBytes + x] = random() % 3 == 0;
    std::vector<uint32_t> label(w * h, 0);
    uint32_t next = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        if (!pic.bytes()[y * pic.uiWidthBytes + x] || label[y * w + x]) continue;
        ++next;
        std::vector<std::pair<int, int>> stack{{int(x), int(y)}};
        label[y * w + x] = next;
        while (!stack.empty()) {
          auto [px, py] = stack.back();
          stack.pop_back();
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              if (conn == 4 && dx != 0 && dy != 0) continue;
              const int nx = px + dx, ny = py + dy;
              if (nx < 0 || ny < 0 || nx >= int(w) || ny >= int(h)) continue;
              if (!pic.bytes()[ny * pic.uiWidthBytes + nx] || label[ny * w + nx]) continue;
              label[ny * w + nx] = next;
              stack.push_back({nx, ny});
            }
        }
      }
    RleSet set;
    ASSERT_EQ(KV_RleBinLabelPicBuf(&set, &pic, conn), KV_OK);
    ASSERT_EQ(set.uiObjectCount, next);
    // The flood numbers regions by their first pixel in scan order, which is
    // the first run of the labelling's numbering too.
    const TextRows painted = PaintText(set);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t v = label[y * w + x];
        const char c = v == 0 ? '.' : v < 10 ? char('0' + v) : v < 36 ? char('a' + v - 10) : '#';
        ASSERT_EQ(painted[y][x], c) << round << " " << x << "," << y;
      }
  }
}

}  // namespace
