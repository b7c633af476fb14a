/*
 * Checks the leaf value objects behind a variant: their text forms, parsing, equality, default
 * creation and copying, plus the byte-wise ordering of run type names. Doubles must round-trip
 * through text to the exact bits and keep a dot decimal point even under a comma-decimal locale.
 * Parsing accepts only a whole, in-range number and keeps the old value on refusal. Double
 * equality allows up to three units in the last place, and values of different run types never
 * compare equal.
 */
#include "base/variant.h"

#include "support/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

std::wstring TextOf(const CKvVariantData& data) {
  CKvStringW out;
  // Every leaf here must format successfully; on failure the check is reported and whatever text
  // is in out is still returned.
  EXPECT_TRUE(data.ToString(out));
  return out.GetString();
}

double NextUp(double value, int steps) {
  // Each step moves to the next representable double toward positive infinity, so steps counts
  // units in the last place.
  for (int i = 0; i < steps; ++i) value = std::nextafter(value, HUGE_VAL);
  return value;
}

}  // namespace

TEST(VariantValue, TextFormsOfEveryLeafType) {
  EXPECT_EQ(TextOf(CKvVariantDataKv_int32(-5)), L"-5");
  EXPECT_EQ(TextOf(CKvVariantDataKv_uint32(std::numeric_limits<kv_uint32>::max())), L"4294967295");
  EXPECT_EQ(TextOf(CKvVariantDataKv_int64(std::numeric_limits<kv_int64>::min())),
            L"-9223372036854775808");
  EXPECT_EQ(TextOf(CKvVariantDataKv_uint64(18446744073709551615ull)), L"18446744073709551615");
  EXPECT_EQ(TextOf(CKvVariantDataBool(true)), L"true");
  EXPECT_EQ(TextOf(CKvVariantDataBool(false)), L"false");
  EXPECT_EQ(TextOf(CKvVariantDataVoidPtr(nullptr)), L"(nil)");
  EXPECT_EQ(TextOf(CKvVariantDataCKvStringW(CKvStringW(L"a b"))), L"a b");
  EXPECT_EQ(TextOf(CKvVariantDataCKvByteArray(CKvByteArray("abc", 3, 1024))), L"YWJj");
  EXPECT_EQ(TextOf(CKvVariantDataDouble(0.1)), L"0.1");
  EXPECT_EQ(TextOf(CKvVariantDataDouble(-2.5)), L"-2.5");
}

// Doubles are written so that they read back bit for bit: tiny magnitudes
// and values needing 17 digits survive the text form.
TEST(VariantValue, DoublesSurviveTheirTextForm) {
  // The cases include the smallest denormal, the largest double and negative zero; memcmp below
  // compares bits, so -0.0 must not come back as 0.0.
  for (double value : {1.0 / 3.0, 1e-20, -1e-20, 1e20, 5e-324, std::numeric_limits<double>::max(),
                       -0.0, 123456789.123456789}) {
    CKvVariantDataDouble original(value);
    CKvStringW text;
    ASSERT_TRUE(original.ToString(text));
    // Starts at 7.0 so a parse that wrote nothing would not match.
    CKvVariantDataDouble back(7.0);
    ASSERT_TRUE(back.FromString(text)) << text.GetString();
    EXPECT_EQ(std::memcmp(back.GetData(), original.GetData(), sizeof(double)), 0)
        << text.GetString();
  }
}

// Numbers are refused unless the whole text is one number of the type in
// range; the old value stays.
TEST(VariantValue, ParsingIsStrictAndKeepsTheOldValue) {
  struct Case {
    const char* type;
    const wchar_t* text;
    bool ok;
    const wchar_t* after;  // text form of the value afterwards
  };
  // Leading and trailing spaces are accepted, as in " -3 ", but trailing letters, empty text,
  // out-of-range values such as 2147483648 for int32, a comma decimal and 1e999 are refused; bool
  // accepts "true" but not "TRUE" or "1".
  const Case cases[] = {
      {"kv_int32", L"12", true, L"12"},
      {"kv_int32", L"abc", false, L"7"},
      {"kv_int32", L"12abc", false, L"7"},
      {"kv_int32", L"", false, L"7"},
      {"kv_int32", L"2147483648", false, L"7"},
      {"kv_int32", L" -3 ", true, L"-3"},
      {"kv_uint32", L"-1", false, L"7"},
      {"kv_uint32", L"4294967296", false, L"7"},
      {"kv_int64", L"9223372036854775807", true, L"9223372036854775807"},
      {"kv_uint64", L"18446744073709551616", false, L"7"},
      {"double", L"abc", false, L"7"},
      {"double", L"2.5", true, L"2.5"},
      {"double", L"1e999", false, L"7"},
      {"double", L"2,5", false, L"7"},
      {"bool", L"true", true, L"true"},
      {"bool", L"TRUE", false, L"false"},
      {"bool", L"1", false, L"false"},
      {"voidPtr", L"zz", false, L"(nil)"},
      {"voidPtr", L"0x10", true, L"0x10"},
  };
  for (const Case& c : cases) {
    CKvVariant variant{CKvRunType(c.type)};
    // Numeric types first parse "7", so a refused text leaves "7"; bool and voidPtr keep their
    // defaults false and (nil), as the after column shows.
    if (std::strcmp(c.type, "bool") && std::strcmp(c.type, "voidPtr")) {
      ASSERT_TRUE(variant.FromString(L"7"));
    }
    EXPECT_EQ(variant.FromString(c.text), c.ok) << c.type << " " << c.text;
    EXPECT_STREQ(variant.GetString().GetString(), c.after) << c.type << " " << c.text;
  }
}

TEST(VariantValue, TextFormsIgnoreACommaDecimalLocale) {
  kvtest::CommaDecimalLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale available";
  CKvVariantDataDouble value(-2.5);
  // Under the comma locale the text keeps a dot, a dot is still parsed, and "0,5" is refused.
  EXPECT_EQ(TextOf(value), L"-2.5");
  EXPECT_TRUE(value.FromString(L"0.25"));
  EXPECT_EQ(*static_cast<double*>(value.GetData()), 0.25);
  EXPECT_FALSE(value.FromString(L"0,5"));
  EXPECT_EQ(TextOf(CKvVariantDataKv_int64(-1234567)), L"-1234567");
}

TEST(VariantValue, DoubleEqualityWithinFourUnitsInTheLastPlace) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b;
    bool equal;
  };
  // Worked distances: three steps above 1.0 are still equal, four are not; 0.0 and -0.0 are equal,
  // and so are the smallest denormals of opposite sign; NaN equals NaN but nothing else; infinity
  // equals only an infinity of the same sign, not the largest finite double.
  const Case cases[] = {
      {1.0, NextUp(1.0, 3), true},
      {1.0, NextUp(1.0, 4), false},
      {0.0, -0.0, true},
      {-1.0, -1.0, true},
      {1.0, -1.0, false},
      {5e-324, -5e-324, true},
      {nan, nan, true},
      {nan, inf, false},
      {inf, std::numeric_limits<double>::max(), false},
      {inf, inf, true},
      {-inf, inf, false},
      {nan, 0.0, false},
  };
  for (const Case& c : cases) {
    const CKvVariantDataDouble b(c.b);
    EXPECT_EQ(CKvVariantDataDouble(c.a).IsEqual(&b), c.equal) << c.a << " " << c.b;
  }
}

TEST(VariantValue, EqualityNeedsTheSameRunType) {
  CKvVariantDataKv_int32 a(5);
  CKvVariantDataKv_uint32 b(5);
  CKvVariantDataKv_int32 c(5);
  // Same number, different run type: int32 5 and uint32 5 are unequal, and a null argument
  // compares unequal.
  EXPECT_FALSE(a.IsEqual(&b));
  EXPECT_TRUE(a.IsEqual(&c));
  EXPECT_FALSE(a.IsEqual(nullptr));
  const CKvVariantDataCKvStringW x(CKvStringW(L"x"));
  EXPECT_TRUE(CKvVariantDataCKvStringW(CKvStringW(L"x")).IsEqual(&x));
  const CKvVariantDataCKvStringW y(CKvStringW(L"X"));
  EXPECT_FALSE(x.IsEqual(&y));
}

TEST(VariantValue, ByteArrayTextForms) {
  CKvVariantDataCKvByteArray bytes;
  CKvStringW out(L"kept");
  // An empty array has no text form, so ToString fails and leaves the output string untouched.
  EXPECT_FALSE(bytes.ToString(out));
  EXPECT_STREQ(out.GetString(), L"kept");

  ASSERT_TRUE(bytes.FromString(L"AQIDBAU="));  // five bytes
  EXPECT_EQ(static_cast<CKvByteArray*>(bytes.GetData())->GetSize(), 5u);
  ASSERT_TRUE(bytes.FromString(L"AQI="));  // two bytes replace them
  EXPECT_EQ(static_cast<CKvByteArray*>(bytes.GetData())->GetSize(), 2u);
  // Empty text succeeds without clearing the bytes, and invalid Base64 fails and keeps them.
  EXPECT_TRUE(bytes.FromString(L""));  // no bytes: content kept
  EXPECT_EQ(static_cast<CKvByteArray*>(bytes.GetData())->GetSize(), 2u);
  EXPECT_FALSE(bytes.FromString(L"A*B"));  // not Base64
  EXPECT_EQ(static_cast<CKvByteArray*>(bytes.GetData())->GetSize(), 2u);
  // The newline inside the Base64 input is skipped, so re-encoding gives the text without it.
  EXPECT_TRUE(bytes.FromString(L"TW\nFu"));
  EXPECT_EQ(TextOf(bytes), L"TWFu");
}

TEST(VariantValue, CreateNewGivesTheDefaultAndLeavesHaveFixedRunTypes) {
  std::unique_ptr<CKvVariantData> leaves[] = {
      std::make_unique<CKvVariantDataKv_int32>(-5),
      std::make_unique<CKvVariantDataKv_uint32>(5u),
      std::make_unique<CKvVariantDataKv_int64>(-5),
      std::make_unique<CKvVariantDataKv_uint64>(5u),
      std::make_unique<CKvVariantDataDouble>(2.5),
      std::make_unique<CKvVariantDataBool>(true),
      std::make_unique<CKvVariantDataVoidPtr>(&leaves),
      std::make_unique<CKvVariantDataCKvStringW>(CKvStringW(L"x")),
  };
  const wchar_t* defaults[] = {L"0", L"0", L"0", L"0", L"0", L"false", L"(nil)", L""};
  for (size_t i = 0; i < std::size(leaves); ++i) {
    // CreateNew makes a fresh object of the same run type holding the default listed in defaults,
    // whatever value the original had.
    std::unique_ptr<CKvVariantData> fresh(leaves[i]->CreateNew());
    EXPECT_EQ(TextOf(*fresh), defaults[i]);
    EXPECT_TRUE(fresh->GetRunType() == leaves[i]->GetRunType());
    // Leaves refuse a run type change with -9 and are never lists.
    EXPECT_EQ(leaves[i]->SetRunType(CKvRunType("other")), -9);
    EXPECT_FALSE(leaves[i]->IsList());
  }
  EXPECT_STREQ(CKvVariantDataDouble(0).GetRunType().GetName().GetString(), "double");
  EXPECT_STREQ(CKvVariantDataCKvByteArray().GetRunType().GetName().GetString(), "CKvByteArray");
}

// Copying between value objects of different classes is refused instead of
// writing one type's value over another's.
TEST(VariantValue, CopyValueToIgnoresAnotherClass) {
  CKvVariantDataCKvStringW text(CKvStringW(L"keep"));
  CKvVariantDataDouble number(1.5);
  // Copying a double into a string object is ignored, so "keep" survives; into another double the
  // value is copied.
  number.CopyValueTo(&text);
  EXPECT_EQ(TextOf(text), L"keep");
  CKvVariantDataDouble other(0.0);
  number.CopyValueTo(&other);
  EXPECT_EQ(TextOf(other), L"1.5");
}

TEST(RunType, ComparesNamesByteForByte) {
  EXPECT_TRUE(CKvRunType("abc") == CKvRunType(CKvStringA("abc")));
  EXPECT_TRUE(CKvRunType("abc") != CKvRunType("Abc"));
  // Names compare by byte value, so uppercase "A" sorts before lowercase "a".
  EXPECT_TRUE(CKvRunType("Abc") < CKvRunType("abc"));
  EXPECT_FALSE(CKvRunType("abc") < CKvRunType("abc"));
  EXPECT_STREQ(CKvRunType("kv_int32").GetName().GetString(), "kv_int32");
}
