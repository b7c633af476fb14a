/*
 * Checks the text and byte-array forms of CKvRangeMask. Each form uses one character or one byte
 * per index, with '1' or a nonzero byte marking a member and the length setting the size. Text and
 * Bytes copy a mask's string and an array's contents into standard containers so they compare
 * directly.
 */
#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "lut/range_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring Text(const CKvRangeMask& m) {
  const CKvStringW s = m.ToString();
  return std::wstring(s.GetString(), s.GetLength());
}

std::vector<uint8_t> Bytes(const CKvByteArray& a) {
  const auto* p = static_cast<const uint8_t*>(a.GetData());
  return std::vector<uint8_t>(p, p + a.GetSize());
}

TEST(RangeMaskForms, TextRoundTrips) {
  // Size 5 with the members from 1 to 3 in steps of 2 gives one character per index.
  CKvRangeMask m(5, 1, 3, 2);
  EXPECT_EQ(Text(m), L"01010");
  // The buffer is sized to the mask's five places plus a terminator.
  wchar_t chars[6] = L"xxxxx";
  ASSERT_EQ(m.ToChars(chars), KV_OK);
  EXPECT_EQ(std::wstring(chars), L"01010");
  EXPECT_EQ(m.ToChars(nullptr), KV_ERR_ARGUMENT);

  CKvRangeMask back;
  ASSERT_EQ(back.FromString(L"01010"), KV_OK);
  EXPECT_EQ(back.GetSize(), 5u);
  EXPECT_TRUE(back == m);
  ASSERT_EQ(back.FromString(L"1x2 1"), KV_OK);  // only '1' marks a member
  EXPECT_EQ(Text(back), L"10001");
  // A null string is refused and the old size stays; an empty string gives size 0.
  EXPECT_EQ(back.FromString(nullptr), KV_ERR_INVALID_DATA);
  EXPECT_EQ(back.GetSize(), 5u);
  ASSERT_EQ(back.FromString(L""), KV_OK);
  EXPECT_EQ(back.GetSize(), 0u);
  EXPECT_TRUE(back.IsEmpty());

  // 300 places span several 64-bit words, with members at both ends and in the middle.
  std::wstring wide(300, L'0');
  wide[0] = wide[150] = wide[299] = L'1';
  ASSERT_EQ(back.FromString(wide.c_str()), KV_OK);
  EXPECT_EQ(back.GetCount(-1), 3u);
  EXPECT_EQ(Text(back), wide);
}

TEST(RangeMaskForms, ByteArrayRoundTrips) {
  const CKvRangeMask m(6, 0, 5, 5);
  CKvByteArray shorter(1024);
  ASSERT_EQ(m.ToByteArray(shorter), KV_OK);
  EXPECT_EQ(Bytes(shorter), (std::vector<uint8_t>{1, 0, 0, 0, 0, 1}));

  const uint8_t filler[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  CKvByteArray longer(filler, sizeof filler, 16);
  ASSERT_EQ(m.ToByteArray(longer), KV_OK);
  // An array already longer than the mask keeps its bytes past the size; only the first six are
  // overwritten.
  EXPECT_EQ(Bytes(longer), (std::vector<uint8_t>{1, 0, 0, 0, 0, 1, 7, 7}));

  const uint8_t stored[5] = {0, 3, 0, 0, 255};
  // Nonzero bytes such as 3 and 255 mark members. Reading bytes gives the bitmap form even though
  // 1 and 4 alone would fit a progression.
  const CKvRangeMask back(CKvByteArray(stored, sizeof stored, 16));
  EXPECT_EQ(back.GetSize(), 5u);
  EXPECT_EQ(back.FindNext(0), 1);  // bitmap form
  uint32_t first = 0, last = 0;
  ASSERT_EQ(back.GetRange(&first, &last, nullptr), KV_OK);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, 4u);

  CKvRangeMask emptied(10, 0, 9, 1);
  // An empty array empties a mask that held a full run and sets its size to 0.
  ASSERT_EQ(emptied.FromByteArray(CKvByteArray(16)), KV_OK);
  EXPECT_EQ(emptied.GetSize(), 0u);
  EXPECT_TRUE(emptied.IsEmpty());
}

}  // namespace
