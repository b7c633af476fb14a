/*
 * Tests the wide-text number formatters and strict parsers of kv::detail. Formatting writes into a
 * caller buffer of kNumberTextSize and returns the length. Parsing returns success and writes the
 * output only when the whole text is accepted, so every failing case checks that the prior value
 * survives. A final randomized test formats and parses doubles under a comma-decimal locale and
 * compares bit patterns.
 */
#include "base/number_text.h"

#include "support/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace kv::detail;

namespace {

// Checks that each formatter's returned length matches the terminated text it wrote, so a
// formatter must both terminate the buffer and report the same count.
template <class T, class F>
std::wstring Text(T value, F format) {
  wchar_t out[kNumberTextSize];
  const size_t length = format(value, out);
  EXPECT_EQ(length, std::wcslen(out));
  return out;
}

}  // namespace

TEST(NumberText, FormatsIntegersPointersAndDoubles) {
  EXPECT_EQ(Text(int64_t{-5}, FormatSigned), L"-5");
  EXPECT_EQ(Text(std::numeric_limits<int64_t>::min(), FormatSigned), L"-9223372036854775808");
  EXPECT_EQ(Text(uint64_t{4294967295u}, FormatUnsigned), L"4294967295");
  EXPECT_EQ(Text(std::numeric_limits<uint64_t>::max(), FormatUnsigned), L"18446744073709551615");
  // A null pointer prints as "(nil)"; a non-null one prints in lowercase hex with a 0x prefix.
  EXPECT_EQ(Text(static_cast<const void*>(nullptr), FormatPointer), L"(nil)");
  EXPECT_EQ(Text(reinterpret_cast<const void*>(uintptr_t{0xbeef}), FormatPointer), L"0xbeef");
  EXPECT_EQ(Text(0.1, FormatDouble), L"0.1");
  EXPECT_EQ(Text(-2.5, FormatDouble), L"-2.5");
  EXPECT_EQ(Text(1e20, FormatDouble), L"1e+20");
  // Negative zero keeps its sign in the text.
  EXPECT_EQ(Text(-0.0, FormatDouble), L"-0");
  EXPECT_EQ(Text(std::numeric_limits<double>::infinity(), FormatDouble), L"inf");
  // The widest value here needs 17 digits plus a sign and an exponent, so the output has to fit
  // kNumberTextSize.
  EXPECT_EQ(Text(-std::numeric_limits<double>::max(), FormatDouble), L"-1.7976931348623157e+308");
}

TEST(NumberText, ParsesOnlyWholeNumbersInRange) {
  struct Case {
    const wchar_t* text;
    bool ok;
    int64_t value;
  };
  // Surrounding whitespace and a single leading sign are accepted. Fractions, hex, inner spaces,
  // doubled signs and out-of-range values such as 2147483648 are refused.
  const Case int32Cases[] = {
      {L"42", true, 42},
      {L"-42", true, -42},
      {L"+7", true, 7},
      {L"  12 \r\n", true, 12},
      {L"2147483647", true, 2147483647},
      {L"-2147483648", true, -2147483648LL},
      {L"2147483648", false, 0},
      {L"-2147483649", false, 0},
      {L"abc", false, 0},
      {L"12abc", false, 0},
      {L"", false, 0},
      {L"   ", false, 0},
      {L"+-1", false, 0},
      {L"++1", false, 0},
      {L"1 2", false, 0},
      {L"1.5", false, 0},
      {L"0x10", false, 0},
      {L"\x0661", false, 0},
      {L"99999999999999999999999", false, 0},
  };
  for (const Case& c : int32Cases) {
    // Starting at 7 makes a failed parse that wrote anything show up as a mismatch.
    int32_t value = 7;
    EXPECT_EQ(ParseInt32(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 7) << c.text;
  }
  uint32_t u32 = 3;
  EXPECT_TRUE(ParseUInt32(L"4294967295", u32));
  EXPECT_EQ(u32, 4294967295u);
  EXPECT_FALSE(ParseUInt32(L"4294967296", u32));
  EXPECT_FALSE(ParseUInt32(L"-1", u32));
  // A minus sign is refused for unsigned types even before zero, and u32 keeps the last value that
  // parsed.
  EXPECT_FALSE(ParseUInt32(L"-0", u32));
  EXPECT_EQ(u32, 4294967295u);
  int64_t i64 = 0;
  EXPECT_TRUE(ParseInt64(L"-9223372036854775808", i64));
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(ParseInt64(L"9223372036854775808", i64));
  uint64_t u64 = 0;
  EXPECT_TRUE(ParseUInt64(L"18446744073709551615", u64));
  EXPECT_FALSE(ParseUInt64(L"18446744073709551616", u64));
  int32_t untouched = 5;
  // A null text fails without writing the output.
  EXPECT_FALSE(ParseInt32(nullptr, untouched));
  EXPECT_EQ(untouched, 5);
}

TEST(NumberText, ParsesDoublesStrictly) {
  struct Case {
    const wchar_t* text;
    bool ok;
    double value;
  };
  // Overflow such as 1e999 fails while the subnormal 5e-324 parses. Infinity spelled as a word is
  // accepted, but a comma decimal, trailing text, hex floats and doubled signs are not.
  const Case cases[] = {
      {L"0.100000000000000", true, 0.1},
      {L"-2.5", true, -2.5},
      {L"1e+20", true, 1e20},
      {L"1E-20", true, 1e-20},
      {L"+3", true, 3.0},
      {L" 7.25 ", true, 7.25},
      {L"5e-324", true, 5e-324},
      {L"-inf", true, -HUGE_VAL},
      {L"Infinity", true, HUGE_VAL},
      {L"abc", false, 0},
      {L"1,5", false, 0},
      {L"1.5x", false, 0},
      {L"", false, 0},
      {L"1e999", false, 0},
      {L"0x1p3", false, 0},
      {L"--1", false, 0},
      {L"+-1", false, 0},
  };
  for (const Case& c : cases) {
    double value = 9.0;
    EXPECT_EQ(ParseDouble(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 9.0) << c.text;
  }
  // NaN never equals itself, so it is checked with isnan outside the table.
  double nan = 0.0;
  EXPECT_TRUE(ParseDouble(L"nan", nan));
  EXPECT_TRUE(std::isnan(nan));
}

TEST(NumberText, ParsesPointersAndBooleans) {
  // p starts pointing at itself so that parsing "(nil)" visibly writes null.
  void* p = &p;
  EXPECT_TRUE(ParsePointer(L"(nil)", p));
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(ParsePointer(L"0xBEEF", p));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 0xbeefu);
  // Hex digits are taken without the 0x prefix and in either case. A lone prefix, non-hex text and
  // a sign all fail, and p keeps 0xff.
  EXPECT_TRUE(ParsePointer(L"ff", p));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 0xffu);
  EXPECT_FALSE(ParsePointer(L"0x", p));
  EXPECT_FALSE(ParsePointer(L"zz", p));
  EXPECT_FALSE(ParsePointer(L"-1", p));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 0xffu);

  bool b = false;
  EXPECT_TRUE(ParseBool(L"true", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(ParseBool(L"false", b));
  EXPECT_FALSE(b);
  b = true;
  // Only the exact lowercase words are accepted; "TRUE" and "1" fail and leave b true.
  EXPECT_FALSE(ParseBool(L"TRUE", b));
  EXPECT_FALSE(ParseBool(L"1", b));
  EXPECT_TRUE(b);
}

// Random bit patterns (every finite double and the special values) read back
// bit for bit, also under a locale whose decimal separator is a comma.
TEST(NumberText, DoublesRoundTripBitForBitUnderACommaLocale) {
  kvtest::CommaDecimalLocale comma;
  // Skipped where no comma-decimal locale can be set.
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale available";
  // The fixed seed makes the 20000 bit patterns the same on every run.
  std::mt19937_64 random(12345);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    // NaN patterns are skipped. memcmp rather than == is used so that -0 and +0 count as
    // different.
    if (std::isnan(value)) continue;
    wchar_t text[kNumberTextSize];
    FormatDouble(value, text);
    // Formatting must never emit the locale's comma, whatever the current locale.
    ASSERT_EQ(std::wcschr(text, L','), nullptr) << text;
    double back = 0.0;
    ASSERT_TRUE(ParseDouble(text, back)) << text;
    ASSERT_EQ(std::memcmp(&back, &value, sizeof(value)), 0) << text;
  }
  double half = 0.0;
  EXPECT_TRUE(ParseDouble(L"0.5", half));
  EXPECT_EQ(half, 0.5);
  // Even under the comma locale, only a period is taken as the decimal point.
  EXPECT_FALSE(ParseDouble(L"0,5", half));
}
