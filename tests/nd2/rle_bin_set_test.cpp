// Run-length object sets: life cycle, copies, form conversions and walks.

#include <gtest/gtest.h>

#include <cstring>

#include "base/result_codes.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_label.h"
#include "support/rle_fixtures.h"

namespace {

using kvtest::LabelText;
using kvtest::PaintText;
using kvtest::RleSet;
using kvtest::TextRows;

// A fresh set is expected in object form with colour 0xFF000000 and no width. Walking an empty set
// yields nothing. The second half checks that freeing drops the objects but keeps the frame that
// labelling set.
TEST(RleBinSet, InitialisedSetIsEmptyAndFreeKeepsTheFrame) {
  RleSet set;
  EXPECT_TRUE(set.bObjects);
  EXPECT_EQ(set.uiColor, 0xFF000000u);
  EXPECT_EQ(set.uiWidth, 0u);
  // A null previous object asks for the first object, and an empty set has none.
  EXPECT_EQ(KV_RleBinNextObject(&set, nullptr), nullptr);

  LabelText(set, {"#..#", "...."});
  ASSERT_EQ(set.uiObjectCount, 2u);
  KV_RleBinFree(&set);
  // The second free in a row must also be harmless, finding nothing left to release.
  KV_RleBinFree(&set);
  EXPECT_EQ(set.uiObjectCount, 0u);
  EXPECT_EQ(set.pObjects, nullptr);
  // The 4 by 2 frame taken from the text rows survives the free; only the objects go.
  EXPECT_EQ(set.uiWidth, 4u);
  EXPECT_EQ(set.uiHeight, 2u);
}

// A request for 3 caller bytes per object is expected to round up to 4, a whole 32-bit word, so
// that every object in the block can be checked to start on a 4-byte boundary.
TEST(RleBinSet, CallerBytesAreWholeWordsSoObjectsStayAligned) {
  RleSet set(true, 3);
  EXPECT_EQ(set.uiUserBytes, 4u);
  kvtest::PicBuf pic;
  kvtest::PictureFromText(pic, {"#.#.#", ".#..."});
  ASSERT_EQ(KV_RleBinLabelPicBuf(&set, &pic, 4), KV_OK);
  for (const SKvRleBinObject* obj = KV_RleBinNextObject(&set, nullptr); obj != nullptr;
       obj = KV_RleBinNextObject(&set, obj))
    EXPECT_EQ(reinterpret_cast<uintptr_t>(obj) % 4, 0u);
  // Caller data is looked up by object identifier, and identifier 2 exists here, so a pointer
  // comes back.
  EXPECT_NE(KV_RleBinObjectUserData(&set, 2), nullptr);
}

// The one-row set "#.#.#" gives three objects with identifiers 1, 2 and 3 in scan order, used for
// index access and identifier search.
TEST(RleBinSet, ObjectAtAndFind) {
  RleSet set;
  LabelText(set, {"#.#.#"});
  // Index 0 is the very start of the object block, so objects are laid out from pObjects onward.
  EXPECT_EQ(KV_RleBinObjectAt(&set, 0), reinterpret_cast<SKvRleBinObject*>(set.pObjects));
  EXPECT_EQ(KV_RleBinObjectAt(&set, 2)->uiId, 3u);
  // An index equal to the object count is past the end and gives null.
  EXPECT_EQ(KV_RleBinObjectAt(&set, 3), nullptr);
  EXPECT_EQ(KV_RleBinFindObject(&set, 2), KV_RleBinObjectAt(&set, 1));
  // Searching on from the object with identifier 2 finds no further match, because each identifier
  // appears once here.
  EXPECT_EQ(KV_RleBinFindNextObject(&set, KV_RleBinObjectAt(&set, 1), 2), nullptr);
  EXPECT_EQ(KV_RleBinFindObject(&set, 9), nullptr);
  // No caller bytes: no caller data, even for a present identifier.
  EXPECT_EQ(KV_RleBinObjectUserData(&set, 1), nullptr);
}

// A 2 by 2 square in a 4 by 4 frame becomes one object with two rows. Rows are walked like
// objects, with null to start and null after the last.
TEST(RleBinSet, RowsAndRectangles) {
  RleSet set;
  LabelText(set, {"....", ".##.", ".##.", "...."});
  SKvRleBinObject* obj = KV_RleBinObjectAt(&set, 0);
  EXPECT_TRUE(KV_RleBinObjectIsRect(obj));
  EXPECT_EQ(KV_RleBinObjectRunCount(obj), 2u);
  const SKvRleBinRow* first = KV_RleBinNextRow(obj, nullptr);
  const SKvRleBinRow* second = KV_RleBinNextRow(obj, first);
  EXPECT_EQ(first->uiY, 1u);
  EXPECT_EQ(second->uiY, 2u);
  EXPECT_EQ(KV_RleBinNextRow(obj, second), nullptr);
  // The only object ends exactly where the set's used bytes end.
  EXPECT_EQ(KV_RleBinObjectEnd(obj), set.pObjects + set.uiDataSize);
  // Once the not-rect flag is set, IsRect answers false for the same square.
  obj->uiFlags = KV_RLEBIN_NOT_RECT;
  EXPECT_FALSE(KV_RleBinObjectIsRect(obj));

  RleSet shapes;
  LabelText(shapes, {"###.", "##..", "....", "#.#."});
  EXPECT_FALSE(KV_RleBinObjectIsRect(KV_RleBinObjectAt(&shapes, 0)));  // rows of different spans
  EXPECT_TRUE(KV_RleBinObjectIsRect(KV_RleBinObjectAt(&shapes, 1)));   // one pixel
}

// A copy must match the source in content, colour included, yet own a separate object block.
// Copying a set onto itself must leave it unchanged.
TEST(RleBinSet, CopyIsExactAndCopyOntoItselfIsHarmless) {
  RleSet src, dst;
  LabelText(src, {"#..#", ".##."});
  src.uiColor = 0x12345678;
  ASSERT_EQ(KV_RleBinCopy(&dst, &src), KV_OK);
  EXPECT_TRUE(KV_RleBinEqual(&dst, &src));
  EXPECT_EQ(dst.uiColor, 0x12345678u);
  EXPECT_NE(dst.pObjects, src.pObjects);
  ASSERT_EQ(KV_RleBinCopy(&src, &src), KV_OK);
  EXPECT_TRUE(KV_RleBinEqual(&dst, &src));
  // A null destination is reported as invalid data.
  EXPECT_EQ(KV_RleBinCopy(nullptr, &src), KV_ERR_INVALID_DATA);
}

// Run form flattens every object into one list sorted by row, then column, plus a per-row index of
// first run and count. Rows "##..#" and "#..##" give runs x 0 length 2 and x 4 length 1 on row 0,
// then x 0 length 1 and x 3 length 2 on row 1.
TEST(RleBinSet, RunsSortedAcrossObjectsWithRunningRowIndex) {
  RleSet set, runs(false);
  LabelText(set, {"##..#", "#..##", "....."});
  ASSERT_EQ(KV_RleBinCopyToRuns(&runs, &set), KV_OK);
  EXPECT_FALSE(runs.bObjects);
  ASSERT_EQ(runs.uiRunCount, 4u);
  // The first member of each expected run is never compared below.
  const SKvRleBinRun expected[] = {{0, 0, 0, 2}, {0, 0, 4, 1}, {0, 1, 0, 1}, {0, 1, 3, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(runs.pRuns[i].uiY, expected[i].uiY) << i;
    EXPECT_EQ(runs.pRuns[i].uiX, expected[i].uiX) << i;
    EXPECT_EQ(runs.pRuns[i].uiLength, expected[i].uiLength) << i;
  }
  // Row 0 holds runs 0 and 1, so row 1 starts at 2. The empty row 2 starts at 4, the total run
  // count, with a count of 0.
  EXPECT_EQ(runs.pRowIndex[0].uiCount, 2u);
  EXPECT_EQ(runs.pRowIndex[1].uiFirst, 2u);
  EXPECT_EQ(runs.pRowIndex[2].uiFirst, 4u);
  EXPECT_EQ(runs.pRowIndex[2].uiCount, 0u);
}

// A round trip from objects to runs and back rebuilds the objects from the runs alone. They are
// renumbered 1 to 4 in reading order, and the planted identifier and flags are lost.
TEST(RleBinSet, ToRunsAndBackRenumbersWithFlagsCleared) {
  RleSet set;
  const TextRows art = {".##..#", "......", "#....#"};
  LabelText(set, art);
  KV_RleBinObjectAt(&set, 0)->uiFlags = 0x41;
  KV_RleBinObjectAt(&set, 0)->uiId = 77;
  ASSERT_EQ(KV_RleBinToRuns(&set), KV_OK);
  // In run form the object block is released.
  EXPECT_FALSE(set.bObjects);
  EXPECT_EQ(set.pObjects, nullptr);
  ASSERT_EQ(KV_RleBinToObjects(&set), KV_OK);
  EXPECT_TRUE(set.bObjects);
  // Back in object form the run list is released, so only one form is held at a time.
  EXPECT_EQ(set.pRuns, nullptr);
  EXPECT_EQ(PaintText(set), (TextRows{".11..2", "......", "3....4"}));
  for (uint32_t i = 0; i < set.uiObjectCount; ++i) EXPECT_EQ(KV_RleBinObjectAt(&set, i)->uiFlags, 0u);
}

// A run-form set keeps a row index sized to its frame. Growing the height from 3 to 6 must leave
// all six rows with a zero count.
TEST(RleBinSet, RunFormFramesKeepAZeroedRowIndex) {
  RleSet runs(false);
  KV_RleBinSetSize(&runs, 5, 3);
  ASSERT_NE(runs.pRowIndex, nullptr);
  KV_RleBinSetSize(&runs, 5, 6);
  for (uint32_t y = 0; y < 6; ++y) EXPECT_EQ(runs.pRowIndex[y].uiCount, 0u);
  const uint8_t row[5] = {0, 1, 1, 0, 1};
  // Row 4 of {0,1,1,0,1} adds two runs: x 1 length 2 and x 4 length 1. Row 6 lies past a height of
  // 6 and is refused without adding runs.
  EXPECT_EQ(KV_RleBinAddRow8(&runs, 4, row), KV_OK);
  EXPECT_EQ(KV_RleBinAddRow8(&runs, 6, row), KV_ERR_INVALID_DATA);  // outside the frame
  EXPECT_EQ(runs.uiRunCount, 2u);

  // A freed run-form set gets its index back with a new frame.
  KV_RleBinFree(&runs);
  KV_RleBinSetSize(&runs, 5, 6);
  ASSERT_NE(runs.pRowIndex, nullptr);
  // Row 5, the last of six, shows the index covers the whole new height.
  EXPECT_EQ(runs.pRowIndex[5].uiCount, 0u);
}

TEST(RleBinSet, RunsFromObjectTakeTheFrameToTheBox) {
  RleSet set, runs(false);
  LabelText(set, {"....", "..#.", ".##."});
  ASSERT_EQ(KV_RleBinRunsFromObject(&runs, KV_RleBinObjectAt(&set, 0)), KV_OK);
  EXPECT_EQ(runs.uiWidth, 3u);
  EXPECT_EQ(runs.uiHeight, 3u);
  EXPECT_EQ(runs.uiRunCount, 2u);
  // Row 1 holds one run (x 2), so row 2's first run is index 1.
  EXPECT_EQ(runs.pRowIndex[2].uiFirst, 1u);

  // An object without pixels has an inverted box: an empty frame, no runs.
  SKvRleBinObject empty{5, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 36, 0, 36, 0};
  ASSERT_EQ(KV_RleBinRunsFromObject(&runs, &empty), KV_OK);
  EXPECT_EQ(runs.uiWidth, 0u);
  EXPECT_EQ(runs.uiRunCount, 0u);
  // A null object is an argument error, unlike the null destination of a copy, which is invalid
  // data.
  EXPECT_EQ(KV_RleBinRunsFromObject(&runs, nullptr), KV_ERR_ARGUMENT);
}

// Reserving less than the bytes in use is refused and 0 is accepted. Through all of it the
// objects' bytes must come through unchanged.
TEST(RleBinSet, ReserveNeverCutsObjectsInUse) {
  RleSet set;
  LabelText(set, {"#.#"});
  const std::vector<uint8_t> before = kvtest::ObjectBytes(set);
  EXPECT_EQ(KV_RleBinReserve(&set, set.uiDataSize - 4), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_RleBinReserve(&set, 0), KV_OK);
  EXPECT_EQ(KV_RleBinReserve(&set, 4096), KV_OK);
  // The capacity becomes exactly the requested 4096 bytes.
  EXPECT_EQ(set.uiObjectCapacity, 4096u);
  EXPECT_EQ(kvtest::ObjectBytes(set), before);
}

// Read as start and length, a covers x 2 to 4, b is x 4 and c covers x 5 to 6. So a and b share x
// 4, while a ends before c starts. Ordering puts a before d at the same start and before b by
// start.
TEST(RleBinSet, SpansCompareAndOverlap) {
  const SKvRleBinSpan a{2, 3}, b{4, 1}, c{5, 2}, d{2, 4};
  EXPECT_TRUE(KV_RleBinSpansOverlap(a, b));
  EXPECT_FALSE(KV_RleBinSpansOverlap(a, c));
  EXPECT_TRUE(a < d);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(a == d);
  EXPECT_TRUE(a != d);
}

// Equality compares flags as well as pixels. A set in object form never equals one in run form
// holding the same runs, while two run-form sets compare by content.
TEST(RleBinSet, EqualityNeedsTheSameForm) {
  RleSet a, b, runs(false);
  LabelText(a, {"#.#"});
  LabelText(b, {"#.#"});
  EXPECT_TRUE(KV_RleBinEqual(&a, &b));
  // Only the flags of object 2 change; its pixels stay the same.
  KV_RleBinObjectAt(&b, 1)->uiFlags = 2;
  EXPECT_FALSE(KV_RleBinEqual(&a, &b));
  ASSERT_EQ(KV_RleBinCopyToRuns(&runs, &a), KV_OK);
  EXPECT_FALSE(KV_RleBinEqual(&a, &runs));
  RleSet runs2(false);
  ASSERT_EQ(KV_RleBinCopy(&runs2, &runs), KV_OK);
  EXPECT_TRUE(KV_RleBinEqual(&runs2, &runs));
}

}  // namespace
