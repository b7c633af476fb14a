/*
 * Exercises the lite-variant reader on documents the writer builds. Example and Record supply the
 * data, and kvtest::Load or DetachToReader hands it to a CKvLiteVariantR. The tests then move the
 * position with EnterLevel, SkipItem, Seek and LeaveLevel while named getters look items up, first
 * at the position and then through the level's sorted table. Exact offsets, cross-type reads,
 * defaults, legacy conversion, bounded copies and reader copying are all checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "support/lite_bytes.h"

using kvtest::Bytes;

namespace {

Bytes Example() {
  CKvLiteVariantW w;
  w.StartLevel(L"ab");
  w.AddBool(true, L"x");
  w.AddUInt32(7, L"n");
  return kvtest::Finish(w);
}

// A record with every value type and a nested level.
Bytes Record() {
  CKvLiteVariantW w;
  w.StartLevel(L"SKvRecord");
  w.AddBool(true, L"bFlag");
  w.AddInt32(-5, L"iValue");
  w.AddUInt32(4294967295u, L"uiMax");
  // Little-endian -2 as an int64.
  const uint8_t i64[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  w.AddItem(KV_LITE_INT64, L"llValue", i64, 8);
  w.AddUInt64(1ull << 40, L"ullValue");
  w.AddDouble(2.5, L"dValue");
  w.AddString(L"h\u00e9llo \U0001F600", L"wsText");
  w.AddBytes("\x01\x02\x03", 3, L"pBytes");
  w.StartLevel(L"sub");
  w.AddInt32(42, L"inner");
  w.EndLevel();
  w.AddBytes("\x09\x08", 2, L"pShort");
  return kvtest::Finish(w);
}

}  // namespace

TEST(LiteVariantReader, WalksTheWorkedExample) {
  CKvLiteVariantR r;
  kvtest::Load(r, Example());
  uint32_t count = 0;
  ASSERT_EQ(r.EnterLevelByName(L"ab", &count), KV_OK);
  EXPECT_EQ(count, 2u);
  // 20 = 1 + 1 + 6 bytes of "ab" + a 4-byte count + an 8-byte table offset, which puts the
  // position on the first child.
  EXPECT_EQ(r.GetCurrentOffset(), 20u);
  EXPECT_TRUE(r.GetBool(L"x", false));
  EXPECT_EQ(r.GetCurrentOffset(), 27u);
  EXPECT_EQ(r.GetUInt32(L"n", 0), 7u);
  // 37 is the start of the table, after the 7-byte bool and the 10-byte uint32, so no item
  // remains.
  EXPECT_EQ(r.GetCurrentOffset(), 37u);
  EXPECT_FALSE(r.HasMoreItems());
  EXPECT_TRUE(r.GetBool(L"x", false));  // through the table
  EXPECT_EQ(r.LeaveLevel(), KV_OK);
  // Leaving returns to the level's own start, not past it.
  EXPECT_EQ(r.GetCurrentOffset(), 0u);
  EXPECT_EQ(r.SkipItem(), KV_OK);
  // 53 is the end of the document: the level, its children and the two 8-byte table entries.
  EXPECT_EQ(r.GetCurrentOffset(), 53u);
  EXPECT_EQ(r.LeaveLevel(), KV_OK);  // at top level: nothing changes
  EXPECT_EQ(r.GetCurrentOffset(), 53u);
}

TEST(LiteVariantReader, TypedGetters) {
  CKvLiteVariantR r;
  kvtest::Load(r, Record());
  ASSERT_EQ(r.EnterLevelByName(L"SKvRecord", nullptr), KV_OK);
  EXPECT_EQ(r.GetInt32(L"uiMax", 0), -1);  // 32-bit twins read each other
  // -5 seen as a uint32 is 2^32 - 5.
  EXPECT_EQ(r.GetUInt32(L"iValue", 0), 4294967291u);
  // The bytes FE FF ... FF are -2 as an int64 and read back as 2^64 - 2.
  EXPECT_EQ(r.GetUInt64(L"llValue", 0), 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ(r.GetUInt64(L"ullValue", 0), 1ull << 40);
  EXPECT_EQ(r.GetDouble(L"dValue", 0), 2.5);
  CKvStringW text;
  EXPECT_EQ(r.GetString(text, L"wsText", L""), L"h\u00e9llo \U0001F600");
  uint64_t size = 0;
  const auto* bytes = static_cast<const uint8_t*>(r.GetBytesPtr(L"pBytes", &size));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(bytes[2], 3);
  CKvByteArray array(16);
  EXPECT_EQ(r.GetByteArray(L"pBytes", array), KV_OK);
  // The array is resized to the three stored bytes.
  EXPECT_EQ(array.GetSize(), 3u);
  EXPECT_NE(r.GetStringPtr(L"wsText", nullptr), nullptr);
  EXPECT_TRUE(r.HasItem(L"sub"));
  // A nested level can be entered by name from inside the enclosing one.
  EXPECT_EQ(r.EnterLevelByName(L"sub", nullptr), KV_OK);
  EXPECT_EQ(r.GetInt32(L"inner", 0), 42);
}

TEST(LiteVariantReader, AbsentOrMismatchedFieldsGiveTheDefault) {
  CKvLiteVariantR r;
  kvtest::Load(r, Example());
  r.EnterLevel(nullptr);
  const uint64_t start = r.GetCurrentOffset();
  EXPECT_EQ(r.GetUInt32(L"missing", 5), 5u);
  // A missing name leaves the position where it was.
  EXPECT_EQ(r.GetCurrentOffset(), start);
  EXPECT_EQ(r.GetDouble(L"x", 2.5), 2.5);  // a bool is no double
  EXPECT_EQ(r.GetCurrentOffset(), 20u);    // left on the mismatched item
  EXPECT_FALSE(r.GetBool(L"X", false));    // lookups are case-sensitive
  CKvStringW text;
  // A default that is no Unicode scalar value comes back as U+FFFD.
  const wchar_t broken[] = {L'a', static_cast<wchar_t>(0xD800), 0};
  EXPECT_EQ(r.GetString(text, L"missing", broken), L"a\uFFFD");
  uint8_t buffer[4];
  EXPECT_EQ(r.GetBytes(L"x", buffer, 4), KV_ERR_INVALID_DATA);
}

TEST(LiteVariantReader, TopLevelLookupOnlySeesTheItemUnderThePosition) {
  CKvLiteVariantW w;
  w.AddInt32(1, L"first");
  w.AddInt32(2, L"second");
  CKvLiteVariantR r;
  w.DetachToReader(r);
  // At first only "first" is under the position. Reading it moves on to "second", which is then
  // found.
  EXPECT_EQ(r.GetInt32(L"second", -1), -1);
  EXPECT_EQ(r.GetInt32(L"first", -1), 1);
  EXPECT_EQ(r.GetInt32(L"second", -1), 2);
}

TEST(LiteVariantReader, TinyDocumentsHoldNoItems) {
  CKvLiteVariantR r;
  kvtest::Load(r, {0x01, 0x00, 0x01});  // an unnamed bool is below the 5-byte floor
  EXPECT_FALSE(r.HasMoreItems());
  EXPECT_EQ(r.SkipItem(), KV_ERR_INVALID_DATA);
  // A uint32 needs four value bytes, but only two are present.
  kvtest::Load(r, {0x03, 0x00, 7, 0});
  EXPECT_FALSE(r.HasMoreItems());
  CKvLiteVariantR empty;
  EXPECT_FALSE(empty.HasMoreItems());
  EXPECT_EQ(empty.EnterLevel(nullptr), KV_ERR_INVALID_DATA);
  EXPECT_EQ(empty.FindItem(L"a", nullptr), KV_ERR_INVALID_DATA);
  wchar_t name[4];
  EXPECT_EQ(empty.GetCurrentName(name, 4), KV_ERR_INVALID_DATA);
}

TEST(LiteVariantReader, LegacyLevelsReadLikeCurrentOnes) {
  const Bytes current = Record();
  const Bytes legacy = kvtest::ToLegacy(current);
  ASSERT_NE(legacy, current);
  CKvLiteVariantR r;
  kvtest::Load(r, legacy);
  uint32_t count = 0;
  ASSERT_EQ(r.EnterLevelByName(L"SKvRecord", &count), KV_OK);
  EXPECT_EQ(kvtest::DataOf(r), current);  // converted in place on first contact
  // Record has ten children.
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(r.GetInt32(L"iValue", 0), -5);
  ASSERT_EQ(r.EnterLevelByName(L"sub", nullptr), KV_OK);
  EXPECT_EQ(r.GetInt32(L"inner", 0), 42);

  // Skipping converts as well.
  kvtest::Load(r, legacy);
  EXPECT_EQ(r.SkipItem(), KV_OK);
  // SkipItem lands at the end of the converted, current-form data.
  EXPECT_EQ(r.GetCurrentOffset(), current.size());
}

TEST(LiteVariantReader, EveryChildIsFoundInAnyOrder) {
  std::mt19937 random(7);
  for (int n : {1, 2, 3, 40}) {
    CKvLiteVariantW w;
    w.StartLevel(L"L");
    std::vector<std::wstring> names;
    // 37 and 101 are coprime, so the names stay distinct for every n up to 101.
    for (int i = 0; i < n; ++i) names.push_back(L"f" + std::to_wstring((i * 37) % 101));
    for (int i = 0; i < n; ++i) w.AddInt32(i, names[i].c_str());
    CKvLiteVariantR r;
    w.DetachToReader(r);
    r.EnterLevel(nullptr);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (int i : order) EXPECT_EQ(r.GetInt32(names[i].c_str(), -1), i) << n << " " << i;
    // "f" is a prefix of every name, "g" sorts after all of them and "" before all; none may
    // match.
    EXPECT_FALSE(r.HasItem(L"f"));
    EXPECT_FALSE(r.HasItem(L"g"));
    EXPECT_FALSE(r.HasItem(L""));
  }
}

TEST(LiteVariantReader, CurrentNameCountsItsTerminator) {
  CKvLiteVariantR r;
  kvtest::Load(r, Example());
  wchar_t name[6];
  std::fill(std::begin(name), std::end(name), L'#');
  // A size of 2 holds "a" and its terminator, and the rest of the buffer is left untouched.
  ASSERT_EQ(r.GetCurrentName(name, 2), KV_OK);
  EXPECT_EQ(std::wstring(name), L"a");
  EXPECT_EQ(name[2], L'#');
  ASSERT_EQ(r.GetCurrentName(name, 6), KV_OK);
  EXPECT_EQ(std::wstring(name), L"ab");
  // A null buffer or a zero size is refused.
  EXPECT_EQ(r.GetCurrentName(nullptr, 6), KV_ERR_INVALID_DATA);
  EXPECT_EQ(r.GetCurrentName(name, 0), KV_ERR_INVALID_DATA);
}

TEST(LiteVariantReader, CopiesNeverExceedTheStoredValue) {
  CKvLiteVariantR r;
  kvtest::Load(r, Record());
  r.EnterLevel(nullptr);
  uint8_t buffer[8];
  std::memset(buffer, 0xAA, sizeof(buffer));
  ASSERT_EQ(r.GetBytes(L"pShort", buffer, 8), KV_OK);  // 2 stored bytes, not 8
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(buffer[1], 8);
  EXPECT_EQ(buffer[2], 0xAA);

  std::memset(buffer, 0xAA, sizeof(buffer));
  uint64_t found;
  ASSERT_EQ(r.FindItem(L"bFlag", &found), KV_OK);
  // FindItem gives the item's offset, and Seek moves the position there for the GetCurrent calls.
  r.Seek(found);
  ASSERT_EQ(r.GetCurrentValue(buffer, 8), KV_OK);  // a bool fills one byte
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 0xAA);
  // The current item is a bool, so the uint32 read gives its default.
  EXPECT_EQ(r.GetCurrentUInt32(9), 9u);

  std::memset(buffer, 0xAA, sizeof(buffer));
  ASSERT_EQ(r.GetValue(KV_LITE_UINT32, L"iValue", buffer, 8), KV_OK);
  // 0xFB is the low byte of -5; exactly four bytes are written.
  EXPECT_EQ(buffer[0], 0xFB);
  EXPECT_EQ(buffer[4], 0xAA);

  ASSERT_EQ(r.FindItem(L"sub", &found), KV_OK);
  r.Seek(found);
  EXPECT_EQ(r.GetCurrentValue(buffer, 8), KV_ERR_INVALID_DATA);  // a level has no value
}

TEST(LiteVariantReader, CopyCurrentItemAndGetItem) {
  CKvLiteVariantR r;
  kvtest::Load(r, Record());
  r.EnterLevel(nullptr);
  CKvLiteVariantR sub;
  ASSERT_EQ(r.GetItem(L"sub", sub), KV_OK);
  // After GetItem, r still serves further lookups in the same level.
  EXPECT_EQ(r.GetUInt64(L"ullValue", 0), 1ull << 40);
  // The copy holds just the level item, which must be entered first.
  ASSERT_EQ(sub.EnterLevelByName(L"sub", nullptr), KV_OK);
  EXPECT_EQ(sub.GetInt32(L"inner", 0), 42);
  EXPECT_EQ(r.GetItem(L"none", sub), KV_ERR_INVALID_DATA);

  // Copying into itself leaves just the item.
  ASSERT_EQ(r.GetItem(L"sub", r), KV_OK);
  // Rewind returns to the start of the copied item before it is entered.
  r.Rewind();
  ASSERT_EQ(r.EnterLevelByName(L"sub", nullptr), KV_OK);
  EXPECT_EQ(r.GetInt32(L"inner", 0), 42);
}

TEST(LiteVariantReader, CopyConstructionAndAssignment) {
  CKvLiteVariantR r;
  kvtest::Load(r, Example());
  r.EnterLevel(nullptr);
  CKvLiteVariantR copy(r);
  EXPECT_EQ(kvtest::DataOf(copy), Example());
  CKvLiteVariantR assigned;
  assigned = r;
  CKvLiteVariantR& alias = assigned;
  // Self-assignment through a reference keeps the data.
  assigned = alias;
  EXPECT_EQ(kvtest::DataOf(assigned), Example());
  assigned.Clear();
  // Clear empties the data, so no item remains.
  EXPECT_EQ(assigned.GetSize(), 0u);
  EXPECT_FALSE(assigned.HasMoreItems());
}
