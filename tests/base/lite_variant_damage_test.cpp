// Damaged and hostile lite-variant data: every read stays in bounds and
// reports -9 or the caller's default.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/kv_string.h"
#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "support/lite_bytes.h"

using kvtest::Bytes;

namespace {

// The nested level sits before ullLast, so reaching ullLast in order means skipping a whole level.
Bytes Record() {
  CKvLiteVariantW w;
  w.StartLevel(L"SKvRecord");
  w.AddBool(true, L"bFlag");
  w.AddInt32(-5, L"iValue");
  w.AddDouble(2.5, L"dValue");
  w.AddString(L"text", L"wsText");
  w.AddBytes("\x01\x02\x03", 3, L"pBytes");
  w.StartLevel(L"sub");
  w.AddUInt32(42, L"inner");
  w.AddString(L"deep", L"s");
  w.EndLevel();
  w.AddUInt64(9, L"ullLast");
  return kvtest::Finish(w);
}

// Little-endian store with no bounds check; every caller keeps p + 8 inside b.
void Store64(Bytes& b, size_t p, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[p + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Store32(Bytes& b, size_t p, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[p + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads everything the way record codecs do, by name and in order, at every
// depth. Returns how many values were read.
int Walk(CKvLiteVariantR& r, int depth = 0) {
  // Each name, the level name included, is read with every typed getter. Most of these reads hit a
  // type mismatch or a missing item and must give the default.
  static const wchar_t* const kNames[] = {L"bFlag", L"iValue", L"dValue", L"wsText",  L"pBytes",
                                          L"sub",   L"inner",  L"s",      L"ullLast", L"SKvRecord"};
  int values = 0;
  for (const wchar_t* name : kNames) {
    uint8_t buffer[16];
    CKvStringW text;
    values += r.GetBool(name, false) ? 1 : 0;
    values += r.GetInt32(name, 0) != 0;
    values += r.GetDouble(name, 0) != 0;
    r.GetString(text, name, L"");
    values += r.GetBytes(name, buffer, sizeof(buffer)) == KV_OK;
    uint64_t size = 0;
    values += r.GetBytesPtr(name, &size) != nullptr;
    values += r.GetUInt64(name, 0) != 0;
  }
  // The guard stops after 64 items, even if damaged data never reports an end.
  for (int guard = 0; r.HasMoreItems() && guard < 64; ++guard) {
    wchar_t name[256];
    r.GetCurrentName(name, 256);
    uint8_t value[8];
    r.GetCurrentValue(value, sizeof(value));
    CKvStringW text;
    r.GetCurrentString(text, L"");
    CKvLiteVariantR copy;
    r.CopyCurrentItemTo(copy);
    if (depth < 4 && r.EnterLevel(nullptr) == KV_OK) {
      values += Walk(r, depth + 1);
      r.LeaveLevel();
    }
    // Leaving on a failed skip keeps a stuck position from repeating the same item.
    if (r.SkipItem() != KV_OK) break;
  }
  return values;
}

int WalkBytes(const Bytes& bytes) {
  CKvLiteVariantR r;
  kvtest::Load(r, bytes);
  const int values = Walk(r);
  r.Rewind();
  CKvLiteVariantW w;
  // Copying the first item also runs the writer over the damaged data; the copy is discarded.
  w.AddItemFromReader(r);
  return values;
}

}  // namespace

TEST(LiteVariantDamage, EveryTruncationReadsSafely) {
  for (const Bytes& whole : {Record(), kvtest::ToLegacy(Record())}) {
    // Every proper prefix, from empty to one byte short, of both the current and the legacy form.
    for (size_t n = 0; n < whole.size(); ++n) WalkBytes(Bytes(whole.begin(), whole.begin() + n));
  }
}

TEST(LiteVariantDamage, EveryByteFlipReadsSafely) {
  for (const Bytes& whole : {Record(), kvtest::ToLegacy(Record())}) {
    for (size_t i = 0; i < whole.size(); ++i) {
      // 0x0A and 0x0B are the byte values these tests use as the legacy and current level types;
      // 0x7F and 0x80 sit on either side of the sign bit.
      for (uint8_t v : {0x00, 0x01, 0x0A, 0x0B, 0x7F, 0x80, 0xFF}) {
        Bytes damaged = whole;
        damaged[i] = v;
        WalkBytes(damaged);
      }
    }
  }
}

TEST(LiteVariantDamage, StoredFieldsOutsideTheirItemAreRefused) {
  const Bytes good = Record();
  // Layout: level "SKvRecord" (L = 10) at 0, children from 34.
  const size_t fields = 2 + 2 * 10;
  const uint64_t table = [&] {
    uint64_t t = 0;
    for (int i = 7; i >= 0; --i) t = (t << 8) | good[fields + 4 + i];
    return t;
  }();
  struct Case {
    const char* what;
    void (*damage)(Bytes&, uint64_t table);
  };
  const Case cases[] = {
      {"table beyond the end", [](Bytes& b, uint64_t) { Store64(b, fields + 4, b.size()); }},
      {"table inside the header", [](Bytes& b, uint64_t) { Store64(b, fields + 4, 8); }},
      {"count beyond the table", [](Bytes& b, uint64_t) { Store32(b, fields, 0xFFFFFFFF); }},
      {"offset table cut short", [](Bytes& b, uint64_t t) { b.resize(t + 8); }},
  };
  for (const Case& c : cases) {
    Bytes damaged = good;
    c.damage(damaged, table);
    CKvLiteVariantR r;
    kvtest::Load(r, damaged);
    // Each case must make both entering and skipping refuse the level.
    EXPECT_EQ(r.EnterLevel(nullptr), KV_ERR_INVALID_DATA) << c.what;
    EXPECT_EQ(r.SkipItem(), KV_ERR_INVALID_DATA) << c.what;
  }

  // Child offsets pointing backwards, into the header or at the table are
  // not followed.
  for (uint64_t entry : {uint64_t{0}, uint64_t{5}, table, table + 8, ~uint64_t{0}}) {
    Bytes damaged = good;
    // The entries tried are the level's own start, a byte in its header, the table, the second
    // table entry and the largest value. Record has seven children, so the whole table is
    // overwritten.
    for (int i = 0; i < 7; ++i) Store64(damaged, table + 8 * i, entry);
    CKvLiteVariantR r;
    kvtest::Load(r, damaged);
    ASSERT_EQ(r.EnterLevel(nullptr), KV_OK);
    r.SkipItem();  // off the first child, so lookups go through the table
    // The -7 default shows that ullLast was not reached through the bad entries.
    EXPECT_EQ(r.GetInt32(L"ullLast", -7), -7) << entry;
    EXPECT_FALSE(r.HasItem(L"bFlag")) << entry;
  }
}

TEST(LiteVariantDamage, ValueLengthsBeyondTheirLevelAreRefused) {
  CKvLiteVariantW w;
  w.StartLevel(L"L");
  w.AddString(L"abc", L"s");
  Bytes noTerminator = kvtest::Finish(w);
  // Header 18; "s" at 18: 08 02 's' 0 0 0, then "abc" and its 0 unit at 30.
  ASSERT_EQ(noTerminator.size(), 18u + 14 + 8);
  // 30 = 18 + 6 + 6, the first byte of the terminator unit, so the string no longer ends inside
  // its item.
  noTerminator[30] = 'd';
  CKvLiteVariantR r;
  kvtest::Load(r, noTerminator);
  ASSERT_EQ(r.EnterLevel(nullptr), KV_OK);
  CKvStringW out;
  EXPECT_EQ(r.GetString(out, L"s", L"dflt"), L"dflt");  // the text would run into the table
  EXPECT_EQ(r.GetStringPtr(L"s", nullptr), nullptr);
  EXPECT_EQ(r.SkipItem(), KV_ERR_INVALID_DATA);

  w.StartLevel(L"L");
  w.AddBytes("xy", 2, L"b");
  Bytes hugeCount = kvtest::Finish(w);
  // A count near 2^64, far more than any document can hold.
  Store64(hugeCount, 18 + 6, ~uint64_t{0} - 3);  // the count after "b"'s header
  kvtest::Load(r, hugeCount);
  ASSERT_EQ(r.EnterLevel(nullptr), KV_OK);
  uint64_t size = 1;
  EXPECT_EQ(r.GetBytesPtr(L"b", &size), nullptr);
  EXPECT_EQ(size, 1u);
  uint8_t buffer[4];
  EXPECT_EQ(r.GetBytes(L"b", buffer, 4), KV_ERR_INVALID_DATA);

  // A name length reaching past the data.
  kvtest::Load(r, {0x03, 0xFF, 'a', 0, 0, 0, 1, 0, 0, 0});
  wchar_t name[8];
  EXPECT_EQ(r.GetCurrentName(name, 8), KV_ERR_INVALID_DATA);
  EXPECT_FALSE(r.HasItem(L"a"));
  EXPECT_EQ(r.SkipItem(), KV_ERR_INVALID_DATA);
}

TEST(LiteVariantDamage, NestingDeeperThanTheCapIsNotEntered) {
  // Hand-built: unnamed levels past the cap, each the only child of the one
  // before.
  constexpr size_t kDepth = KV_LITE_MAX_DEPTH + 72;
  std::vector<size_t> size(kDepth);
  size[kDepth - 1] = 14;
  // Each outer level is 14 header bytes, its child and one 8-byte table entry, so sizes run 14,
  // 36, 58 and so on from the innermost level out.
  for (size_t d = kDepth - 1; d-- > 0;) size[d] = 14 + size[d + 1] + 8;
  Bytes bytes(size[0]);
  for (size_t d = 0; d < kDepth; ++d) {
    // Each child follows its parent's header directly, so level d starts at 14 * d.
    const size_t pos = 14 * d;
    const bool last = d + 1 == kDepth;
    bytes[pos] = 11;
    Store32(bytes, pos + 2, last ? 0 : 1);
    const size_t table = last ? 14 : 14 + size[d + 1];
    // The table offset and its entry count from the level's own start: entry 14 is the byte just
    // after this header.
    Store64(bytes, pos + 6, table);
    if (!last) Store64(bytes, pos + table, 14);
  }
  CKvLiteVariantR r;
  kvtest::Load(r, bytes);
  uint32_t entered = 0;
  while (r.EnterLevel(nullptr) == KV_OK) ++entered;
  // Entering stops exactly at the cap, even though 72 more levels follow.
  EXPECT_EQ(entered, KV_LITE_MAX_DEPTH);
}

TEST(LiteVariantDamage, DamagedLegacyDocumentsStayUnchanged) {
  const Bytes legacy = kvtest::ToLegacy(Record());
  Bytes damaged = legacy;
  // The nested level's table offset now points before the nested level.
  const size_t fields = 2 + 2 * 10;
  uint64_t table = 0;
  for (int i = 7; i >= 0; --i) table = (table << 8) | legacy[fields + 4 + i];
  uint64_t subPos = 0;
  for (int entry = 0; entry < 7; ++entry) {
    uint64_t child = 0;
    for (int i = 7; i >= 0; --i) child = (child << 8) | legacy[table + 8 * entry + i];
    if (legacy[child] == 10) subPos = child;
  }
  ASSERT_GT(subPos, 0u);
  // subPos + 2 + 8 + 4 skips the type, the length, "sub" with its terminator and the count, and
  // lands on the table offset.
  Store64(damaged, subPos + 2 + 2 * 4 + 4, 3);
  CKvLiteVariantR r;
  kvtest::Load(r, damaged);
  EXPECT_EQ(r.ConvertLegacyLevels(), KV_ERR_INVALID_DATA);
  EXPECT_EQ(r.EnterLevel(nullptr), KV_ERR_INVALID_DATA);
  // A failed conversion writes nothing back: the data equals the damaged input byte for byte.
  EXPECT_EQ(kvtest::DataOf(r), damaged);
}

TEST(LiteVariantDamage, LegacyTablesSharingChildrenDoNotExplode) {
  // Each level's two entries point at the same child level: 2^60 paths.
  constexpr size_t kDepth = 60;
  const size_t levelSize = 14;  // unnamed header
  // 60 headers of 14 bytes, then 60 tables of two 8-byte entries each.
  Bytes bytes(kDepth * (levelSize + 16));
  size_t tableStart = kDepth * levelSize;
  for (size_t d = 0; d < kDepth; ++d) {
    const size_t pos = d * levelSize;
    const bool last = d + 1 == kDepth;
    // Tables of all levels follow the headers, innermost first.
    const size_t table = tableStart + (kDepth - 1 - d) * 16;
    bytes[pos] = 10;
    Store32(bytes, pos + 2, last ? 0 : 2);
    Store64(bytes, pos + 6, table);
    if (!last) {
      // Both entries name the next header, so each level has one shared child. Positions here
      // count from the start of the data.
      Store64(bytes, table, pos + levelSize);
      Store64(bytes, table + 8, pos + levelSize);
    }
  }
  CKvLiteVariantR r;
  kvtest::Load(r, bytes);
  // The shared children are refused with -9.
  EXPECT_EQ(r.ConvertLegacyLevels(), KV_ERR_INVALID_DATA);
}
