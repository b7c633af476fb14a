/*
 * Checks conversion between CKvVariant trees, lite-variant bytes and their XML-like text. FromLite
 * and ToLite pass trees through KV_VariantFromLiteVariant and KV_LiteVariantFromVariant, and
 * TextOf and FromText pass lite bytes through the text writer and parser; each helper checks the
 * call's status itself. The tests cover round trips of every value type, registered records, name
 * repair, escaping, tolerant parsing, indentation, the depth cap, merging of defaults and bounded
 * UTF-16 decoding.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/kv_string.h"
#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "support/lite_bytes.h"
#include "support/xml_document.h"

using kvtest::Bytes;

namespace {

const CKvRunType kRecord{"RKvLiteConvertTestRecord"};

void RegisterRecord() {
  // Registers the defaults uiCount 3, wsName "none" and dScale 2.0. The empty CKvVariant() ends
  // the argument list, as MakeList(L"empty", CKvVariant()) in the round-trip test builds a list
  // with no items.
  CKvVariant::RegisterRunType(CKvVariant::MakeList(
      L"RKvLiteConvertTestRecord", CKvVariant(kv_uint32(3), L"uiCount"),
      CKvVariant(L"none", L"wsName"), CKvVariant(2.0, L"dScale"), CKvVariant()));
}

Bytes Example() {
  // The level is left open. The reader tests read this same data to its 53-byte end, so Finish
  // closes the level.
  CKvLiteVariantW w;
  w.StartLevel(L"ab");
  w.AddBool(true, L"x");
  w.AddUInt32(7, L"n");
  return kvtest::Finish(w);
}

// Text form of Example: the level becomes an element of run type CKvListVariant, and each value
// becomes an empty element with runtype and value attributes.
const wchar_t kExampleText[] =
    L"<ab runtype=\"CKvListVariant\"><x runtype=\"bool\" value=\"true\"/><n runtype=\"kv_uint32\" "
    L"value=\"7\"/></ab>";

CKvVariant FromLite(const Bytes& bytes) {
  CKvLiteVariantR r;
  kvtest::Load(r, bytes);
  CKvVariant out;
  EXPECT_EQ(KV_VariantFromLiteVariant(r, &out), KV_OK);
  // The conversion must leave the reader's position where it was, on the item at offset 0.
  EXPECT_EQ(r.GetCurrentOffset(), 0u);
  return out;
}

// A non-null name replaces the tree's own name in the output. With nullptr the tree keeps its
// name, which the "rec" lookup in the record test relies on.
Bytes ToLite(const CKvVariant& tree, const wchar_t* name = nullptr) {
  CKvLiteVariantW w;
  EXPECT_EQ(KV_LiteVariantFromVariant(w, &tree, name), KV_OK);
  return kvtest::Finish(w);
}

std::wstring TextOf(const Bytes& bytes) {
  CKvLiteVariantR r;
  kvtest::Load(r, bytes);
  CKvStringW text;
  EXPECT_EQ(KV_LiteVariantToXmlText(r, text), KV_OK);
  return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

Bytes FromText(const std::wstring& text) {
  CKvLiteVariantR r;
  // Must return KV_OK for every input, malformed ones included.
  EXPECT_EQ(KV_LiteVariantFromXmlText(r, CKvStringW(text.c_str())), KV_OK);
  return kvtest::DataOf(r);
}

}  // namespace

TEST(LiteVariantConvert, EveryValueTypeRoundTrips) {
  CKvVariant inner =
      CKvVariant::MakeList(L"inner", CKvVariant(L"t\u00e9xt \U0001F600", L"s"),
                           CKvVariant(CKvByteArray("\x00\x01\x02", 3, 16), L"bytes"), CKvVariant());
  // Edge values for each type: a uint32 above the int32 range, a uint64 with only the top bit set,
  // 0.1 (which no double holds exactly), a raw pointer value and an empty list.
  CKvVariant tree = CKvVariant::MakeList(
      L"root", CKvVariant(true, L"b"), CKvVariant(kv_int32(-3), L"i"),
      CKvVariant(kv_uint32(4000000000u), L"u"), CKvVariant(kv_int64(-1234567890123), L"ll"),
      CKvVariant(kv_uint64(1ull << 63), L"ull"), CKvVariant(0.1, L"d"),
      CKvVariant(reinterpret_cast<void*>(uintptr_t{0x1234}), L"p"), inner,
      CKvVariant::MakeList(L"empty", CKvVariant()), CKvVariant());
  const CKvVariant back = FromLite(ToLite(tree));
  EXPECT_EQ(back.GetName(), L"root");
  ASSERT_EQ(back.GetItemCount(), tree.GetItemCount());
  for (int i = 0; i < tree.GetItemCount(); ++i) {
    EXPECT_EQ(back.GetItemAt(i).GetName(), tree.GetItemAt(i).GetName()) << i;
    EXPECT_EQ(back.GetItemAt(i).GetRunType(), tree.GetItemAt(i).GetRunType()) << i;
  }
  EXPECT_TRUE(back == tree);
}

TEST(LiteVariantConvert, RecordsCarryTheirRunType) {
  RegisterRecord();
  CKvVariant record(kRecord, L"rec");
  record.GetItem(L"uiCount").SetUInt32(11);
  record.GetItem(L"wsName").SetString(L"probe");
  const Bytes bytes = ToLite(record);
  CKvLiteVariantR r;
  kvtest::Load(r, bytes);
  ASSERT_EQ(r.EnterLevelByName(L"rec", nullptr), KV_OK);
  CKvStringW runType;
  EXPECT_EQ(r.GetCurrentString(runType, L""),
            L"RKvLiteConvertTestRecord");  // the level's first item

  const CKvVariant back = FromLite(bytes);
  EXPECT_EQ(back.GetRunType(), kRecord);
  EXPECT_EQ(back.GetItem(L"uiCount").GetUInt32(), 11u);
  EXPECT_EQ(back.GetItem(L"wsName").GetString(), L"probe");
  // dScale was never set, so it comes back as the registered default 2.0.
  EXPECT_EQ(back.GetItem(L"dScale").GetDouble(), 2.0);

  // By name from inside a level; the position stays on the item.
  CKvLiteVariantW w;
  w.StartLevel(L"outer");
  // Written as a child of the open level "outer", under the name "member" instead of "rec".
  KV_LiteVariantFromVariant(w, &record, L"member");
  CKvLiteVariantR outer;
  w.DetachToReader(outer);
  outer.EnterLevel(nullptr);
  CKvVariant member;
  ASSERT_EQ(outer.GetVariant(L"member", &member), KV_OK);
  EXPECT_EQ(member.GetName(), L"member");
  EXPECT_EQ(member.GetRunType(), kRecord);
  EXPECT_EQ(outer.GetVariant(L"missing", &member), KV_ERR_INVALID_DATA);
}

TEST(LiteVariantConvert, VariantWithoutValueBecomesAnEmptyList) {
  CKvVariant x;
  x.SetName(L"x");
  const Bytes bytes = ToLite(x);
  // 18 bytes: the type and name-length bytes, "x" and its terminator as two UTF-16 units, a 4-byte
  // child count and an 8-byte table offset, with an empty table.
  EXPECT_EQ(bytes.size(), 18u);
  const CKvVariant back = FromLite(bytes);
  EXPECT_EQ(back.GetName(), L"x");
  EXPECT_EQ(back.GetItemCount(), 0);
  // Unnamed items get a valid name; nothing at the end of the data is -9.
  CKvLiteVariantW w;
  w.AddInt32(5, L"3 bad");
  const CKvVariant repaired = FromLite(kvtest::Finish(w));
  // Both the leading digit and the space of "3 bad" become underscores.
  EXPECT_EQ(repaired.GetName(), L"__bad");
  CKvLiteVariantR empty;
  CKvVariant untouched(kv_int32(1), L"u");
  // A reader with no data has no item to convert, so the target keeps its old value 1.
  EXPECT_EQ(KV_VariantFromLiteVariant(empty, &untouched), KV_ERR_INVALID_DATA);
  EXPECT_EQ(untouched.GetInt32(), 1);
}

TEST(LiteVariantConvert, LiteTextOfTheWorkedExampleAndBack) {
  EXPECT_EQ(TextOf(Example()), kExampleText);
  EXPECT_EQ(FromText(kExampleText), Example());
  // Inside the variant element, too.
  EXPECT_EQ(FromText(std::wstring(L"<variant version=\"1.0\">") + kExampleText + L"</variant>"),
            Example());
}

TEST(LiteVariantConvert, LiteTextEscapesAndReadsBack) {
  RegisterRecord();
  CKvLiteVariantW w;
  w.StartLevel(L"L");
  // A string named __m_runType as the level's first child is written as the runtype attribute of
  // L, not as a child element, and the parser turns it back into that item.
  w.AddString(L"RKvLiteConvertTestRecord", L"__m_runType");
  // Quote, '<', '&' and tab come out as &#x escapes and '>' stays as it is. Unit 0x01 is written
  // as U+F0001, and all of them read back unchanged.
  w.AddString(L"say \"<hi>\" & \t\x01", L"s");
  w.AddDouble(0.5, L"d");
  w.AddBytes("abc", 3, L"b");
  // Eight 0xFF bytes are the int64 -1 in two's complement, and the text shows them as -1.
  const uint8_t v[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  w.AddItem(KV_LITE_INT64, L"ll", v, 8);
  const Bytes bytes = kvtest::Finish(w);
  const std::wstring text = TextOf(bytes);
  EXPECT_EQ(
      text,
      L"<L runtype=\"RKvLiteConvertTestRecord\"><s runtype=\"CKvStringW\" value=\"say "
      L"&#x0022;&#x003C;hi>&#x0022; &#x0026; &#x0009;\U000F0001\"/><d runtype=\"double\" "
      L"value=\"0.5\"/>"
      L"<b runtype=\"CKvByteArray\" value=\"YWJj\"/><ll runtype=\"kv_int64\" value=\"-1\"/></L>");
  EXPECT_EQ(FromText(text), bytes);
}

TEST(LiteVariantConvert, LiteTextParserPassesOverWhatItDoesNotKnow) {
  const std::wstring texts[] = {
      L"",
      L"no tags",
      L"<",
      L"<a",
      L"<a runtype=\"",
      L"<a runtype=\"bool\" value=\"true\"",
      L"<a runtype=\"bool\" value=\"true\" x/>",
      L"</",
      L"</a><b runtype=\"kv_int32\" value=\"zz\"/>",
      L"<a runtype=\"unknownType\" value=\"1\"/>",
  };
  for (const std::wstring& text : texts) FromText(text);
  // A value that does not parse is stored as 0.
  CKvLiteVariantR r;
  kvtest::Load(r, FromText(L"<b runtype=\"kv_int32\" value=\"zz\"/>"));
  // The default 9 does not come back, so the item exists and holds 0.
  EXPECT_EQ(r.GetInt32(L"b", 9), 0);
}

TEST(LiteVariantConvert, IndentedVariantText) {
  CKvVariant tree = CKvVariant::MakeList(
      L"root", CKvVariant(kv_int32(1), L"a"),
      CKvVariant::MakeList(L"l", CKvVariant(L"q\"", L"s"), CKvVariant()), CKvVariant());
  CKvStringW out;
  // With the default arguments the output is wrapped in a variant element, indented one space per
  // level, and each line ends with CR LF.
  ASSERT_EQ(KV_VariantToXmlText(&out, &tree), KV_OK);
  EXPECT_EQ(
      out,
      L"<variant version=\"1.0\">\r\n<root runtype=\"CKvListVariant\">\r\n"
      L" <a runtype=\"kv_int32\" value=\"1\"/>\r\n <l runtype=\"CKvListVariant\">\r\n"
      L"  <s runtype=\"CKvStringW\" value=\"q&#x0022;\"/>\r\n </l>\r\n</root>\r\n</variant>\r\n");
  // With false and 2 the wrapper is dropped and the line starts with two spaces of indent.
  ASSERT_EQ(KV_VariantToXmlText(&out, &tree.GetItemAt(0), false, 2), KV_OK);
  EXPECT_EQ(out, L"  <a runtype=\"kv_int32\" value=\"1\"/>\r\n");
  EXPECT_EQ(KV_VariantToXmlText(nullptr, &tree), KV_OK);
}

// The lite variant takes trees as deep as the variant XML document, and none
// deeper: the deepest tree read from either is written into the other.
TEST(LiteVariantConvert, TheDeepestTreeConvertsBothWays) {
  const CKvVariant deepest = kvtest::NestedLists(kv::kVariantMaxDepth);
  EXPECT_TRUE(FromLite(ToLite(deepest)) == deepest);
  const CKvVariant deeper = kvtest::NestedLists(kv::kVariantMaxDepth + 1);
  CKvLiteVariantW w;
  EXPECT_EQ(KV_LiteVariantFromVariant(w, &deeper, nullptr), KV_ERR_INVALID_DATA);
}

TEST(LiteVariantConvert, MergeAddsWhatTargetLacks) {
  CKvLiteVariantW w;
  w.StartLevel(L"R");
  w.AddInt32(1, L"a");
  w.StartLevel(L"L");
  w.AddInt32(1, L"p");
  w.EndLevel();
  CKvLiteVariantR target;
  w.DetachToReader(target);

  w.StartLevel(L"R");
  w.AddInt32(2, L"a");
  w.AddInt32(3, L"b");
  w.StartLevel(L"L");
  w.AddInt32(2, L"p");
  w.AddInt32(4, L"q");
  w.EndLevel();
  w.StartLevel(L"M");
  w.EndLevel();
  CKvLiteVariantR defaults;
  w.DetachToReader(defaults);

  // Values already in the target win, so a and p keep 1. Missing items are appended after the
  // target's existing children, inside nested levels too: q lands in L, and b and M follow L.
  ASSERT_EQ(KV_MergeLiteVariant(target, defaults), KV_OK);
  w.StartLevel(L"R");
  w.AddInt32(1, L"a");
  w.StartLevel(L"L");
  w.AddInt32(1, L"p");
  w.AddInt32(4, L"q");
  w.EndLevel();
  w.AddInt32(3, L"b");
  w.StartLevel(L"M");
  EXPECT_EQ(kvtest::DataOf(target), kvtest::Finish(w));

  // A level missing on either side: -9, target unchanged.
  const Bytes before = kvtest::DataOf(target);
  CKvLiteVariantR other;
  kvtest::Load(other, Example());
  EXPECT_EQ(KV_MergeLiteVariant(target, other), KV_ERR_INVALID_DATA);
  EXPECT_EQ(kvtest::DataOf(target), before);
  CKvLiteVariantR plain;
  // A lone unnamed item of type 2 with a 4-byte value. It is not a level, so there is nothing to
  // merge into.
  kvtest::Load(plain, {0x02, 0x00, 1, 0, 0, 0});
  EXPECT_EQ(KV_MergeLiteVariant(plain, other), KV_ERR_INVALID_DATA);
}

TEST(LiteVariantConvert, Utf16ToWStringStopsAtItsMaximum) {
  std::wstring out;
  const uint16_t smiley[] = {0xD83D, 0xDE00, 0};
  EXPECT_EQ(KV_Utf16ToWString(out, smiley, 0, 260), L"\U0001F600");
  uint16_t name[260];
  for (uint16_t& unit : name) unit = 'n';  // a full field without terminator
  // Without a terminator, reading stops at the maximum of 260 units, and a count of 500 is held to
  // that maximum too.
  EXPECT_EQ(KV_Utf16ToWString(out, name, 0, 260).size(), 260u);
  EXPECT_EQ(KV_Utf16ToWString(out, name, 500, 260).size(), 260u);
  EXPECT_EQ(KV_Utf16ToWString(out, name, 3, 260), L"nnn");
  EXPECT_EQ(KV_Utf16ToWString(out, nullptr, 0, 260), L"");
}
