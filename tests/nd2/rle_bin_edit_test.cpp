// Adding, copying, deleting and cropping objects; complements, hole filling
// and edge counts.

#include <gtest/gtest.h>

#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_edit.h"
#include "nd2/rle_bin_label.h"
#include "support/rle_fixtures.h"

namespace {

using kvtest::LabelText;
using kvtest::ObjectText;
using kvtest::PaintText;
using kvtest::RleSet;
using kvtest::TextRows;

using ObjectPtr = std::unique_ptr<SKvRleBinObject, decltype(&KV_Free)>;
// Wraps an object so that KV_Free releases it when the pointer goes out of scope; used for the
// copies below and for what KV_RleBinComplement and KV_RleBinFillHoles return.
ObjectPtr Owned(SKvRleBinObject* obj) { return ObjectPtr(obj, &KV_Free); }

// Walks the set in storage order with KV_RleBinNextObject, starting from nullptr and stopping when
// it returns nullptr, so one comparison checks both the order and the identifiers.
std::vector<uint32_t> Ids(const SKvRleBin& set) {
  std::vector<uint32_t> ids;
  for (const SKvRleBinObject* obj = KV_RleBinNextObject(&set, nullptr); obj != nullptr;
       obj = KV_RleBinNextObject(&set, obj))
    ids.push_back(obj->uiId);
  return ids;
}

// The last object of a set as a separate copy (the set may change).
ObjectPtr LastObject(const SKvRleBin& set) {
  // The set must not be empty: with a count of 0 the index wraps to the largest uint32_t.
  const SKvRleBinObject* obj = KV_RleBinObjectAt(&set, set.uiObjectCount - 1);
  // uiSize covers the whole object with its rows and spans, so copying that many bytes gives a
  // copy that can be edited without touching the set.
  auto* copy = static_cast<SKvRleBinObject*>(KV_Alloc(0, obj->uiSize));
  std::memcpy(copy, obj, obj->uiSize);
  return Owned(copy);
}

TEST(RleBinEdit, AddingKeepsOrGivesIdentifiers) {
  RleSet source, set;
  LabelText(source, {"#.#"});
  KV_RleBinSetSize(&set, 3, 1);
  // Starts at 9 so the check below shows that the call writes the position the object took.
  uint32_t index = 9;
  ASSERT_EQ(KV_RleBinAddObjectNewId(&set, KV_RleBinObjectAt(&source, 1), &index), KV_OK);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(Ids(set), (std::vector<uint32_t>{1}));
  // KV_RleBinAddObject keeps the identifier the object carries, so changing the source's uiId
  // before each add sets the identifier of the copy.
  KV_RleBinObjectAt(&source, 0)->uiId = 7;
  ASSERT_EQ(KV_RleBinAddObject(&set, KV_RleBinObjectAt(&source, 0), &index), KV_OK);
  KV_RleBinObjectAt(&source, 0)->uiId = 3;
  ASSERT_EQ(KV_RleBinAddObject(&set, KV_RleBinObjectAt(&source, 0), nullptr), KV_OK);
  SKvRleBinObject* added = nullptr;
  ASSERT_EQ(KV_RleBinAddObjectNewIdPtr(&set, KV_RleBinObjectAt(&source, 1), &index, &added), KV_OK);
  EXPECT_EQ(index, 3u);
  // A new identifier here is 8, one past the largest identifier 7 already in the set.
  EXPECT_EQ(added->uiId, 8u);
  EXPECT_EQ(Ids(set), (std::vector<uint32_t>{1, 7, 3, 8}));
  // uiLastObject is the byte offset of the last object. A one-pixel object takes 52 bytes: the
  // 36-byte header plus one 8-byte row and one 8-byte span, as the 36 + 8 * (rows + spans) size in
  // the mask test shows. The fourth object therefore starts at 156.
  EXPECT_EQ(set.uiLastObject, 3u * 52);

  // An object of the set itself can be added to it while the block grows.
  ASSERT_EQ(KV_RleBinAddObject(&set, KV_RleBinObjectAt(&set, 0), nullptr), KV_OK);
  EXPECT_EQ(Ids(set), (std::vector<uint32_t>{1, 7, 3, 8, 1}));

  // A run-form set has no object block, so adding an object to it is refused.
  RleSet runs(false);
  EXPECT_EQ(KV_RleBinAddObject(&runs, KV_RleBinObjectAt(&set, 0), nullptr), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_RleBinAddObject(&set, nullptr, nullptr), KV_ERR_ARGUMENT);
}

TEST(RleBinEdit, AppendNeedsReservedRoom) {
  RleSet source, set;
  LabelText(source, {"##"});
  const SKvRleBinObject* obj = KV_RleBinObjectAt(&source, 0);
  // No room reserved: refused rather than written past the block.
  EXPECT_EQ(KV_RleBinAppendObject(&set, obj, nullptr), KV_ERR_INVALID_DATA);
  // Room for exactly two copies: the third append below is refused.
  ASSERT_EQ(KV_RleBinReserve(&set, 2 * obj->uiSize), KV_OK);
  SKvRleBinObject* out = nullptr;
  EXPECT_EQ(KV_RleBinAppendObject(&set, obj, &out), KV_OK);
  EXPECT_EQ(KV_RleBinAppendObject(&set, obj, nullptr), KV_OK);
  EXPECT_EQ(KV_RleBinAppendObject(&set, obj, nullptr), KV_ERR_INVALID_DATA);
  // The first appended object lands at the very start of the block.
  EXPECT_EQ(out, reinterpret_cast<SKvRleBinObject*>(set.pObjects));
  EXPECT_EQ(set.uiObjectCount, 2u);
}

TEST(RleBinEdit, ClippedObjects) {
  RleSet source;
  LabelText(source, {"#####", "#####"});
  SKvRleBinObject* obj = KV_RleBinObjectAt(&source, 0);
  RleSet set;
  KV_RleBinSetSize(&set, 3, 1);
  SKvRleBinObject* out = nullptr;
  // Shifted two pixels left of the frame: spans and box start at 0.
  auto shifted = LastObject(source);
  shifted->iLeft -= 2;
  shifted->iRight -= 2;
  shifted->uiFlags = 0x40;
  // Each row's first span sits right after its row header. Its uiX becomes -2 in unsigned form so
  // the spans match the box moved two pixels left.
  for (const SKvRleBinRow* row = KV_RleBinNextRow(shifted.get(), nullptr); row != nullptr;
       row = KV_RleBinNextRow(shifted.get(), row))
    reinterpret_cast<SKvRleBinSpan*>(const_cast<SKvRleBinRow*>(row) + 1)->uiX = uint32_t(-2);
  // false asks for a new identifier, which is 1 in the empty set; the flags are carried over.
  ASSERT_EQ(KV_RleBinAddObjectClipped(&set, shifted.get(), false, &out), KV_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->iLeft, 0);
  EXPECT_EQ(out->iRight, 2);
  EXPECT_EQ(out->iBottom, 0);  // the row below the frame is gone
  EXPECT_EQ(out->uiFlags, 0x40u);
  EXPECT_EQ(out->uiId, 1u);
  EXPECT_EQ(ObjectText(out, 3, 1), (TextRows{"###"}));

  // Wholly outside: nothing, and 0.
  auto outside = LastObject(source);
  // With its left edge at x = 10 the object lies past the 3-pixel frame. The call still succeeds,
  // adds nothing, and accepts a null result pointer.
  outside->iLeft = 10;
  EXPECT_EQ(KV_RleBinAddObjectClipped(&set, outside.get(), false, nullptr), KV_OK);
  EXPECT_EQ(set.uiObjectCount, 1u);

  // Inside with its identifier kept: the new object is reported, not the
  // older one with the same identifier.
  RleSet wide;
  KV_RleBinSetSize(&wide, 8, 4);
  obj->uiId = 5;
  ASSERT_EQ(KV_RleBinAddObjectClipped(&wide, obj, true, nullptr), KV_OK);
  ASSERT_EQ(KV_RleBinAddObjectClipped(&wide, obj, true, &out), KV_OK);
  // Both adds keep identifier 5, and the result must be the second object, at position 1.
  EXPECT_EQ(out, KV_RleBinObjectAt(&wide, 1));
}

TEST(RleBinEdit, CopyByIdentifiersAndFlags) {
  RleSet src, dst;
  LabelText(src, {"#.#.#.#"});
  KV_RleBinObjectAt(&src, 1)->uiFlags = 0x41;
  KV_RleBinObjectAt(&src, 3)->uiFlags = 0x01;
  const uint32_t skip[] = {2, 3};
  // Objects whose identifiers are 2 or 3 are skipped; the copies keep identifiers 1 and 4.
  ASSERT_EQ(KV_RleBinCopyObjectsExcept(&dst, &src, skip, 2), KV_OK);
  EXPECT_EQ(Ids(dst), (std::vector<uint32_t>{1, 4}));
  // The two objects with bit 0x01 set, identifiers 2 and 4, are appended under new identifiers 5
  // and 6. The 4 already in dst is not reused.
  ASSERT_EQ(KV_RleBinCopyObjectsByFlags(&dst, &src, 0x01, 0x01), KV_OK);
  EXPECT_EQ(Ids(dst), (std::vector<uint32_t>{1, 4, 5, 6}));
  // Copying a set into itself copies what it held before.
  ASSERT_EQ(KV_RleBinCopyObjectsExcept(&dst, &dst, nullptr, 0), KV_OK);
  EXPECT_EQ(Ids(dst), (std::vector<uint32_t>{1, 4, 5, 6, 1, 4, 5, 6}));
  RleSet runs(false);
  EXPECT_EQ(KV_RleBinCopyObjectsByFlags(&runs, &src, 0, 0), KV_ERR_INVALID_DATA);
}

TEST(RleBinEdit, DeletingGroupsKeepsTheLastObject) {
  RleSet set;
  LabelText(set, {"#.#.#.#.#.#.#.#"});
  const uint32_t positions[] = {1, 2, 3, 6};
  // Positions 1, 2, 3 and 6 hold identifiers 2, 3, 4 and 7. The four survivors close up, so the
  // last one starts at 3 * 52 and the data ends at 4 * 52.
  ASSERT_EQ(KV_RleBinDeleteObjects(&set, positions, 4), KV_OK);
  EXPECT_EQ(Ids(set), (std::vector<uint32_t>{1, 5, 6, 8}));
  EXPECT_EQ(set.uiLastObject, 3u * 52);
  EXPECT_EQ(set.uiDataSize, 4u * 52);
  // Deleting the last object moves uiLastObject back to the one before it.
  ASSERT_EQ(KV_RleBinDeleteAt(&set, 3), KV_OK);
  EXPECT_EQ(set.uiLastObject, 2u * 52);
  ASSERT_EQ(KV_RleBinDeleteById(&set, 1), KV_OK);
  EXPECT_EQ(Ids(set), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(set.uiLastObject, 52u);
  // Identifier 1 is already gone, and position 2 is past the two remaining objects; both are
  // refused and leave the set as it was.
  EXPECT_EQ(KV_RleBinDeleteById(&set, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_RleBinDeleteAt(&set, 2), KV_ERR_INVALID_DATA);
  EXPECT_EQ(Ids(set), (std::vector<uint32_t>{5, 6}));
  ASSERT_EQ(KV_RleBinDeleteAt(&set, 0), KV_OK);
  ASSERT_EQ(KV_RleBinDeleteAt(&set, 0), KV_OK);
  // Once the set is empty, both the data size and the last-object offset drop to 0.
  EXPECT_EQ(set.uiDataSize, 0u);
  EXPECT_EQ(set.uiLastObject, 0u);
}

TEST(RleBinEdit, UnusablePositionsDeleteNothing) {
  RleSet set;
  LabelText(set, {"#.#.#"});
  const std::vector<uint8_t> before = kvtest::ObjectBytes(set);
  const uint32_t descending[] = {2, 1};
  const uint32_t repeated[] = {1, 1};
  const uint32_t past[] = {0, 3};
  // Positions must be strictly ascending and inside the set. Each list here breaks one of those
  // rules and deletes nothing, not even its valid entries.
  EXPECT_EQ(KV_RleBinDeleteObjects(&set, descending, 2), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_RleBinDeleteObjects(&set, repeated, 2), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_RleBinDeleteObjects(&set, past, 2), KV_ERR_INVALID_DATA);
  // Byte starts of the three 52-byte objects, closed by KV_RLEBIN_OFFSETS_END.
  const uint32_t offsets[] = {0, 52, 104, KV_RLEBIN_OFFSETS_END};
  EXPECT_EQ(KV_RleBinDeleteRange(&set, 0xFFFFFFFF, 2, offsets), KV_ERR_INVALID_DATA);
  // Passing 0 as the third argument succeeds without removing anything, as the byte comparison
  // below confirms.
  EXPECT_EQ(KV_RleBinDeleteRange(&set, 1, 0, offsets), KV_OK);
  EXPECT_EQ(kvtest::ObjectBytes(set), before);
}

TEST(RleBinEdit, DeleteByFlags) {
  RleSet set;
  LabelText(set, {"#.#.#.#"});
  KV_RleBinObjectAt(&set, 0)->uiFlags = 4;
  KV_RleBinObjectAt(&set, 2)->uiFlags = 4;
  KV_RleBinObjectAt(&set, 3)->uiFlags = 5;
  // Only objects whose flags equal 4 go. The one with flags 5 also has that bit set but stays, so
  // the match here is on the whole value.
  ASSERT_EQ(KV_RleBinDeleteByFlags(&set, 4), KV_OK);
  EXPECT_EQ(Ids(set), (std::vector<uint32_t>{2, 4}));
}

TEST(RleBinShape, ComplementAndFilling) {
  struct Case {
    const char* what;
    TextRows object, complement, filled;
  } cases[] = {
      {"rectangle", {"###", "###"}, {"...", "..."}, {"###", "###"}},
      {"ring", {"###", "#.#", "###"}, {"...", ".#.", "..."}, {"###", "###", "###"}},
      {"C shape", {"###", "#..", "###"}, {"...", ".##", "..."}, {"###", "#..", "###"}},
      // A hole touching the background only at a corner stays a hole.
      {"diagonal", {".###", "#..#", "#..#", "###."},
       {"#...", ".##.", ".##.", "...#"}, {".###", "####", "####", "###."}},
      {"ring in a larger frame", {"####.", "#..#.", "####.", "....."},
       {".....", ".##..", ".....", "....."}, {"####.", "####.", "####.", "....."}},
  };
  for (const Case& c : cases) {
    RleSet set;
    LabelText(set, c.object);
    // Each picture must label as one object for the complement and the fill to be compared.
    ASSERT_EQ(set.uiObjectCount, 1u) << c.what;
    const SKvRleBinObject* obj = KV_RleBinObjectAt(&set, 0);
    auto complement = Owned(KV_RleBinComplement(obj));
    ASSERT_TRUE(complement) << c.what;
    // The complement keeps the object's box, so it paints into the same frame.
    EXPECT_EQ(complement->iLeft, obj->iLeft);
    EXPECT_EQ(complement->iBottom, obj->iBottom);
    // The frame is the text's size, which can be larger than the object's box, as in the last
    // case.
    const auto width = uint32_t(c.object[0].size()), height = uint32_t(c.object.size());
    EXPECT_EQ(ObjectText(complement.get(), width, height), c.complement) << c.what;
    auto filled = Owned(KV_RleBinFillHoles(obj));
    ASSERT_TRUE(filled) << c.what;
    EXPECT_EQ(ObjectText(filled.get(), width, height), c.filled) << c.what;
    // Filling keeps the identifier of the object it came from.
    EXPECT_EQ(filled->uiId, obj->uiId);
  }
  EXPECT_EQ(KV_RleBinComplement(nullptr), nullptr);
  EXPECT_EQ(KV_RleBinFillHoles(nullptr), nullptr);
}

TEST(RleBinShape, DirectionalCounts) {
  struct Case {
    TextRows object;
    uint32_t expected[4];
  } cases[] = {{{"#"}, {1, 1, 1, 1}},
               {{"###"}, {1, 3, 3, 3}},
               {{"#", "#", "#"}, {3, 3, 1, 3}},
               {{"##", "##"}, {2, 3, 2, 3}}};
  for (const Case& c : cases) {
    RleSet set;
    LabelText(set, c.object);
    // Preset to 9 so that any entry the call fails to write shows up.
    uint32_t out[4] = {9, 9, 9, 9};
    KV_RleBinDirectionalCounts(KV_RleBinObjectAt(&set, 0), out, uint32_t(c.object[0].size()));
    // The values fit a count of distinct lines along four directions: a 2x2 square spans 2 rows, 2
    // columns and 3 lines along either diagonal, giving {2, 3, 2, 3}.
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), std::vector<uint32_t>(c.expected, c.expected + 4));
  }
  RleSet ring;
  LabelText(ring, {"###", "#.#", "###"});
  uint32_t filled[4], square[4];
  KV_RleBinFilledCounts(KV_RleBinObjectAt(&ring, 0), filled, 3);
  RleSet full;
  LabelText(full, {"###", "###", "###"});
  KV_RleBinDirectionalCounts(KV_RleBinObjectAt(&full, 0), square, 3);
  // Filled counts of the ring equal the plain counts of the full square, so the hole is filled
  // before counting.
  EXPECT_EQ(std::vector<uint32_t>(filled, filled + 4), std::vector<uint32_t>(square, square + 4));
  // Pixels beyond the frame width are not counted (and not indexed).
  uint32_t narrow[4];
  KV_RleBinDirectionalCounts(KV_RleBinObjectAt(&full, 0), narrow, 2);
  // With a frame width of 2, only two of the square's three columns are counted.
  EXPECT_EQ(narrow[2], 2u);
  KV_RleBinFilledCounts(nullptr, narrow, 2);
  // A null object still writes zeros to the output.
  EXPECT_EQ(narrow[0], 0u);
}

TEST(RleBinShape, CropSplitsObjects) {
  RleSet src, dst;
  LabelText(src, {"#.#..#", "#.#..#", "###..#"});
  KV_RleBinObjectAt(&src, 0)->uiFlags = 0x10;
  KV_RleBinSetSize(&dst, 6, 3);
  // Cutting off the bottom splits the U into two arms; the bar of object 2
  // stays one piece.
  ASSERT_EQ(KV_RleBinCrop(&dst, &src, 0, 0, 6, 2), KV_OK);
  // The pieces of one object stay together in the list. The second arm gets 3, one past the
  // source's largest identifier 2, and is listed before the bar.
  EXPECT_EQ(Ids(dst), (std::vector<uint32_t>{1, 3, 2}));
  // A split-off piece inherits its object's flags.
  EXPECT_EQ(KV_RleBinObjectAt(&dst, 1)->uiFlags, 0x10u);
  EXPECT_EQ(KV_RleBinObjectAt(&dst, 2)->uiFlags, 0u);
  EXPECT_EQ(PaintText(dst), (TextRows{"1.3..2", "1.3..2", "......"}));

  // Further pieces of different objects get different identifiers.
  RleSet two, cut;
  LabelText(two, {"#.#.#.#", "###.###"});
  ASSERT_EQ(KV_RleBinCrop(&cut, &two, 0, 0, 7, 1), KV_OK);
  // Row 0 of the two U shapes is four teeth. Each U keeps its identifier for its first tooth, and
  // its second tooth gets the next new identifier, 3 and then 4.
  EXPECT_EQ(Ids(cut), (std::vector<uint32_t>{1, 3, 2, 4}));
  // A rectangle reaching past every coordinate is harmless.
  ASSERT_EQ(KV_RleBinCrop(&cut, &two, 5, 1, 0xFFFFFFFF, 0xFFFFFFFF), KV_OK);
  // Starting at (5, 1), the area covers only the right end of the bottom row, which belongs to
  // object 2.
  EXPECT_EQ(Ids(cut), (std::vector<uint32_t>{2}));
  EXPECT_EQ(KV_RleBinCrop(nullptr, &two, 0, 0, 1, 1), KV_ERR_INVALID_DATA);
}

TEST(RleBinShape, CropKeepsCallerBytes) {
  // Both sets carry 4 bytes of caller data per object.
  RleSet src(true, 4), dst(true, 4);
  kvtest::PicBuf pic;
  kvtest::PictureFromText(pic, {"###", "...", "###"});
  ASSERT_EQ(KV_RleBinLabelPicBuf(&src, &pic, 8), KV_OK);
  std::memcpy(KV_RleBinObjectUserData(&src, 2), "abcd", 4);
  // Columns 1 and 2 of both bars survive, so there are two objects and object 2 keeps its caller
  // bytes.
  ASSERT_EQ(KV_RleBinCrop(&dst, &src, 1, 0, 2, 3), KV_OK);
  ASSERT_EQ(dst.uiObjectCount, 2u);
  EXPECT_EQ(std::memcmp(KV_RleBinObjectUserData(&dst, 2), "abcd", 4), 0);
}

}  // namespace
