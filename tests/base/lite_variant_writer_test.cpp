/*
 * Pins the exact bytes CKvLiteVariantW writes and the inputs it refuses. kExample is the worked
 * example byte for byte. A level header holds the type, the name length in UTF-16 units with
 * terminator, the name, the child count and the table offset; the children follow, then a table of
 * child offsets sorted by name. Other tests check small item layouts, name truncation, table
 * order, structure and value errors, the nesting cap, DetachToReader, large levels and copying
 * items from a reader.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/byte_array.h"
#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "support/lite_bytes.h"

using kvtest::Bytes;

namespace {

// The document of StartLevel("ab"), AddBool(true, "x"), AddUInt32(7, "n").
const Bytes kExample = {
    0x0B, 0x03, 0x61, 0x00, 0x62, 0x00, 0x00, 0x00,              // level "ab"
    0x02, 0x00, 0x00, 0x00,                                      // two children
    0x25, 0,    0,    0,    0,    0,    0,    0,                 // table at 37
    0x01, 0x02, 0x78, 0x00, 0x00, 0x00, 0x01,                    // bool "x" = true
    0x03, 0x02, 0x6E, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  // kv_uint32 "n" = 7
    0x1B, 0,    0,    0,    0,    0,    0,    0,                 // "n" at 27
    0x14, 0,    0,    0,    0,    0,    0,    0,                 // "x" at 20
};

uint64_t Load64(const Bytes& b, size_t p) {
  uint64_t v = 0;
  // Reads eight little-endian bytes at p.
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[p + i];
  return v;
}

}  // namespace

TEST(LiteVariantWriter, WorkedExampleIsByteExact) {
  CKvLiteVariantW w;
  ASSERT_EQ(w.StartLevel(L"ab"), KV_OK);
  ASSERT_EQ(w.AddBool(true, L"x"), KV_OK);
  ASSERT_EQ(w.AddUInt32(7, L"n"), KV_OK);
  ASSERT_EQ(w.EndLevel(), KV_OK);
  EXPECT_EQ(kvtest::Finish(w), kExample);
}

TEST(LiteVariantWriter, SmallItemLayouts) {
  struct Case {
    const char* what;
    void (*write)(CKvLiteVariantW&);
    Bytes expected;
  };
  // An empty level's table offset is 0x12 = 18, its own size, since no entries follow. Unnamed and
  // empty-named bools take just the type, a length of 0 and the value byte. U+1F600 is stored as
  // the pair D83D DE00 plus a 0 unit, and a byte array has an 8-byte count before its bytes.
  const Case cases[] = {
      {"empty level",
       [](CKvLiteVariantW& w) { w.StartLevel(L"a"), w.EndLevel(); },
       {0x0B, 0x02, 0x61, 0, 0, 0, 0, 0, 0, 0, 0x12, 0, 0, 0, 0, 0, 0, 0}},
      {"unnamed bool", [](CKvLiteVariantW& w) { w.AddBool(true, nullptr); }, {0x01, 0x00, 0x01}},
      {"empty name", [](CKvLiteVariantW& w) { w.AddBool(false, L""); }, {0x01, 0x00, 0x00}},
      {"string above U+FFFF",
       [](CKvLiteVariantW& w) { w.AddString(L"\U0001F600", L""); },
       {0x08, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}},
      {"int64 through AddItem",
       [](CKvLiteVariantW& w) {
         const uint8_t v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
         w.AddItem(KV_LITE_INT64, nullptr, v, 8);
       },
       {0x04, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"byte array",
       [](CKvLiteVariantW& w) { w.AddBytes("\x05\x06", 2, nullptr); },
       {0x09, 0x00, 2, 0, 0, 0, 0, 0, 0, 0, 5, 6}},
  };
  for (const Case& c : cases) {
    CKvLiteVariantW w;
    c.write(w);
    EXPECT_EQ(kvtest::Finish(w), c.expected) << c.what;
  }
}

TEST(LiteVariantWriter, LongNameIsCutTo254Units) {
  CKvLiteVariantW w;
  const std::wstring name(300, L'q');
  ASSERT_EQ(w.AddBool(true, name.c_str()), KV_OK);
  const Bytes b = kvtest::Finish(w);
  // 2 header bytes, then 255 units of name and terminator, then 1 value byte.
  ASSERT_EQ(b.size(), 2u + 2 * 255 + 1);
  // 254 name units plus the terminator.
  EXPECT_EQ(b[1], 255);
  EXPECT_EQ(b[2 + 2 * 253], 'q');
  EXPECT_EQ(b[2 + 2 * 254], 0);
  EXPECT_EQ(b[3 + 2 * 254], 0);
}

TEST(LiteVariantWriter, TableIsSortedByUtf16Units) {
  CKvLiteVariantW w;
  w.StartLevel(L"L");
  w.AddBool(true, L"b");
  w.AddBool(true, L"B");
  w.AddBool(true, L"a");
  w.AddBool(true, L"ab");
  w.AddBool(true, nullptr);
  w.EndLevel();
  const Bytes b = kvtest::Finish(w);
  // Children in writing order from 18: b, B, a (7 bytes each), ab (9), unnamed.
  const uint64_t table = Load64(b, 10);
  // Sorted by UTF-16 unit value: the empty name comes first, 'B' (0x42) before 'a' (0x61), and "a"
  // before its extension "ab".
  const uint64_t expected[] = {48, 25, 32, 39, 18};  // "", B, a, ab, b
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Load64(b, table + 8 * i), expected[i]) << i;
}

TEST(LiteVariantWriter, StructureErrors) {
  CKvLiteVariantW w;
  EXPECT_EQ(w.EndLevel(), KV_ERR_INVALID_DATA);
  w.StartLevel(L"a");
  w.EndLevel();
  // Once the top-level level is closed, another StartLevel is refused.
  EXPECT_EQ(w.StartLevel(L"b"), KV_ERR_INVALID_DATA);
  EXPECT_EQ(w.EndLevel(), KV_ERR_INVALID_DATA);
  EXPECT_EQ(w.AddString(nullptr, L"s"), KV_ERR_INVALID_DATA);
  // Only level "a" was written, in its 18-byte empty form.
  EXPECT_EQ(kvtest::Finish(w).size(), 18u);
}

TEST(LiteVariantWriter, ValuesThatDoNotFitTheirTypeAreRefused) {
  CKvLiteVariantW w;
  const uint8_t bytes[8] = {};
  const uint8_t text[] = {'a', 0, 0, 0, 'b', 0, 0, 0};  // a 0 unit before the end
  // Eight bytes do not fit an int32.
  EXPECT_EQ(w.AddItem(KV_LITE_INT32, L"i", bytes, 8), KV_ERR_ARGUMENT);
  // The units are 'a', 0, 'b', 0, so a 0 unit comes before the last one.
  EXPECT_EQ(w.AddItem(KV_LITE_STRING, L"s", text, 8), KV_ERR_ARGUMENT);
  // Three bytes do not make whole UTF-16 units.
  EXPECT_EQ(w.AddItem(KV_LITE_STRING, L"s", text, 3), KV_ERR_ARGUMENT);
  EXPECT_EQ(w.AddItem(KV_LITE_LEVEL, L"l", bytes, 8), KV_ERR_ARGUMENT);
  EXPECT_EQ(w.AddItem(0, L"z", bytes, 1), KV_ERR_ARGUMENT);
  EXPECT_EQ(w.AddBytes(nullptr, 4, L"n"), KV_ERR_ARGUMENT);
  // "a" with its terminator is a valid string value.
  EXPECT_EQ(w.AddItem(KV_LITE_STRING, L"s", text, 4), KV_OK);
  // 10 = the type and length bytes, "s" with its terminator in four bytes, and four bytes of
  // value.
  EXPECT_EQ(kvtest::Finish(w).size(), 10u);  // only the last item was written
}

TEST(LiteVariantWriter, DetachClosesOpenLevelsAndResetsTheWriter) {
  CKvLiteVariantW w;
  w.StartLevel(L"outer");
  w.StartLevel(L"inner");
  w.AddInt32(-1, L"v");
  CKvLiteVariantR r;
  // The inner and outer levels are both closed on detach.
  ASSERT_NE(w.DetachToReader(r), nullptr);
  uint32_t count = 0;
  ASSERT_EQ(r.EnterLevelByName(L"outer", &count), KV_OK);
  // outer has one child, the inner level.
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(r.EnterLevelByName(L"inner", &count), KV_OK);
  EXPECT_EQ(r.GetInt32(L"v", 0), -1);
  // The writer starts over.
  EXPECT_EQ(w.StartLevel(L"again"), KV_OK);
}

TEST(LiteVariantWriter, NestingIsCapped) {
  CKvLiteVariantW w;
  for (uint32_t i = 0; i < KV_LITE_MAX_DEPTH; ++i) ASSERT_EQ(w.StartLevel(L"d"), KV_OK) << i;
  // One more open level than KV_LITE_MAX_DEPTH is refused.
  EXPECT_EQ(w.StartLevel(L"d"), KV_ERR_INVALID_DATA);
}

TEST(LiteVariantWriter, HundredThousandChildrenAreAllFound) {
  CKvLiteVariantW w;
  w.StartLevel(L"big");
  constexpr int kCount = 100000;
  for (int i = 0; i < kCount; ++i)
    w.AddInt32(i, (L"n" + std::to_wstring((i * 7919) % kCount)).c_str());
  CKvLiteVariantR r;
  w.DetachToReader(r);
  uint32_t count = 0;
  ASSERT_EQ(r.EnterLevelByName(L"big", &count), KV_OK);
  ASSERT_EQ(count, static_cast<uint32_t>(kCount));
  // Every 997th child is looked up through the table.
  for (int i = 0; i < kCount; i += 997) {
    const int key = (i * 7919) % kCount;
    EXPECT_EQ(r.GetInt32((L"n" + std::to_wstring(key)).c_str(), -1), i);
  }
}

TEST(LiteVariantWriter, AddItemFromReaderCopiesItemsAndLevels) {
  CKvLiteVariantR source;
  kvtest::Load(source, kExample);
  CKvLiteVariantW w;
  ASSERT_EQ(w.AddItemFromReader(source), KV_OK);
  EXPECT_EQ(kvtest::Finish(w), kExample);

  // A legacy level is copied in the current form; the source keeps its bytes.
  const Bytes legacy = kvtest::ToLegacy(kExample);
  ASSERT_NE(legacy, kExample);
  kvtest::Load(source, legacy);
  ASSERT_EQ(w.AddItemFromReader(source), KV_OK);
  EXPECT_EQ(kvtest::Finish(w), kExample);
  // The source keeps its legacy bytes, unlike entering a level, which converts the data in place.
  EXPECT_EQ(kvtest::DataOf(source), legacy);

  // A single item from inside a level, registered as a child of the open one.
  kvtest::Load(source, kExample);
  source.EnterLevel(nullptr);
  // Past "x", so the item under the position is "n".
  source.SkipItem();
  w.StartLevel(L"c");
  ASSERT_EQ(w.AddItemFromReader(source), KV_OK);
  CKvLiteVariantR r;
  w.DetachToReader(r);
  ASSERT_EQ(r.EnterLevelByName(L"c", nullptr), KV_OK);
  EXPECT_EQ(r.GetUInt32(L"n", 0), 7u);

  CKvLiteVariantR empty;
  // An empty reader has no item to copy.
  EXPECT_EQ(w.AddItemFromReader(empty), KV_ERR_INVALID_DATA);
}
