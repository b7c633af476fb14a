// Label images to objects numbered by their label values.

#include <gtest/gtest.h>

#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_record.h"
#include "nd2/rle_label_image.h"
#include "support/rle_fixtures.h"

namespace {

using kvtest::ObjectText;
using kvtest::PicBuf;
using kvtest::RleSet;
using kvtest::TextRows;

// Label value k becomes the object with identifier k, for k from 1 to the count of 3. Labels 1 and
// 3 never appear in the picture, so their objects have no rows and an inverted box of INT32_MAX
// left and INT32_MIN bottom.
TEST(RleLabelImage, ObjectPerLabelWithEmptyOnes) {
  PicBuf pic;
  kvtest::PictureFromText(pic, {"22..2", ".....", "..222"});
  RleSet set;
  ASSERT_EQ(KV_RleBinFromLabelImage(&set, &pic, 3), KV_OK);
  ASSERT_EQ(set.uiObjectCount, 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(KV_RleBinObjectAt(&set, i)->uiId, i + 1);
  for (uint32_t i : {0u, 2u}) {
    const SKvRleBinObject* empty = KV_RleBinObjectAt(&set, i);
    EXPECT_EQ(empty->uiRowCount, 0u);
    EXPECT_EQ(empty->iLeft, INT32_MAX);
    EXPECT_EQ(empty->iBottom, INT32_MIN);
  }
  const SKvRleBinObject* two = KV_RleBinObjectAt(&set, 1);
  EXPECT_EQ(two->uiRowCount, 2u);  // no row for y = 1
  // The second row starts after the 36-byte header and the first row's 24 bytes: 8 for the row
  // plus 8 for each of its two runs.
  EXPECT_EQ(two->uiLastRow, 36u + 24);
  EXPECT_EQ(ObjectText(two, 5, 3), (TextRows{"##..#", ".....", "..###"}));
  EXPECT_EQ(two->iRight, 4);  // the stretch reaching the row's end
  // The set is a sound set: it survives its own record.
  const uint64_t length = KV_RleBinSerialize(&set, nullptr);
  std::vector<uint8_t> record(length);
  KV_RleBinSerialize(&set, record.data());
  RleSet loaded;
  EXPECT_EQ(KV_RleBinDeserialize(&loaded, record.data(), record.size()), KV_OK);
}

// Covers 16- and 32-bit label pictures, where 70000 lies past the count of 2 and must not make an
// object. A 12-bit depth is refused and leaves the set as it was.
TEST(RleLabelImage, DepthsAndValuesPastTheCount) {
  for (uint32_t bits : {16u, 32u}) {
    PicBuf pic;
    ASSERT_EQ(KV_PicBufAlloc(&pic, 3, 1, 0, bits, 1, true), KV_OK);
    const uint32_t values[3] = {1, 70000, 1};
    // Samples are packed at bits/8 bytes per pixel in the single row.
    for (int x = 0; x < 3; ++x) std::memcpy(pic.bytes() + x * (bits / 8), &values[x], bits / 8);
    RleSet set;
    // Values above the count (70000, or its low 16 bits 4464) are background.
    ASSERT_EQ(KV_RleBinFromLabelImage(&set, &pic, 2), KV_OK) << bits;
    EXPECT_EQ(ObjectText(KV_RleBinObjectAt(&set, 0), 3, 1), (TextRows{"#.#"})) << bits;
  }
  PicBuf twelve;
  ASSERT_EQ(KV_PicBufAlloc(&twelve, 3, 1, 0, 12, 1, true), KV_OK);
  RleSet set;
  kvtest::LabelText(set, {"#"});
  // Depth 12 is refused as an argument error, and the set keeps the one object it had.
  EXPECT_EQ(KV_RleBinFromLabelImage(&set, &twelve, 2), KV_ERR_ARGUMENT);
  EXPECT_EQ(set.uiObjectCount, 1u);
  // With a null set the call returns OK, even though the 12-bit picture would otherwise be
  // refused.
  EXPECT_EQ(KV_RleBinFromLabelImage(nullptr, &twelve, 2), KV_OK);
  EXPECT_EQ(KV_RleBinFromLabelImage(&set, &twelve, 0xFFFFFFFF), KV_ERR_ARGUMENT);
}

// Label 1 fills every even x of row 0 in a 400 by 2 picture. That is 200 one-pixel runs in one
// row, far more than the first room the collector was given.
TEST(RleLabelImage, ListsGrowAndLargeCountsFailCleanly) {
  // A label with more runs than the first room, growing step by step.
  PicBuf pic;
  ASSERT_EQ(KV_PicBufAlloc(&pic, 400, 2, 0, 8, 1, true), KV_OK);
  for (uint32_t x = 0; x < 400; x += 2) pic.bytes()[x] = 1;
  SKvRleLabelCollector collector;
  ASSERT_EQ(KV_RleLabelCollectorInit(&collector, 1, 4, 0), KV_OK);
  ASSERT_EQ(KV_RleLabelCollect8(&collector, &pic), KV_OK);
  EXPECT_EQ(collector.vectLabels[1].uiRunCount, 200u);
  EXPECT_EQ(collector.vectLabels[1].uiRowCount, 1u);
  RleSet set;
  ASSERT_EQ(KV_RleBinBuildFromCollector(&collector, &set), KV_OK);
  // One row with 200 runs takes the 36 header bytes plus 8 for the row and 8 per run, that is 36 +
  // 8 × 201.
  EXPECT_EQ(set.uiDataSize, 36u + 8 * 201);

  SKvRleLabelCollector huge;
  // A label count of 0xFFFFFFFF cannot be allocated and must come back as no-memory. This relies
  // on the sanitizer option that lets huge requests return null.
  EXPECT_EQ(KV_RleLabelCollectorInit(&huge, 0xFFFFFFFF, 64, 64), KV_ERR_NO_MEMORY);
  // Rows claimed past the picture's block are not read.
  pic.uiWidthBytes = 100;
  EXPECT_EQ(KV_RleLabelCollect8(&collector, &pic), KV_ERR_INVALID_DATA);
}

// Objects are built one run at a time in a per-label array of pointers and byte capacities, all
// starting empty. Label 2 gets runs x 1 length 2 and x 5 length 1 on row 4, then x 0 length 3 on
// row 5.
TEST(RleLabelImage, SeparateObjectsGrowRunByRun) {
  SKvRleBinObject* objects[3] = {};
  uint32_t capacities[3] = {};
  ASSERT_NE(KV_RleBinAddRunToLabel(objects, capacities, 2, 4, 1, 2, 0), nullptr);
  ASSERT_NE(KV_RleBinAddRunToLabel(objects, capacities, 2, 4, 5, 1, 0), nullptr);
  SKvRleBinObject* obj = KV_RleBinAddRunToLabel(objects, capacities, 2, 5, 0, 3, 0);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->uiId, 2u);
  EXPECT_EQ(obj->uiRowCount, 2u);
  EXPECT_EQ(KV_RleBinNextRow(obj, nullptr)->uiSpanCount, 2u);
  // The 36-byte header, row 4 with two runs (8 + 16) and row 5 with one run (8 + 8) add up to 36 +
  // 24 + 16.
  EXPECT_EQ(obj->uiSize, 36u + 16 + 8 + 16);
  EXPECT_EQ(ObjectText(obj, 6, 6)[4], ".##..#");
  EXPECT_EQ(obj->iLeft, 0);
  // The box spans x 0, from row 5, to x 5, from the one-pixel run on row 4.
  EXPECT_EQ(obj->iRight, 5);
  // Many runs grow the block past its first 4096 bytes.
  for (uint32_t y = 6; y < 400; ++y) ASSERT_NE(KV_RleBinAddRunToLabel(objects, capacities, 2, y, 0, 1, 0), nullptr);
  EXPECT_GT(capacities[2], 4096u);
  // Caller bytes larger than the first block.
  ASSERT_NE(KV_RleBinAddRunToLabel(objects, capacities, 1, 0, 0, 1, 8000), nullptr);
  // 8000 caller bytes, the 36-byte header and 16 for a one-run row give 8052, more than a first
  // 4096-byte block.
  EXPECT_GE(capacities[1], 8052u);
  ASSERT_NE(KV_RleBinAddRunToLabel(objects, capacities, 1, 1, 0, 1, 8000), nullptr);
  // A second one-run row adds 16, for 8000 + 52 + 16.
  EXPECT_EQ(objects[1]->uiSize, 8000u + 52 + 16);
  // Every slot goes through KV_Free, including label 0, which was never filled.
  for (SKvRleBinObject* o : objects) KV_Free(o);
}

}  // namespace
