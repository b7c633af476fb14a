/*
 * Checks the CKvLiteVariant form of CKvRangeMask. A bitmap is stored as the bytes item "Ma", and a
 * progression as the unsigned items "Si", "St", "Co" and "Sp". Document writes one level through
 * CKvLiteVariantW, hands it to a reader with DetachToReader and enters that level. FromLiteVariant
 * then reads what ToLiteVariant or a hand-built record put there.
 */
#include "base/byte_array.h"
#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "lut/range_mask.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Members = std::vector<uint32_t>;

Members MembersOf(const CKvRangeMask& m) {
  Members out;
  for (uint32_t i = 0; i < m.GetSize(); ++i)
    if (m.IsSet(i)) out.push_back(i);
  return out;
}

// A document with one level "mask" filled by fill, opened for reading.
void Document(const std::function<void(CKvLiteVariantW&)>& fill, CKvLiteVariantR& reader) {
  CKvLiteVariantW w;
  ASSERT_EQ(w.StartLevel(L"mask"), KV_OK);
  fill(w);
  ASSERT_EQ(w.EndLevel(), KV_OK);
  ASSERT_NE(w.DetachToReader(reader), nullptr);
  ASSERT_EQ(reader.EnterLevel(nullptr), KV_OK);
}

TEST(RangeMaskLite, RoundTripsInBothForms) {
  CKvRangeMask bitmap;
  bitmap.SetSize(3);
  // GetMask switches the mask to bitmap form before member 2 is set, so it is stored as bytes.
  bitmap.GetMask();
  bitmap.Set(2, true);
  // The list covers a bitmap, a stepped progression, an empty intersection of size 7 and a mask
  // built from a 64-bit word.
  const CKvRangeMask masks[] = {bitmap, CKvRangeMask(40, 3, 30, 9),
                                CKvRangeMask(7, 0, 0, 1) & CKvRangeMask(7, 5, 5, 1),
                                CKvRangeMask(uint64_t{0x8000000000000001})};
  for (const CKvRangeMask& m : masks) {
    SCOPED_TRACE(m.GetSize());
    CKvLiteVariantR r;
    Document([&](CKvLiteVariantW& w) { ASSERT_EQ(m.ToLiteVariant(w), KV_OK); }, r);
    // The target starts as a different mask, so a read that changed nothing would be caught.
    CKvRangeMask back(99, 1, 2, 1);
    ASSERT_EQ(back.FromLiteVariant(r), KV_OK);
    EXPECT_TRUE(back == m);
    EXPECT_EQ(back.GetSize(), m.GetSize());
    EXPECT_EQ(back.GetStep(), m.GetStep());
  }
  // The bitmap of size 3 with member 2 is stored as the bytes 0, 0, 1.
  CKvLiteVariantR r;
  Document([&](CKvLiteVariantW& w) { bitmap.ToLiteVariant(w); }, r);
  uint64_t size = 0;
  const auto* bytes = static_cast<const uint8_t*>(r.GetBytesPtr(L"Ma", &size));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(Members(bytes, bytes + size), (Members{0, 0, 1}));
  // A progression as four unsigned items.
  CKvLiteVariantR p;
  Document([](CKvLiteVariantW& w) { CKvRangeMask(40, 3, 30, 9).ToLiteVariant(w); }, p);
  EXPECT_EQ(p.GetUInt32(L"Si", 0), 40u);
  EXPECT_EQ(p.GetUInt32(L"St", 0), 3u);
  // Co holds the span 30 − 3 + 1 = 28 rather than the last member; with step 9 the members are 3,
  // 12, 21 and 30.
  EXPECT_EQ(p.GetUInt32(L"Co", 0), 28u);
  EXPECT_EQ(p.GetUInt32(L"Sp", 0), 9u);
}

// Stored records, sound and damaged: damaged ones give -9 and leave the
// mask as it was.
TEST(RangeMaskLite, StoredRecordsAreChecked) {
  // Failing cases expect the untouched starting mask of size 99 with members 1 and 2.
  struct Case {
    const char* name;
    std::function<void(CKvLiteVariantW&)> fill;
    int result;
    uint32_t size;
    Members members;
  } cases[] = {
      {"span 0 keeps the size",
       [](CKvLiteVariantW& w) {
         w.AddUInt32(12, L"Si");
         w.AddUInt32(4, L"St");
         // Co 0 gives no members, but the stored size 12 stays.
         w.AddUInt32(0, L"Co");
       },
       KV_OK,
       12,
       {}},
      {"step defaults to 1",
       [](CKvLiteVariantW& w) {
         w.AddUInt32(6, L"Si");
         w.AddUInt32(2, L"St");
         // Without Sp the step is 1, so a span of 3 from 2 gives 2, 3 and 4.
         w.AddUInt32(3, L"Co");
       },
       KV_OK,
       6,
       {2, 3, 4}},
      {"nothing stored", [](CKvLiteVariantW&) {}, KV_OK, 0, {}},
      {"span past the size",
       [](CKvLiteVariantW& w) {
         w.AddUInt32(4, L"Si");
         w.AddUInt32(1, L"St");
         // The span is cut at the size: from 1 in steps of 2, size 4 leaves 1 and 3.
         w.AddUInt32(100, L"Co");
         w.AddUInt32(2, L"Sp");
       },
       KV_OK,
       4,
       {1, 3}},
      {"step 0",
       [](CKvLiteVariantW& w) {
         w.AddUInt32(10, L"Si");
         w.AddUInt32(5, L"Co");
         w.AddUInt32(0, L"Sp");
       },
       KV_ERR_INVALID_DATA,
       99,
       {1, 2}},
      {"span overflows",
       [](CKvLiteVariantW& w) {
         w.AddUInt32(10, L"Si");
         // 0xFFFFFFF0 + 0x20 passes 2^32, so the span cannot be held in 32 bits.
         w.AddUInt32(0xFFFFFFF0u, L"St");
         w.AddUInt32(0x20, L"Co");
       },
       KV_ERR_INVALID_DATA,
       99,
       {1, 2}},
      {"huge size",
       [](CKvLiteVariantW& w) {
         // 0xFFFFFFFF lies past KV_RANGE_MASK_MAX_STORED_SIZE and is refused.
         w.AddUInt32(0xFFFFFFFFu, L"Si");
         w.AddUInt32(1, L"Co");
       },
       KV_ERR_INVALID_DATA,
       99,
       {1, 2}},
      {"largest size",
       [](CKvLiteVariantW& w) {
         w.AddUInt32(KV_RANGE_MASK_MAX_STORED_SIZE, L"Si");
         // The very last index of the largest size is accepted as a member.
         w.AddUInt32(KV_RANGE_MASK_MAX_STORED_SIZE - 1, L"St");
         w.AddUInt32(1, L"Co");
       },
       KV_OK,
       KV_RANGE_MASK_MAX_STORED_SIZE,
       {KV_RANGE_MASK_MAX_STORED_SIZE - 1}},
      {"huge bitmap",
       [](CKvLiteVariantW& w) {
         // One byte more than the largest stored size is refused, even though every byte is set.
         const std::vector<uint8_t> ones(KV_RANGE_MASK_MAX_STORED_SIZE + 1, 1);
         w.AddByteArray(CKvByteArray(ones.data(), ones.size(), 16), L"Ma");
       },
       KV_ERR_INVALID_DATA,
       99,
       {1, 2}},
      {"bitmap wins over the progression",
       [](CKvLiteVariantW& w) {
         w.AddUInt32(50, L"Si");
         // When "Ma" is present the progression items are ignored: size 4 comes from the bytes,
         // and the nonzero 9 counts as a member.
         const uint8_t stored[4] = {0, 9, 0, 1};
         w.AddByteArray(CKvByteArray(stored, 4, 16), L"Ma");
       },
       KV_OK,
       4,
       {1, 3}},
      {"Ma of another type",
       [](CKvLiteVariantW& w) {
         // An "Ma" that is not a byte array is passed over and the progression is read; with no
         // "St" it starts at 0.
         w.AddUInt32(3, L"Ma");
         w.AddUInt32(3, L"Si");
         w.AddUInt32(1, L"Co");
       },
       KV_OK,
       3,
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKvLiteVariantR r;
    Document(c.fill, r);
    CKvRangeMask m(99, 1, 2, 1);
    EXPECT_EQ(m.FromLiteVariant(r), c.result);
    EXPECT_EQ(m.GetSize(), c.size);
    EXPECT_EQ(MembersOf(m), c.members);
  }
}

}  // namespace
