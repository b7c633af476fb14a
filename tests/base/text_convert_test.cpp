/*
 * Checks conversions between UTF-8, UTF-16, wide text and the kit's string types, plus the number
 * parser and the tokenizer. The KV_*ToString* converters overwrite their output, drop each
 * malformed sequence and return false. The std::string converters put one U+FFFD in place of each
 * malformed sequence. Building blocks read a code point and append the UTF-8 or UTF-16 units for
 * one.
 */
#include "base/text_convert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

struct Utf8Case {
  std::string bytes;
  std::wstring wide;
  bool valid;
};

// Malformed sequences are left out and reported; the characters around them
// are decoded as they are, never mixed with the bits of a broken sequence.
TEST(TextConvert, Utf8ToStringW) {
  std::setlocale(LC_ALL, "C");
  // Each case starts from "old", so the expected text also shows that the output is replaced. In
  // "\xE2\x82\x41\xC3\xA9", E2 82 starts a three-byte sequence but 41 is not a continuation byte.
  // E2 82 are dropped, 41 decodes as 'A' and C3 A9 as é. Overlong forms, surrogates, code points
  // above U+10FFFF and five-byte forms are all dropped.
  const Utf8Case cases[] = {
      {"\xC3\xA9", L"\u00E9", true},
      {"caf\xC3\xA9", L"caf\u00E9", true},
      {"\xF0\x9F\x98\x80", L"\U0001F600", true},
      {"\x80"
       "A",
       L"A", false},
      {"\xC3"
       "A",
       L"A", false},
      {"\xE2\x82\x41\xC3\xA9", L"A\u00E9", false},
      {"\xC0\x80"
       "x",
       L"x", false},
      {"\xE0\x80\xAF", L"", false},
      {"\xED\xA0\x80"
       "y",
       L"y", false},
      {"\xF4\x90\x80\x80"
       "z",
       L"z", false},
      {"\xF8\x88\x80\x80\x80"
       "z",
       L"z", false},
      {"\xFF"
       "a",
       L"a", false},
      {"abc\xE2\x82", L"abc", false},
      {"", L"", true},
  };
  for (const Utf8Case& c : cases) {
    CKvStringW out(L"old");
    EXPECT_EQ(KV_Utf8ToStringW(c.bytes.c_str(), out), c.valid) << c.bytes;
    EXPECT_EQ(std::wstring(out.GetString()), c.wide) << c.bytes;
  }
  CKvStringW out;
  // The count limits the bytes read, and a count of 0 gives empty text. Cutting after "a" and the
  // first byte of é reports the cut sequence and keeps "a".
  EXPECT_TRUE(KV_Utf8NToStringW("abcdef", out, 3));
  EXPECT_STREQ(out.GetString(), L"abc");
  EXPECT_TRUE(KV_Utf8NToStringW("abc", out, 0));
  EXPECT_STREQ(out.GetString(), L"");
  EXPECT_FALSE(KV_Utf8NToStringW("a\xC3\xA9", out, 2));  // the cut sequence is reported
  EXPECT_STREQ(out.GetString(), L"a");
}

TEST(TextConvert, WcsToUtf8) {
  struct Case {
    std::wstring wide;
    std::string bytes;
    bool valid;
  };
  // A wide character that UTF-8 cannot encode comes out as '!' and the result is false; a
  // following 'x' is still written.
  const Case cases[] = {
      {L"\u00E9", "\xC3\xA9", true},
      {L"\U0001F600", "\xF0\x9F\x98\x80", true},
      {L"a\u20ACb",
       "a\xE2\x82\xAC"
       "b",
       true},
      {std::wstring(1, wchar_t(0x110000)), "!", false},
      {std::wstring(1, wchar_t(0xD800)), "!", false},
      {std::wstring(1, wchar_t(-1)) + L"x", "!x", false},
  };
  for (const Case& c : cases) {
    CKvStringA out("old");
    EXPECT_EQ(KV_WcsToUtf8(c.wide.c_str(), out), c.valid);
    EXPECT_EQ(std::string(out.GetString()), c.bytes);
  }
}

// One U+FFFD per malformed sequence, in every direction.
TEST(TextConvert, StandardStringConverters) {
  struct Case {
    std::string bytes;
    std::wstring wide;
    bool valid;
  };
  // "\xE2\x82" before 'A' is one malformed sequence, so one U+FFFD then 'A'. FE and FF are
  // separate invalid bytes, so two replacements.
  const Case cases[] = {
      {"\xE2\x82\xAC", L"\u20AC", true},
      {"\xC0\x80", L"\uFFFD", false},
      {"\xED\xA0\x80", L"\uFFFD", false},
      {"\xF4\x90\x80\x80", L"\uFFFD", false},
      {"\xE2\x82", L"\uFFFD", false},
      {"\x80", L"\uFFFD", false},
      {"\xE2\x82"
       "A",
       L"\uFFFDA", false},
      {"\xFE\xFF", L"\uFFFD\uFFFD", false},
  };
  for (const Case& c : cases) {
    std::wstring wide;
    EXPECT_EQ(KV_Utf8ToWide(c.bytes.data(), c.bytes.size(), &wide), c.valid);
    EXPECT_EQ(wide, c.wide);
    EXPECT_EQ(KV_Utf8ToWide(c.bytes), c.wide);
    std::u16string utf16;
    // Going through UTF-16 and back to wide gives the same text, replacements included.
    EXPECT_EQ(KV_Utf8ToUtf16(c.bytes.data(), c.bytes.size(), &utf16), c.valid);
    EXPECT_EQ(KV_Utf16ToWide(utf16), c.wide);
  }

  EXPECT_EQ(KV_WideToUtf16(L"\U0001F600"), u"\xD83D\xDE00");
  EXPECT_EQ(KV_Utf16ToWide(u"\xD83D\xDE00"), L"\U0001F600");
  std::wstring wide;
  // A trail surrogate before a lead cannot pair, so each becomes U+FFFD.
  const std::u16string swapped = u"\xDE00\xD83D";
  EXPECT_FALSE(KV_Utf16ToWide(swapped.data(), swapped.size(), &wide));
  EXPECT_EQ(wide, L"\uFFFD\uFFFD");
  EXPECT_EQ(KV_Utf16ToUtf8(u"\u00E9\xD800"), "\xC3\xA9\xEF\xBF\xBD");
  std::u16string utf16;
  const std::wstring bad{wchar_t(0xDC00), wchar_t(-2), L'x'};
  EXPECT_FALSE(KV_WideToUtf16(bad.data(), bad.size(), &utf16));
  EXPECT_EQ(utf16, u"\uFFFD\uFFFDx");
  EXPECT_EQ(KV_WideToUtf8(L"\U0010FFFF"), "\xF4\x8F\xBF\xBF");
  // A count of 0 converts the whole string and 2 converts only "ab".
  EXPECT_TRUE(KV_StringWToUtf16(&utf16, L"abc", 0));
  EXPECT_EQ(utf16, u"abc");
  EXPECT_TRUE(KV_StringWToUtf16(&utf16, L"abc", 2));
  EXPECT_EQ(utf16, u"ab");
  std::string narrow = "stale";
  // A null input with count 0 clears "stale" and succeeds.
  EXPECT_TRUE(KV_Utf16ToUtf8(nullptr, 0, &narrow));
  EXPECT_EQ(narrow, "");
}

TEST(TextConvert, CodePointBuildingBlocks) {
  size_t index = 0;
  uint32_t cp = 0;
  const char bytes[] = "\xF0\x9F\x98\x80!";
  // The index ends on the last byte of the four-byte sequence, 3, not after it.
  EXPECT_TRUE(KV_ReadCodePoint(bytes, 5, &index, &cp));
  EXPECT_EQ(cp, 0x1F600u);
  EXPECT_EQ(index, 3u);
  std::string out;
  // The returns count the bytes appended. 1 + 2 + 3 + 4 = 10, so the surrogate's replacement
  // starts at index 10.
  EXPECT_EQ(KV_WriteUtf8(0x7F, &out), 1u);
  EXPECT_EQ(KV_WriteUtf8(0x7FF, &out), 2u);
  EXPECT_EQ(KV_WriteUtf8(0xFFFF, &out), 3u);
  EXPECT_EQ(KV_WriteUtf8(0x10000, &out), 4u);
  EXPECT_EQ(KV_WriteUtf8(0xD800, &out), 3u);  // written as U+FFFD
  EXPECT_EQ(out.substr(10), "\xEF\xBF\xBD");
  std::u16string u;
  EXPECT_EQ(KV_WriteUtf16(0x10437, &u), 2u);
  EXPECT_EQ(u, u"\xD801\xDC37");
}

TEST(TextConvert, Utf16ToStringW) {
  CKvStringW out;
  const char16_t pair[] = {0xD83D, 0xDE00, 0};
  // 0xFFFFFFFF reads up to the zero terminator.
  EXPECT_TRUE(KV_Utf16ToStringW(pair, 0xFFFFFFFFu, out));
  EXPECT_STREQ(out.GetString(), L"\U0001F600");
  const char16_t lone[] = {u'a', 0xDE00, u'b', 0};
  // Unlike the UTF-8 converter, a lone trail surrogate ends decoding, so 'b' is not reached and
  // only "a" is kept.
  EXPECT_FALSE(KV_Utf16ToStringW(lone, 0xFFFFFFFFu, out));
  EXPECT_STREQ(out.GetString(), L"a");
  const char16_t counted[] = {u'a', 0, u'b', 0xD83D};
  // With a count the zero unit does not stop reading, and the text comes out as "ab". Count 3
  // leaves out the lead surrogate and succeeds.
  EXPECT_FALSE(KV_Utf16ToStringW(counted, 4, out));  // lead surrogate as the last unit
  EXPECT_STREQ(out.GetString(), L"ab");
  EXPECT_TRUE(KV_Utf16ToStringW(counted, 3, out));
  EXPECT_STREQ(out.GetString(), L"ab");
}

TEST(TextConvert, WcsToUtf16Buffer) {
  const wchar_t text[] = L"a\U0001F600";
  int count = 0;
  // A null destination only counts units: 'a' plus a surrogate pair makes 3. With a buffer, count
  // is the room given; 2 is too little, so the call returns false.
  EXPECT_TRUE(KV_WcsToUtf16Buffer(text, nullptr, &count));
  EXPECT_EQ(count, 3);
  char16_t dst[3];
  EXPECT_TRUE(KV_WcsToUtf16Buffer(text, dst, &count));
  EXPECT_EQ(std::u16string(dst, 3), u"a\U0001F600");
  count = 2;
  EXPECT_FALSE(KV_WcsToUtf16Buffer(text, dst, &count));
  const wchar_t tooBig[] = {L'x', wchar_t(0x110000), 0};
  EXPECT_FALSE(KV_WcsToUtf16Buffer(tooBig, nullptr, &count));
  count = 3;
  EXPECT_TRUE(KV_WcsToUtf16Buffer(tooBig, dst, &count));
  EXPECT_EQ(count, 1);
}

TEST(TextConvert, SmallHelpers) {
  wchar_t dst[8];
  const wchar_t* src = L"abcdef";
  // KV_WcsNCopy copies n characters, adds the terminator and returns src + n. A count of -1 copies
  // nothing and returns src.
  EXPECT_EQ(KV_WcsNCopy(dst, src, 3), src + 3);
  EXPECT_STREQ(dst, L"abc");
  EXPECT_EQ(KV_WcsNCopy(dst, src, -1), src);
  EXPECT_STREQ(dst, L"");

  struct Case {
    const char* text;
    uint32_t value;
  };
  // Leading spaces are skipped, parsing stops at the first non-digit, and text with no digits
  // gives 0. Every case returns true. "-1" gives 0xFFFFFFFF, 4294967297 (2^32 + 1) gives 1, and
  // the 23-digit value gives 0xFFFFFFFF.
  for (Case c : {Case{"  42x", 42}, Case{"-1", 0xFFFFFFFFu}, Case{"+7", 7}, Case{"abc", 0},
                 Case{"4294967297", 1}, Case{"99999999999999999999999", 0xFFFFFFFFu}}) {
    uint32_t value = 123;
    EXPECT_TRUE(KV_StringAToULong(CKvStringA(c.text), &value));
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// Every delimiter ends a token, so ",," makes an empty token and "a,b,,c" has 4. GetToken past the
// last index or below 0, and NextToken after the end, give empty text. Each character of the
// delimiter string is a delimiter, and empty input has no tokens.
TEST(Tokenizer, SplitsAtEveryDelimiter) {
  CKvStringTokenizer t(L"a,b,,c", L",");
  EXPECT_EQ(t.CountTokens(), 4);
  const wchar_t* expected[] = {L"a", L"b", L"", L"c", L""};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(t.GetToken(i).GetString(), expected[i]) << i;
  EXPECT_STREQ(t.GetToken(-1).GetString(), L"");
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(t.HasMoreTokens());
    EXPECT_STREQ(t.NextToken().GetString(), expected[i]);
  }
  EXPECT_FALSE(t.HasMoreTokens());
  EXPECT_STREQ(t.NextToken().GetString(), L"");
  CKvStringTokenizer several(L"x y;z", L" ;");
  EXPECT_EQ(several.CountTokens(), 3);
  EXPECT_STREQ(several.GetToken(2).GetString(), L"z");
  EXPECT_EQ(CKvStringTokenizer(L"", L",").CountTokens(), 0);
}

}  // namespace
