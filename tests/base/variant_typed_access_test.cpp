/*
 * Checks how a variant reads its stored value back through each typed getter, how setters and
 * AssignValue replace type and value while the name stays, how named list items are assigned or
 * appended, and how a variant compares with plain values. The conversion table sends every row
 * through ExpectGetter, which checks both the ok flag and the returned value, and expects the
 * getter's failure value when a conversion is meant to fail. Later tests cover pointer, byte array
 * and string reads, then tree assignments that copy a variant into and out of its own items.
 */
#include "base/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr auto kI32Min = std::numeric_limits<kv_int32>::min();
constexpr auto kI32Max = std::numeric_limits<kv_int32>::max();
constexpr auto kU32Max = std::numeric_limits<kv_uint32>::max();
constexpr auto kI64Min = std::numeric_limits<kv_int64>::min();
constexpr auto kI64Max = std::numeric_limits<kv_int64>::max();
constexpr auto kU64Max = std::numeric_limits<kv_uint64>::max();
constexpr auto kFail = std::nullopt;

// Wraps raw bytes in a byte-array variant named "bytes", used by the table rows that store a byte
// array.
CKvVariant Bytes(std::initializer_list<uint8_t> bytes) {
  return CKvVariant(CKvByteArray(std::data(bytes), bytes.size(), 1024), L"bytes");
}

template <class T>
void ExpectGetter(const CKvVariant& variant, T (CKvVariant::*getter)(bool*) const,
                  std::optional<T> expected, T failure, int row, const char* column) {
  // Starts ok at the opposite of the expected outcome, so a getter that never writes the flag
  // fails the check.
  bool ok = !expected.has_value();
  const T value = (variant.*getter)(&ok);
  EXPECT_EQ(ok, expected.has_value()) << "row " << row << " " << column;
  // A refused conversion must still return the getter's failure value: false, -1, 0, -1, 0 and 0.0
  // for bool, int32, uint32, int64, uint64 and double, as passed in the loop below.
  const T wanted = expected.value_or(failure);
  if constexpr (std::is_same_v<T, double>) {
    // NaN never compares equal to itself, so a NaN expectation only requires a NaN result.
    if (std::isnan(wanted)) {
      EXPECT_TRUE(std::isnan(value)) << "row " << row;
      return;
    }
  }
  EXPECT_EQ(value, wanted) << "row " << row << " " << column;
}

}  // namespace

// Every stored type read through every numeric getter; nullopt means the
// getter fails (ok false and the failure value).
TEST(VariantTypedAccess, GetterConversionTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // fromBits holds the double whose bytes are those of the 64-bit integer 1, the value expected
  // from the eight-byte row below.
  double fromBits;
  const uint64_t one = 1;
  std::memcpy(&fromBits, &one, sizeof(one));
  CKvVariant list(CKvListVariant(), L"list");
  list.AddItem(CKvVariant(1));
  struct Row {
    CKvVariant stored;
    std::optional<bool> b;
    std::optional<kv_int32> i32;
    std::optional<kv_uint32> u32;
    std::optional<kv_int64> i64;
    std::optional<kv_uint64> u64;
    std::optional<double> d;
  };
  // Worked readings from the rows: int32 -1 reads as kU32Max unsigned; int64 0x100000005 gives 5
  // through the 32-bit getters; -2.7 truncates to -2 and clamps to 0 unsigned; 1e20 saturates
  // every integer getter, while 1e19 still fits uint64 but not int64; NaN reads as 0 and true;
  // text converts only when the whole string is one number in range, and "true" only through
  // GetBool; a four-byte array fails the 64-bit getters; an empty array, a list and an empty
  // variant fail everywhere.
  const Row rows[] = {
      {CKvVariant(kv_int32{-1}), true, -1, kU32Max, -1, kU64Max, -1.0},
      {CKvVariant(kv_uint32{7}), true, 7, 7, 7, 7, 7.0},
      {CKvVariant(kv_uint32{kU32Max}), true, -1, kU32Max, kU32Max, kU32Max, 4294967295.0},
      {CKvVariant(kv_int64{0x100000005}), true, 5, 5, 0x100000005, 0x100000005, 4294967301.0},
      {CKvVariant(kv_uint64{kU64Max}), true, -1, kU32Max, -1, kU64Max, 18446744073709551616.0},
      {CKvVariant(kv_uint64{3}), true, 3, 3, 3, 3, 3.0},
      {CKvVariant(kv_int32{0}), false, 0, 0, 0, 0, 0.0},
      {CKvVariant(-2.7), true, -2, 0, -2, 0, -2.7},
      {CKvVariant(2.7), true, 2, 2, 2, 2, 2.7},
      {CKvVariant(1e20), true, kI32Max, kU32Max, kI64Max, kU64Max, 1e20},
      {CKvVariant(-1e20), true, kI32Min, 0, kI64Min, 0, -1e20},
      {CKvVariant(1e19), true, kI32Max, kU32Max, kI64Max, 10000000000000000000ull, 1e19},
      {CKvVariant(nan), true, 0, 0, 0, 0, nan},
      {CKvVariant(0.0), false, 0, 0, 0, 0, 0.0},
      {CKvVariant(true), true, 1, 1, 1, 1, 1.0},
      {CKvVariant(false), false, 0, 0, 0, 0, 0.0},
      {CKvVariant(reinterpret_cast<void*>(0x100000002)), true, 2, 2, 0x100000002, 0x100000002,
       kFail},
      {CKvVariant(static_cast<void*>(nullptr)), false, 0, 0, 0, 0, kFail},
      {CKvVariant(L"42"), kFail, 42, 42, 42, 42, 42.0},
      {CKvVariant(L"abc"), kFail, kFail, kFail, kFail, kFail, kFail},
      {CKvVariant(L"12abc"), kFail, kFail, kFail, kFail, kFail, kFail},
      {CKvVariant(L"true"), true, kFail, kFail, kFail, kFail, kFail},
      {CKvVariant(L"1"), kFail, 1, 1, 1, 1, 1.0},
      {CKvVariant(L"-1"), kFail, -1, kFail, -1, kFail, -1.0},
      {CKvVariant(L"3000000000"), kFail, kFail, 3000000000u, 3000000000, 3000000000u, 3e9},
      {CKvVariant(L"2.5"), kFail, kFail, kFail, kFail, kFail, 2.5},
      {Bytes({1, 0, 0, 0, 0, 0, 0, 0}), true, 1, 1, 1, 1, fromBits},
      {Bytes({0, 1, 0, 0}), false, 256, 256, kFail, kFail, kFail},
      {Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 9}), true, -1, kU32Max, -1, kU64Max,
       nan},
      {Bytes({}), kFail, kFail, kFail, kFail, kFail, kFail},
      {list, kFail, kFail, kFail, kFail, kFail, kFail},
      {CKvVariant(), kFail, kFail, kFail, kFail, kFail, kFail},
  };
  int index = 0;
  for (const Row& row : rows) {
    ExpectGetter(row.stored, &CKvVariant::GetBool, row.b, false, index, "bool");
    ExpectGetter(row.stored, &CKvVariant::GetInt32, row.i32, -1, index, "int32");
    ExpectGetter(row.stored, &CKvVariant::GetUInt32, row.u32, 0u, index, "uint32");
    ExpectGetter(row.stored, &CKvVariant::GetInt64, row.i64, kv_int64{-1}, index, "int64");
    ExpectGetter(row.stored, &CKvVariant::GetUInt64, row.u64, kv_uint64{0}, index, "uint64");
    ExpectGetter(row.stored, &CKvVariant::GetDouble, row.d, 0.0, index, "double");
    ++index;
  }
}

TEST(VariantTypedAccess, PointerByteArrayAndStringGetters) {
  int target = 0;
  bool ok = false;
  // GetVoidPtr returns a stored pointer as is; for a byte array it yields the array's data, and
  // for an integer it fails with nullptr.
  EXPECT_EQ(CKvVariant(static_cast<void*>(&target)).GetVoidPtr(&ok), &target);
  EXPECT_TRUE(ok);
  CKvVariant bytes = Bytes({1, 2, 3});
  EXPECT_EQ(bytes.GetVoidPtr(&ok), static_cast<const CKvByteArray*>(bytes.GetDataPtr())->GetData());
  EXPECT_TRUE(ok);
  EXPECT_EQ(CKvVariant(5).GetVoidPtr(&ok), nullptr);
  EXPECT_FALSE(ok);

  CKvByteArray copy = bytes.GetByteArray(&ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(copy.GetSize(), 3u);
  // An int32 read as a byte array gives its four bytes, the test expecting the low byte 0x01
  // first, while a double gives an empty array and fails.
  CKvByteArray four = CKvVariant(kv_int32{0x04030201}).GetByteArray(&ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(four.GetSize(), 4u);
  EXPECT_EQ(static_cast<const uint8_t*>(four.GetData())[0], 1);
  EXPECT_EQ(CKvVariant(1.0).GetByteArray(&ok).GetSize(), 0u);
  EXPECT_FALSE(ok);

  // GetString formats numbers, but an empty byte array yields an empty string with ok false.
  EXPECT_STREQ(CKvVariant(7u).GetString(&ok).GetString(), L"7");
  EXPECT_TRUE(ok);
  EXPECT_STREQ(Bytes({}).GetString(&ok).GetString(), L"");
  EXPECT_FALSE(ok);
}

TEST(VariantTypedAccess, SettersReplaceTheTypeWhateverTheFlag) {
  CKvVariant variant(L"text", L"member");
  // The setter drops the string type for kv_uint32 and leaves the member name as it was.
  variant.SetUInt32(7);
  EXPECT_STREQ(variant.GetRunType().GetName().GetString(), "kv_uint32");
  EXPECT_EQ(variant.GetUInt32(), 7u);
  EXPECT_STREQ(variant.GetName().GetString(), L"member");

  const double nan = std::numeric_limits<double>::quiet_NaN();
  CKvVariant fromInt(5);
  fromInt.SetDouble(nan);
  EXPECT_TRUE(std::isnan(fromInt.GetDouble()));
  CKvVariant fromDouble(1.0);
  fromDouble.SetDouble(nan);
  EXPECT_TRUE(std::isnan(fromDouble.GetDouble()));

  CKvVariant target;
  target.SetBool(true);
  EXPECT_STREQ(target.GetString().GetString(), L"true");
  target.SetInt32(-4);
  EXPECT_STREQ(target.GetString().GetString(), L"-4");
  target.SetInt64(-5);
  EXPECT_STREQ(target.GetRunType().GetName().GetString(), "kv_int64");
  target.SetUInt64(6);
  EXPECT_STREQ(target.GetRunType().GetName().GetString(), "kv_uint64");
  target.SetVoidPtr(nullptr);
  EXPECT_STREQ(target.GetRunType().GetName().GetString(), "voidPtr");
  target.SetString(CKvStringW(L"s"));
  EXPECT_STREQ(target.GetString().GetString(), L"s");
  // Byte arrays read as Base64 text, padded when the length is not a multiple of three.
  target.SetByteArray(CKvByteArray("abc", 3, 1));
  EXPECT_STREQ(target.GetString().GetString(), L"YWJj");
  target.SetByteArray(CKvByteArray("a", 1, 1));
  EXPECT_STREQ(target.GetString().GetString(), L"YQ==");
}

TEST(VariantTypedAccess, AssignValueCopiesTheValueOnly) {
  CKvVariant target(L"text", L"target");
  // Type and value come from the source, but the target keeps its own name "target".
  target.AssignValue(CKvVariant(5, L"source"));
  EXPECT_STREQ(target.GetRunType().GetName().GetString(), "kv_int32");
  EXPECT_EQ(target.GetInt32(), 5);
  EXPECT_STREQ(target.GetName().GetString(), L"target");
  EXPECT_FALSE(target.EnableTypeChange(false));

  target.AssignValue(CKvVariant());
  EXPECT_EQ(target.GetData(), nullptr);

  // Into a variant's own subtree and from it.
  CKvVariant tree =
      CKvVariant::MakeList(L"t", CKvVariant(1, L"a"), CKvVariant(2, L"b"), CKvVariant());
  tree.AddItem(tree);
  // Assigning from its own item makes the tree take that item's value, the two items a and b.
  tree.AssignValue(tree.GetItemAt(2));
  ASSERT_EQ(tree.GetItemCount(), 2);
  EXPECT_EQ(tree.GetItem(L"b").GetInt32(), 2);
  // Item a receives the tree, so the path a then b reaches the inner b with value 2;
  // self-assignment after that still leaves two items.
  tree.GetItemAt(0).AssignValue(tree);
  EXPECT_EQ(tree.FindItemByPath(L"a", L"b", nullptr)->GetInt32(), 2);
  tree.AssignValue(tree);
  EXPECT_EQ(tree.GetItemCount(), 2);
}

TEST(VariantTypedAccess, SetItemByNameAssignsOrAppends) {
  CKvVariant list = CKvVariant::MakeList(L"l", CKvVariant(1, L"a"), CKvVariant());
  CKvVariant item(2.5, L"whatever");
  // An existing name keeps its item and only its value changes, returning 0; an unknown name
  // appends a new item, returns -9 and stores the name with the space turned into an underscore; a
  // leaf refuses with -1.
  EXPECT_EQ(list.SetItemByName(L"a", item), 0);
  EXPECT_EQ(list.GetItem(L"a").GetDouble(), 2.5);
  EXPECT_EQ(list.SetItemByName(L"new one", item), -9);
  EXPECT_EQ(list.GetItem(L"new_one").GetDouble(), 2.5);
  CKvVariant leaf(1);
  EXPECT_EQ(leaf.SetItemByName(L"x", item), -1);
  EXPECT_EQ(leaf.GetItemCount(), 1);
}

TEST(VariantTypedAccess, ComparisonsWithPlainValues) {
  // Plain values compare after conversion: text "5" equals int32 5, doubles a few units in the
  // last place apart are equal, and strings compare case by case.
  EXPECT_TRUE(CKvVariant(L"5") == kv_int32{5});
  EXPECT_TRUE(CKvVariant(5u) == kv_int32{5});
  EXPECT_TRUE(CKvVariant(5) != kv_int32{6});
  EXPECT_TRUE(CKvVariant(L"abc") != kv_int32{0});  // not a number: never equal
  EXPECT_TRUE(CKvVariant() != false);
  EXPECT_TRUE(CKvVariant(1.0) == std::nextafter(1.0, 2.0));
  EXPECT_TRUE(CKvVariant(1.0) != 1.1);
  EXPECT_TRUE(CKvVariant(true) == true);
  EXPECT_TRUE(CKvVariant(kv_uint64{9}) == kv_uint64{9});
  EXPECT_TRUE(CKvVariant(kv_int64{-9}) == kv_int64{-9});
  EXPECT_TRUE(CKvVariant(static_cast<void*>(nullptr)) == static_cast<void*>(nullptr));
  EXPECT_TRUE(CKvVariant(7) == CKvStringW(L"7"));
  EXPECT_TRUE(CKvVariant(L"x") != CKvStringW(L"X"));
  EXPECT_TRUE(Bytes({1, 2}) == CKvByteArray("\x01\x02", 2, 1));
  EXPECT_TRUE(CKvVariant(L"5") == CKvVariant(L"5"));
}
