/*
 * Exercises CKvRangeMask in its two forms, a progression of size, first, last and step or a bitmap
 * of 64-bit words, and the moves between them. Set keeps the progression while each change still
 * fits a single step, and falls back to a bitmap otherwise. Compact, SetSize, XOR and inversion
 * can return a mask to a progression, while shifts leave a bitmap. The helpers build either form
 * and read membership index by index, so tests compare plain member lists. The last test checks
 * random edits against a vector<bool> model.
 */
#include "lut/range_mask.h"

#include "base/result_codes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace {

using Members = std::vector<uint32_t>;

Members MembersOf(const CKvRangeMask& m) {
  Members out;
  for (uint32_t i = 0; i < m.GetSize(); ++i)
    if (m.IsSet(i)) out.push_back(i);
  return out;
}

// In progression form FindNext answers KV_ERR_INVALID_DATA, which this helper uses to tell the
// forms apart.
bool IsBitmap(const CKvRangeMask& m) {
  return m.FindNext(0) != KV_ERR_INVALID_DATA;
}

CKvRangeMask Progression(uint32_t size, uint32_t a, uint32_t b, uint32_t step) {
  return CKvRangeMask(size, a, b, step);
}

CKvRangeMask Empty(uint32_t size) {
  CKvRangeMask m;
  m.SetSize(size);
  return m;
}

// GetMask before the first Set puts the mask in bitmap form, so members that would fit a
// progression stay as bits.
CKvRangeMask Bitmap(uint32_t size, const Members& members) {
  CKvRangeMask m;
  m.SetSize(size);
  m.GetMask();
  for (uint32_t i : members) m.Set(i, true);
  return m;
}

TEST(RangeMask, ConstructionForms) {
  CKvRangeMask empty;
  EXPECT_EQ(empty.GetSize(), 0u);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.IsFull());  // size 0 is both
  EXPECT_FALSE(empty.HasStep());

  // Reversed ends are swapped, and the last member is the last step inside the span: from 2 by 2
  // towards 7 stops at 6.
  const CKvRangeMask range(10, 7, 2, 2);
  uint32_t first = 99, last = 99, step = 99;
  ASSERT_EQ(range.GetRange(&first, &last, &step), KV_OK);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(last, 6u);
  EXPECT_EQ(step, 2u);
  EXPECT_EQ(MembersOf(range), (Members{2, 4, 6}));

  // Bits 0, 4 and 63 of the word become members; a mask built from a word has size 64 in bitmap
  // form.
  const CKvRangeMask bits(uint64_t{0x8000000000000011});
  EXPECT_EQ(bits.GetSize(), 64u);
  EXPECT_TRUE(IsBitmap(bits));
  EXPECT_EQ(MembersOf(bits), (Members{0, 4, 63}));
  ASSERT_EQ(bits.GetRange(&first, &last, nullptr), KV_OK);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 63u);

  // The shared full mask spans 129 indices: two 64-bit words and one bit more.
  EXPECT_EQ(g_kvFullCompMask.GetSize(), 129u);
  EXPECT_EQ(g_kvFullCompMask.GetCount(-1), 129u);
  EXPECT_TRUE(g_kvFullCompMask.IsFull());
}

TEST(RangeMask, EmptySetAnswersMinusNineAndLeavesOutputs) {
  CKvRangeMask m = Empty(5);
  uint32_t v = 77;
  EXPECT_EQ(m.GetStart(&v), KV_ERR_INVALID_DATA);
  EXPECT_EQ(m.GetLast(&v), KV_ERR_INVALID_DATA);
  EXPECT_EQ(m.GetRange(&v, &v, &v), KV_ERR_INVALID_DATA);
  // Failed getters leave their outputs as they were, so 77 survives all three calls.
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(m.GetStep(), 0u);
  EXPECT_EQ(m.GetSize(), 5u);
}

// Every row of the progression transition table, the fall-back to a bitmap
// and the bitmap's own bookkeeping of first and last member.
TEST(RangeMask, SetTransitions) {
  // previous is Set's answer, the old membership as 0 or 1; step is checked only when the result
  // stays a progression.
  struct Row {
    const char* name;
    std::function<CKvRangeMask()> make;
    uint32_t index;
    bool on;
    int previous;
    Members members;
    bool bitmap;
    uint32_t step;  // checked in progression form
  } rows[] = {
      {"add to empty", [] { return Empty(10); }, 5, true, 0, {5}, false, 1},
      {"add below single", [] { return Progression(10, 4, 4, 1); }, 1, true, 0, {1, 4}, false, 3},
      {"add start - step",
       [] { return Progression(10, 3, 6, 3); },
       0,
       true,
       0,
       {0, 3, 6},
       false,
       3},
      {"add above single", [] { return Progression(10, 4, 4, 1); }, 9, true, 0, {4, 9}, false, 5},
      {"add last + step",
       [] { return Progression(10, 0, 6, 3); },
       9,
       true,
       0,
       {0, 3, 6, 9},
       false,
       3},
      {"add middle of pair",
       [] { return Progression(10, 2, 6, 4); },
       4,
       true,
       0,
       {2, 4, 6},
       false,
       2},
      {"remove only", [] { return Progression(10, 4, 4, 1); }, 4, false, 1, {}, false, 0},
      {"remove middle of three",
       [] { return Progression(10, 0, 6, 3); },
       3,
       false,
       1,
       {0, 6},
       false,
       6},
      {"remove first", [] { return Progression(10, 0, 6, 3); }, 0, false, 1, {3, 6}, false, 3},
      {"remove last", [] { return Progression(10, 0, 9, 3); }, 9, false, 1, {0, 3, 6}, false, 3},
      {"add off the step",
       [] { return Progression(12, 0, 6, 3); },
       10,
       true,
       0,
       {0, 3, 6, 10},
       true,
       0},
      {"add inside pair", [] { return Progression(10, 2, 5, 3); }, 3, true, 0, {2, 3, 5}, true, 0},
      {"remove inside", [] { return Progression(10, 0, 9, 3); }, 6, false, 1, {0, 3, 9}, true, 0},
      {"already member",
       [] { return Progression(10, 0, 9, 3); },
       6,
       true,
       1,
       {0, 3, 6, 9},
       false,
       3},
      {"grows size", [] { return Progression(10, 4, 4, 1); }, 20, true, 0, {4, 20}, false, 16},
      {"bitmap add below",
       [] {
         // A bitmap stays a bitmap across these edits, even where the members left would fit a
         // progression.
         return Bitmap(70, {5, 66});
       },
       2,
       true,
       0,
       {2, 5, 66},
       true,
       0},
      {"bitmap remove first",
       [] {
         return Bitmap(70, {5, 9, 66});
       },
       5,
       false,
       1,
       {9, 66},
       true,
       0},
      {"bitmap remove last",
       [] {
         return Bitmap(70, {5, 9, 66});
       },
       66,
       false,
       1,
       {5, 9},
       true,
       0},
      {"bitmap remove only", [] { return Bitmap(70, {64}); }, 64, false, 1, {}, true, 0},
  };
  // Adding 1 to {4} gives step 4 − 1 = 3, and adding 4 between 2 and 6 halves step 4 to 2.
  // Removing 3 from {0, 3, 6} doubles the step to 6. Adding 10 off step 3, or 3 inside the pair 2
  // and 5, forces a bitmap. Index 20 past size 10 grows the size and gives step 16.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CKvRangeMask m = row.make();
    EXPECT_EQ(m.Set(row.index, row.on), row.previous);
    EXPECT_EQ(MembersOf(m), row.members);
    EXPECT_EQ(IsBitmap(m), row.bitmap);
    uint32_t first = 0, last = 0, step = 0;
    if (row.members.empty()) {
      // An empty result refuses GetRange, and in progression form it also reports step 0.
      EXPECT_EQ(m.GetRange(&first, &last, &step), KV_ERR_INVALID_DATA);
      if (!row.bitmap) {
        EXPECT_EQ(m.GetStep(), 0u);
      }
      continue;
    }
    ASSERT_EQ(m.GetRange(&first, &last, &step), KV_OK);
    EXPECT_EQ(first, row.members.front());
    EXPECT_EQ(last, row.members.back());
    if (!row.bitmap) {
      EXPECT_EQ(step, row.step);
    }
  }
}

// Index 0xFFFFFFFF cannot be held: growing the size to index + 1 would wrap
// it to 0 and lose every member.
TEST(RangeMask, LargestIndexIsRefusedWithoutWrappingTheSize) {
  CKvRangeMask m(10, 2, 4, 1);
  EXPECT_EQ(m.Set(0xFFFFFFFFu, true), 0);
  EXPECT_EQ(m.GetSize(), 10u);
  EXPECT_EQ(MembersOf(m), (Members{2, 3, 4}));
  // Clearing and toggling that index are refused the same way and also answer 0.
  EXPECT_EQ(m.Set(0xFFFFFFFFu, false), 0);
  EXPECT_EQ(m.Toggle(0xFFFFFFFFu), 0);
  EXPECT_EQ(m.GetSize(), 10u);
}

TEST(RangeMask, SetRangeRefusesStepZeroAndOverflowingSpans) {
  struct Case {
    uint32_t a, b, step;
    int result;
  } cases[] = {
      {1, 5, 0, KV_ERR_INVALID_DATA},
      {0, 0xFFFFFFFFu, 1, KV_ERR_INVALID_DATA},
      {0xFFFFFFFFu, 7, 4, KV_ERR_INVALID_DATA},
      {0, 0xFFFFFFFEu, 1, KV_OK},
      {0, 0xFFFFFFFFu, 2, KV_OK},  // the step stops at 0xFFFFFFFE
  };
  // Case three swaps to 7..0xFFFFFFFF, and step 4 from 7 lands exactly on 0xFFFFFFFF (7 + 4 ×
  // 0x3FFFFFFE), an index that cannot be held. 0..0xFFFFFFFF by 1 fails for the same index, while
  // 0..0xFFFFFFFE by 1 is accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    CKvRangeMask m(8, 3, 5, 1);
    EXPECT_EQ(m.SetRange(c.a, c.b, c.step), c.result);
    if (c.result != KV_OK) {
      // Refused calls leave the old members 3, 4 and 5.
      EXPECT_EQ(MembersOf(m), (Members{3, 4, 5}));
    }
  }
  // The constructor takes step 0 as an empty set but keeps the size.
  const CKvRangeMask zeroStep(8, 1, 5, 0);
  EXPECT_TRUE(zeroStep.IsEmpty());
  EXPECT_EQ(zeroStep.GetSize(), 8u);
}

TEST(RangeMask, RangePastTheSizeKeepsItsStoredSpan) {
  // The progression reports its stored last member 9, even though size 5 keeps only 2, 3 and 4.
  CKvRangeMask m(5, 2, 9, 1);
  EXPECT_EQ(MembersOf(m), (Members{2, 3, 4}));
  uint32_t last = 0;
  ASSERT_EQ(m.GetLast(&last), KV_OK);
  EXPECT_EQ(last, 9u);
  EXPECT_FALSE(m.IsFull());
  EXPECT_EQ(m.GetCount(-1), 3u);
  // The bitmap holds only the members really there.
  ASSERT_NE(m.GetMask(), nullptr);
  ASSERT_EQ(m.GetLast(&last), KV_OK);
  EXPECT_EQ(last, 4u);
  // A stored range wholly past the size holds no member.
  const CKvRangeMask beyond(5, 7, 9, 1);
  EXPECT_TRUE(beyond.IsEmpty());
  EXPECT_EQ(beyond.GetCount(-1), 0u);
}

TEST(RangeMask, CountingInBothForms) {
  CKvRangeMask bitmap = Bitmap(200, {0, 63, 64, 130, 199});
  const CKvRangeMask progression(200, 10, 190, 10);  // 10, 20, ... 190
  struct Case {
    int32_t upTo;
    uint32_t bitmapCount, progressionCount;
  } cases[] = {{0, 5, 19},   {-3, 5, 19},  {1, 1, 0},    {63, 2, 6},   {64, 3, 6},
               {129, 3, 12}, {130, 4, 13}, {198, 4, 19}, {199, 5, 19}, {5000, 5, 19}};
  // GetCount counts members at or below upTo; 0, negatives and values at or past the size count
  // all of them. For the progression 10, 20, ..., 190, upTo 63 gives 6 (10 to 60) and upTo 130
  // gives 13.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upTo);
    // Through the const reference the count is checked before the call that fills the cache.
    const CKvRangeMask& constBitmap = bitmap;
    EXPECT_EQ(constBitmap.GetCount(c.upTo), c.bitmapCount);
    EXPECT_EQ(bitmap.GetCount(c.upTo), c.bitmapCount);  // fills the count cache
    EXPECT_EQ(progression.GetCount(c.upTo), c.progressionCount);
  }
  // IsEmpty(n) and IsFull(n) look at indices 0 through n. {100} is empty up to 99 but not up to
  // 100, and n = 11, past size 10, is not full.
  EXPECT_TRUE(bitmap.IsEmpty(0u) == false && bitmap.IsEmpty(62u) == false);
  EXPECT_TRUE(Bitmap(200, {100}).IsEmpty(99u));
  EXPECT_FALSE(Bitmap(200, {100}).IsEmpty(100u));
  EXPECT_TRUE(CKvRangeMask(10, 0, 9, 1).IsFull(4u));
  EXPECT_FALSE(CKvRangeMask(10, 1, 9, 1).IsFull(4u));
  EXPECT_FALSE(CKvRangeMask(10, 0, 9, 1).IsFull(11u));
  // A copy carries the count cache without sharing it.
  const CKvRangeMask copy = bitmap;
  EXPECT_EQ(copy.GetCount(-1), 5u);
}

TEST(RangeMask, FullAndEmptyInBitmapForm) {
  // Filling all 130 bits keeps the bitmap form, and clearing bit 129 in the partial last word is
  // enough to lose fullness.
  CKvRangeMask full = Bitmap(130, {});
  for (uint32_t i = 0; i < 130; ++i) full.Set(i, true);
  EXPECT_TRUE(IsBitmap(full));
  EXPECT_TRUE(full.IsFull());
  full.Set(129, false);
  EXPECT_FALSE(full.IsFull());
  CKvRangeMask stepped(9, 0, 8, 2);  // start 0, span 9 = size, step 2
  EXPECT_FALSE(stepped.IsFull());
  EXPECT_TRUE(Bitmap(130, {}).IsEmpty());
}

TEST(RangeMask, FindNextAndPrev) {
  // Both searches need the bitmap form; a progression answers KV_ERR_INVALID_DATA.
  EXPECT_EQ(CKvRangeMask(10, 0, 9, 1).FindNext(0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(CKvRangeMask(10, 0, 9, 1).FindPrev(0), KV_ERR_INVALID_DATA);
  const CKvRangeMask m = Bitmap(200, {0, 70, 150});
  struct Case {
    int32_t from;
    int next, prev;
  } cases[] = {{-4, 0, 150},  {0, 0, 150},   {1, 70, 0},    {70, 70, 70},
               {71, 150, 70}, {151, 0, 150}, {199, 0, 150}, {100000, 0, 150}};
  // Searches include the start index, so 70 finds 70, and FindNext past the last member answers 0.
  // FindPrev from 0, from a negative start or from past the size answers the top member, 150.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(m.FindNext(c.from), c.next);
    EXPECT_EQ(m.FindPrev(c.from), c.prev);
  }
  const CKvRangeMask none = Bitmap(100, {});
  EXPECT_EQ(none.FindNext(-1), 0);
  EXPECT_EQ(none.FindPrev(-1), -1);
}

TEST(RangeMask, SetSizeCutsAndEmpties) {
  for (bool bitmap : {false, true}) {
    SCOPED_TRACE(bitmap);
    // The same cut runs in both forms. Size 8 drops member 9 and the last becomes 6, and growing
    // again does not bring 9 back.
    CKvRangeMask m(12, 0, 9, 3);
    if (bitmap) m.GetMask();
    ASSERT_EQ(m.SetSize(8), KV_OK);
    EXPECT_EQ(MembersOf(m), (Members{0, 3, 6}));
    uint32_t last = 0;
    ASSERT_EQ(m.GetLast(&last), KV_OK);
    EXPECT_EQ(last, 6u);
    ASSERT_EQ(m.SetSize(300), KV_OK);
    EXPECT_EQ(MembersOf(m), (Members{0, 3, 6}));
    ASSERT_EQ(m.SetSize(70), KV_OK);
    EXPECT_EQ(MembersOf(m), (Members{0, 3, 6}));
  }
  CKvRangeMask m = Bitmap(100, {40, 80});
  m.GetCount(-1);
  // Cutting below every member turns the bitmap into an empty progression with step 0 and keeps
  // the new size, even with a filled count cache.
  ASSERT_EQ(m.SetSize(30), KV_OK);
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_FALSE(IsBitmap(m));
  EXPECT_EQ(m.GetStep(), 0u);
  EXPECT_EQ(m.GetSize(), 30u);
  m.SetSize(0);
  // On size 0, Set grows the size to take index 3.
  EXPECT_EQ(m.Set(3, true), 0);
  EXPECT_EQ(MembersOf(m), (Members{3}));
}

TEST(RangeMask, EqualityAcrossForms) {
  // (20, 1, 13, 4) holds 1, 5, 9 and 13, and its bitmap copy compares equal in either order.
  CKvRangeMask progression(20, 1, 13, 4);
  CKvRangeMask bitmap = progression;
  bitmap.GetMask();
  EXPECT_TRUE(progression == bitmap);
  EXPECT_TRUE(bitmap == progression);
  CKvRangeMask other = bitmap;
  other.MarkBits(3, 1, 1);  // inside the span
  EXPECT_TRUE(other != progression);
  EXPECT_TRUE(CKvRangeMask(20, 1, 13, 4) != CKvRangeMask(21, 1, 13, 4));
  // Spans far past the size compare over the size only, not billions of
  // indices.
  CKvRangeMask wide1(10, 0, 0xFFFFFFF0u, 1), wide2(10, 0, 0xFFFFFFF0u, 16);
  EXPECT_FALSE(wide1 == wide2);
  // 0xFFFFFFF0 is a multiple of both 10 and 20, so both stored lasts match and only the step
  // differs; below size 10 each holds just 0.
  CKvRangeMask wide3(10, 0, 0xFFFFFFF0u, 10);
  CKvRangeMask wide4(10, 0, 0xFFFFFFF0u, 20);
  uint32_t last3 = 0, last4 = 0;
  wide3.GetLast(&last3);
  wide4.GetLast(&last4);
  ASSERT_EQ(last3, last4);
  EXPECT_TRUE(wide3 == wide4);  // both hold {0} below the size
}

TEST(RangeMask, SetOperations) {
  struct Case {
    const char* name;
    std::function<CKvRangeMask()> run;
    Members members;
    uint32_t size;
    bool bitmap;
    uint32_t step;
  } cases[] = {
      {"union keeps the wider run",
       [] { return CKvRangeMask(10, 0, 9, 1) |= CKvRangeMask(10, 2, 5, 1); },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       10,
       false,
       1},
      {"union widens the run",
       [] { return CKvRangeMask(10, 2, 5, 1) |= CKvRangeMask(10, 0, 9, 1); },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       10,
       false,
       1},
      {"disjoint intersection",
       [] { return CKvRangeMask(10, 0, 4, 1) &= CKvRangeMask(10, 6, 9, 1); },
       {},
       10,
       false,
       0},
      {"xor with empty compacts",
       [] {
         // XOR with an empty mask leaves 1, 5 and 9, which compact to step 4.
         return Bitmap(12, {1, 5, 9}) ^= Empty(12);
       },
       {1, 5, 9},
       12,
       false,
       4},
      {"union grows to the larger size",
       [] { return CKvRangeMask(4, 0, 1, 1) | CKvRangeMask(9, 8, 8, 1); },
       {0, 1, 8},
       9,
       true,
       0},
      {"intersection takes the smaller size",
       [] { return CKvRangeMask(20, 0, 19, 2) & CKvRangeMask(9, 0, 8, 3); },
       {0, 6},
       9,
       false,
       6},
      {"word-wise union",
       [] {
         // Union and XOR take the larger size 130, and intersection takes the smaller size 70.
         return Bitmap(130, {1, 129}) | Bitmap(70, {1, 65});
       },
       {1, 65, 129},
       130,
       true,
       0},
      {"word-wise intersection",
       [] {
         return Bitmap(130, {1, 65, 129}) & Bitmap(70, {1, 65});
       },
       {1, 65},
       70,
       true,
       0},
      {"word-wise xor",
       [] {
         return Bitmap(70, {1, 65}) ^ Bitmap(130, {1, 129});
       },
       {65, 129},
       130,
       true,
       0},
      {"invert", [] { return ~CKvRangeMask(6, 1, 5, 2); }, {0, 2, 4}, 6, false, 2},
      {"invert a bitmap",
       [] {
         return ~Bitmap(5, {0, 1, 3});
       },
       {2, 4},
       5,
       false,
       2},
      // Shifts do not compact: passing through uneven sets leaves a bitmap.
      {"shift up", [] { return CKvRangeMask(10, 1, 4, 3) << 2; }, {3, 6}, 10, true, 0},
      {"shift up drops the top", [] { return CKvRangeMask(10, 1, 4, 3) << 7; }, {8}, 10, true, 0},
      {"shift down", [] { return CKvRangeMask(10, 1, 7, 3) >> 2; }, {2, 5}, 10, true, 0},
      {"shift down a bitmap",
       [] {
         return Bitmap(130, {3, 64, 129}) >> 64;
       },
       {0, 65},
       130,
       true,
       0},
  };
  // ~{1, 3, 5} in size 6 is {0, 2, 4} with step 2. {1, 4} shifted up by 7 is {8, 11}, and 11, past
  // size 10, is dropped. {3, 64, 129} shifted down by 64 loses 3 and gives {0, 65}.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CKvRangeMask m = c.run();
    EXPECT_EQ(MembersOf(m), c.members);
    EXPECT_EQ(m.GetSize(), c.size);
    EXPECT_EQ(IsBitmap(m), c.bitmap);
    if (!c.bitmap) {
      EXPECT_EQ(m.GetStep(), c.step);
    }
  }
  // The operands of the value forms stay untouched.
  const CKvRangeMask a(10, 1, 4, 3);
  const CKvRangeMask shifted = a << 2;
  EXPECT_EQ(MembersOf(a), (Members{1, 4}));
  EXPECT_EQ(MembersOf(shifted), (Members{3, 6}));
}

TEST(RangeMask, CompactMarkBitsAndMasks) {
  CKvRangeMask m = Bitmap(20, {2, 4, 6, 8});
  // Members 2, 4, 6 and 8 fit step 2. A second Compact and MarkBits are then refused in
  // progression form.
  ASSERT_EQ(m.Compact(), KV_OK);
  EXPECT_FALSE(IsBitmap(m));
  EXPECT_EQ(m.GetStep(), 2u);
  EXPECT_EQ(m.Compact(), KV_ERR_INVALID_DATA);
  EXPECT_EQ(m.MarkBits(0, 5, 1), KV_ERR_INVALID_DATA);

  // 2, 4 and 7 fit no single step, so the mask stays a bitmap; a single member compacts to step 1.
  CKvRangeMask uneven = Bitmap(20, {2, 4, 7});
  EXPECT_EQ(uneven.Compact(), KV_ERR_INVALID_DATA);
  EXPECT_TRUE(IsBitmap(uneven));
  CKvRangeMask single = Bitmap(20, {7});
  ASSERT_EQ(single.Compact(), KV_OK);
  EXPECT_EQ(single.GetStep(), 1u);

  CKvRangeMask marked = Bitmap(10, {});
  EXPECT_EQ(marked.MarkBits(0, 10, 0), KV_ERR_INVALID_DATA);
  ASSERT_EQ(marked.MarkBits(4, 100, 3), KV_OK);  // stops at the size
  EXPECT_EQ(MembersOf(marked), (Members{4, 7}));
  // Word 0 holds bits 4 and 7, which is 0x90.
  EXPECT_EQ(marked.GetMask()[0], (1u << 4) | (1u << 7));

  const uint64_t words[2] = {~uint64_t{0}, ~uint64_t{0}};
  CKvRangeMask fromWords;
  EXPECT_EQ(fromWords.SetMask(70, nullptr), KV_ERR_ARGUMENT);
  // Two all-ones words over 70 indices keep only the 6 bits of word 1 below the size, which is
  // 0x3F.
  ASSERT_EQ(fromWords.SetMask(70, words), KV_OK);
  EXPECT_EQ(fromWords.GetCount(-1), 70u);
  EXPECT_EQ(fromWords.GetMask()[1], 0x3Fu);  // nothing at or past the size
  EXPECT_TRUE(fromWords.IsFull());
  EXPECT_EQ(CKvRangeMask().GetMask(), nullptr);
}

TEST(RangeMask, WordHelpers) {
  // words holds 64 + 64 + 3 = 131 set bits, and none has only bit 131 set (0x8 of word 2). Both
  // helpers answer 1 for n up to 131, including 0, and 0 from 132.
  const uint64_t words[3] = {~uint64_t{0}, ~uint64_t{0}, 0x7};
  const uint64_t none[3] = {0, 0, 0x8};
  struct Case {
    uint32_t n;
    int all, noneSet;
  } cases[] = {{0, 1, 1}, {64, 1, 1}, {128, 1, 1}, {131, 1, 1}, {132, 0, 0}, {140, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(KV_MaskAllSet(words, c.n), c.all);
    EXPECT_EQ(KV_MaskNoneSet(none, c.n), c.noneSet);
  }
}

TEST(RangeMask, CopiesAreDeep) {
  CKvRangeMask original = Bitmap(100, {1, 50, 99});
  // Filling the count cache before copying checks that the copy gets its own cache.
  original.GetCount(-1);
  CKvRangeMask copy(original);
  copy.Set(50, false);
  EXPECT_EQ(MembersOf(original), (Members{1, 50, 99}));
  CKvRangeMask assigned(10, 0, 9, 1);
  assigned = original;
  assigned.Set(2, true);
  EXPECT_EQ(MembersOf(original), (Members{1, 50, 99}));
  EXPECT_EQ(MembersOf(assigned), (Members{1, 2, 50, 99}));
  assigned = CKvRangeMask(10, 0, 9, 1);  // a progression frees the bitmap
  EXPECT_FALSE(IsBitmap(assigned));
  // Self-assignment must keep all ten members and their count.
  assigned = assigned;
  EXPECT_EQ(assigned.GetCount(-1), 10u);
}

// Random changes against a plain model: membership, counts and the first and
// last member must always agree, whatever form the mask is in.
TEST(RangeMask, RandomChangesMatchAModel) {
  // A fixed seed makes every failure reproducible.
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    const uint32_t size = 1 + rng() % 150;
    CKvRangeMask m = Empty(size);
    std::vector<bool> model(size);
    for (int step = 0; step < 60; ++step) {
      // Six steps in ten set or clear one index; the rest compact, replace all members with a
      // stepped range, shift up or invert.
      const uint32_t op = rng() % 10;
      const uint32_t i = rng() % size;
      if (op < 6) {
        const bool on = rng() % 2;
        EXPECT_EQ(m.Set(i, on), model[i] ? 1 : 0);
        model[i] = on;
      } else if (op == 6) {
        m.Compact();
      } else if (op == 7) {
        const uint32_t stepSize = 1 + rng() % 5, b = rng() % size;
        m.SetRange(i, b, stepSize);
        std::fill(model.begin(), model.end(), false);
        // SetRange replaces the members, so the model is cleared before the span is marked from
        // the lower end.
        for (uint32_t k = std::min(i, b); k <= std::max(i, b); k += stepSize) model[k] = true;
      } else if (op == 8) {
        const uint32_t n = rng() % 5;
        m <<= n;
        // Walking down from the top reads model[k − n] before it is overwritten, and k >= n
        // short-circuits before any negative index is read.
        for (int64_t k = size - 1; k >= 0; --k) model[k] = k >= n && model[k - n];
      } else {
        m.Invert();
        model.flip();
      }
      uint32_t expected = 0;
      int64_t first = -1, last = -1;
      for (uint32_t k = 0; k < size; ++k) {
        ASSERT_EQ(m.IsSet(k), model[k]) << "round " << round << " step " << step << " index " << k;
        if (model[k]) {
          ++expected;
          if (first < 0) first = k;
          last = k;
        }
      }
      // The count is compared after membership, so a stale count cache shows up.
      ASSERT_EQ(m.GetCount(-1), expected);
      uint32_t f = 0, l = 0;
      if (first < 0) {
        ASSERT_TRUE(m.IsEmpty());
        continue;
      }
      ASSERT_EQ(m.GetRange(&f, &l, nullptr), KV_OK);
      ASSERT_EQ(f, first);
      ASSERT_EQ(l, last);
    }
  }
}

}  // namespace
