// Construction, sharing, growth, reads, assignment, appending and width
// conversion of the copy-on-write strings.

#include "base/kv_string.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

// The default, empty-text, null and zero-reserve forms all point at one shared body with length 0
// and capacity 15. Narrow strings share a separate empty body.
TEST(KvString, EmptyStringsShareOneBodyOfCapacity15) {
  CKvStringW a, b(L""), c(static_cast<const wchar_t*>(nullptr)), d(0);
  for (const CKvStringW* s : {&a, &b, &c, &d}) {
    EXPECT_EQ(s->GetLength(), 0);
    EXPECT_EQ(s->GetAllocLength(), 15);
    EXPECT_EQ(s->GetString(), a.GetString());
    EXPECT_EQ(s->GetString()[0], L'\0');
  }
  CKvStringA n1, n2("");
  EXPECT_EQ(n1.GetString(), n2.GetString());
  EXPECT_EQ(n1.GetAllocLength(), 15);
}

// Capacity rounds up to the next 2^k − 1, with 15 as the minimum: 16 gives 31, 100 gives 127 and
// 1000 gives 1023. Any reserve gets a private body, never the shared empty one.
TEST(KvString, ReserveGivesPowerOfTwoCapacities) {
  struct Case {
    int reserve;
    int capacity;
  };
  for (Case c : {Case{1, 15}, Case{15, 15}, Case{16, 31}, Case{100, 127}, Case{1000, 1023}}) {
    CKvStringW w(c.reserve);
    CKvStringA a(c.reserve);
    EXPECT_EQ(w.GetAllocLength(), c.capacity) << c.reserve;
    EXPECT_EQ(a.GetAllocLength(), c.capacity) << c.reserve;
    EXPECT_NE(w.GetString(), CKvStringW().GetString());
  }
}

// Capacity stays at 15 up to length 15, then goes to 31 at length 16, to 63 at 32 and to 127 at
// 64.
TEST(KvString, AppendingOneByOneDoublesCapacity) {
  CKvStringW s;
  for (int length = 1; length <= 64; ++length) {
    s += L'x';
    const int expected = length <= 15 ? 15 : length <= 31 ? 31 : length <= 63 ? 63 : 127;
    ASSERT_EQ(s.GetAllocLength(), expected) << length;
    ASSERT_EQ(s.GetLength(), length);
  }
}

// A copy shares the original's body until its first edit, and the += gives the copy a body of its
// own.
TEST(KvString, EditOfACopyLeavesTheOriginal) {
  CKvStringW original(L"shared text");
  CKvStringW copy(original);
  EXPECT_EQ(copy.GetString(), original.GetString());
  copy += L"!";
  EXPECT_STREQ(original.GetString(), L"shared text");
  EXPECT_STREQ(copy.GetString(), L"shared text!");
  EXPECT_NE(copy.GetString(), original.GetString());
  // Both bodies are private now: an edit that fits happens in place.
  const wchar_t* before = original.GetString();
  EXPECT_EQ(original.SetAt(0, L'S'), 0);
  EXPECT_EQ(original.GetString(), before);
  EXPECT_STREQ(copy.GetString(), L"shared text!");
}

// The list holds twelve edits, and each must detach the copy before writing; the original must
// still read "abcab" after every one.
TEST(KvString, EveryEditOfASharedBodyIsolatesIt) {
  using Edit = void (*)(CKvStringA&);
  const Edit edits[] = {
      [](CKvStringA& s) { s.Empty(); },         [](CKvStringA& s) { s.Truncate(2); },
      [](CKvStringA& s) { s.MakeUpper(); },     [](CKvStringA& s) { s.Delete(0, 1); },
      [](CKvStringA& s) { s.Insert("x", 0); },  [](CKvStringA& s) { s.Replace("b", "x"); },
      [](CKvStringA& s) { s.Remove('a'); },     [](CKvStringA& s) { s.TrimLeft("a"); },
      [](CKvStringA& s) { s.SetAt(1, 'x'); },   [](CKvStringA& s) { s.Replace(0, 1, "Z"); },
      [](CKvStringA& s) { s.Format("%d", 1); }, [](CKvStringA& s) { s = "other"; },
  };
  for (Edit edit : edits) {
    CKvStringA original("abcab");
    CKvStringA copy(original);
    edit(copy);
    EXPECT_STREQ(original.GetString(), "abcab");
  }
}

// Self-assignment, assignment from a string sharing the body, and assignment from its own text
// pointer all keep the same body pointer.
TEST(KvString, AssigningAStringSharingTheBodyChangesNothing) {
  CKvStringW a(L"text");
  CKvStringW b(a);
  const wchar_t* body = a.GetString();
  a = a;
  a = b;
  EXPECT_EQ(a.GetString(), body);
  EXPECT_STREQ(a.GetString(), L"text");
  a = a.GetString();
  EXPECT_EQ(a.GetString(), body);
}

TEST(KvString, AppendingToItselfReadsLiveMemory) {
  // Full capacity, so the append reallocates the block it reads from.
  CKvStringW w(L"0123456789abcde");
  ASSERT_EQ(w.GetAllocLength(), w.GetLength());
  // Fifteen characters fill capacity 15, so appending the string to itself needs a new body of
  // capacity 31 while reading from the old one.
  w.Append(w);
  EXPECT_STREQ(w.GetString(), L"0123456789abcde0123456789abcde");
  CKvStringA a("0123456789abcde");
  a += a;
  EXPECT_STREQ(a.GetString(), "0123456789abcde0123456789abcde");
  // Raw pointers into the own block: appended and assigned from copies.
  CKvStringA b("0123456789abcde");
  // Appends the suffix "abcde" taken from the string's own block. The next line then assigns from
  // offset 15 of the 20-character result.
  b.Append(b.GetString() + 10);
  EXPECT_STREQ(b.GetString(), "0123456789abcdeabcde");
  b = b.GetString() + 15;
  EXPECT_STREQ(b.GetString(), "abcde");
  CKvStringW c(L"0123456789abcde");
  // Copies three characters from offset 5, giving "567".
  c.Append(c.GetString() + 5, 3);
  EXPECT_STREQ(c.GetString(), L"0123456789abcde567");
}

// A reserve of INT32_MAX fails. The wide string keeps its text, length 3 and capacity 15, and can
// still grow afterwards.
TEST(KvString, FailedGrowthLeavesTheStringUsable) {
  CKvStringW w(L"abc");
  w.Reserve(INT32_MAX);
  EXPECT_STREQ(w.GetString(), L"abc");
  EXPECT_EQ(w.GetLength(), 3);
  EXPECT_EQ(w.GetAllocLength(), 15);
  w += L"d";
  EXPECT_STREQ(w.GetString(), L"abcd");

  testing::internal::CaptureStdout();
  CKvStringA a("abc");
  a.Reserve(INT32_MAX);
  a += "d";
  CKvStringA tooBig(INT32_MAX);
  // The narrow sequence prints two "\nFailure!" lines, and the string built with an impossible
  // reserve ends up empty.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!\nFailure!");
  EXPECT_STREQ(a.GetString(), "abcd");
  EXPECT_STREQ(tooBig.GetString(), "");
}

// GetAt and operator[] return 0 for negative or past-end indexes, and GetLastChar returns 0 when
// empty. The last char is returned as the raw byte 0xC3, unconverted.
TEST(KvString, ReadAccessorsGiveZeroOutsideTheString) {
  const CKvStringW empty;
  EXPECT_EQ(empty.GetAt(-1), 0);
  EXPECT_EQ(empty.GetAt(0), 0);
  EXPECT_EQ(empty.GetLastChar(), 0);
  const CKvStringA s("ab\xC3");
  EXPECT_EQ(s[0], 'a');
  EXPECT_EQ(s[size_t{1}], 'b');
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(s[-1], 0);
  EXPECT_EQ(s.GetLastChar(), char(0xC3));
  EXPECT_TRUE(empty.IsEmpty());
}

// Truncate to the current length or to a negative length changes nothing. Emptying a private body
// of capacity 63, from a reserve of 40, keeps that body rather than switching to the shared empty
// one.
TEST(KvString, TruncateAndEmpty) {
  CKvStringW s(L"Hello");
  s.Truncate(5);
  s.Truncate(-1);
  EXPECT_STREQ(s.GetString(), L"Hello");
  s.Truncate(2);
  EXPECT_STREQ(s.GetString(), L"He");
  s.Truncate(0);
  EXPECT_TRUE(s.IsEmpty());
  CKvStringW t(40);
  t = L"abc";
  t.Empty();
  EXPECT_EQ(t.GetAllocLength(), 63);
  EXPECT_NE(t.GetString(), CKvStringW().GetString());
}

// Assigning L'\0' gives an empty string, and narrow text assigned to a wide string is read as
// UTF-8. An Append count of 2 takes a prefix, -1 reads to the terminator, and a null pointer adds
// nothing.
TEST(KvString, AssignmentAndAppendForms) {
  CKvStringW w;
  w = L'x';
  EXPECT_STREQ(w.GetString(), L"x");
  w = L'\0';
  EXPECT_STREQ(w.GetString(), L"");
  w = "caf\xC3\xA9";
  EXPECT_STREQ(w.GetString(), L"caf\u00E9");
  w += 'Z';
  w.Append(L"0123", 2);
  w.Append(L"ab", -1);
  w.Append(static_cast<const wchar_t*>(nullptr), 3);
  EXPECT_STREQ(w.GetString(), L"caf\u00E9Z01ab");
  CKvStringA a(L"\u00E9");
  EXPECT_STREQ(a.GetString(), "\xC3\xA9");
  a = L'\u20AC';
  EXPECT_STREQ(a.GetString(), "\xE2\x82\xAC");
}

// The narrow form is UTF-8 whatever the process locale says.
TEST(KvString, WidthConversionIsUtf8InAnyLocale) {
  // The "C" locale would not decode UTF-8, so passing here shows the conversion ignores the
  // locale.
  std::setlocale(LC_ALL, "C");
  struct Case {
    const char* narrow;
    const wchar_t* wide;
  };
  for (Case c : {Case{"\xC3\xA9", L"\u00E9"}, Case{"caf\xC3\xA9", L"caf\u00E9"},
                 Case{"\xF0\x9F\x98\x80", L"\U0001F600"}, Case{"plain", L"plain"}}) {
    EXPECT_STREQ(CKvStringW(c.narrow).GetString(), c.wide);
    EXPECT_STREQ(CKvStringA(c.wide).GetString(), c.narrow);
  }
  // Bytes that do not decode become '?', one each; so do characters that
  // are not Unicode scalar values.
  for (Case c : {Case{"\xE9", L"?"}, Case{"a\xC3", L"a?"}, Case{"\xE2\x82x", L"??x"},
                 Case{"\xC0\x80", L"??"}, Case{"\xED\xA0\x80", L"???"}}) {
    // "\xE2\x82x" is a cut-off three-byte sequence: each of its two bytes becomes '?' and the x
    // survives. The overlong C0 80 gives two marks and the surrogate sequence ED A0 80 gives
    // three.
    EXPECT_STREQ(CKvStringW(c.narrow).GetString(), c.wide) << c.narrow;
  }
  // A lone surrogate, a value above 0x10FFFF and a negative value each become one '?'.
  const wchar_t bad[] = {L'a', wchar_t(0xD800), wchar_t(0x110000), wchar_t(-5), 0};
  EXPECT_STREQ(CKvStringA(bad).GetString(), "a???");
}

// Counting mode gives 1 + 2 + 4 = 7 bytes for x, é and the four-byte character. The limit excludes
// the terminator: with 7 the output is still terminated over the 'z' fill.
TEST(KvString, ConversionRoutinesCountThenConvert) {
  const wchar_t* wide = L"x\u00E9\U0001F600";
  const uint32_t bytes = KV_WcsToMbs(wide, -1, nullptr, KV_COUNT_ONLY);
  EXPECT_EQ(bytes, 7u);
  char out[8];
  std::memset(out, 'z', sizeof out);
  KV_WcsToMbs(wide, -1, out, bytes);
  EXPECT_STREQ(out, "x\xC3\xA9\xF0\x9F\x98\x80");
  // A character that no longer fits becomes '?' when one byte is left.
  KV_WcsToMbs(wide, -1, out, 2);
  EXPECT_STREQ(out, "x?");
  // A source length of 1 converts only the x.
  KV_WcsToMbs(wide, 1, out, 7);
  EXPECT_STREQ(out, "x");

  // The count is 3 wide characters: a, é, and one '?' for the stray 0xFF. A source length of 2
  // cuts é mid-sequence, so it becomes '?'.
  EXPECT_EQ(KV_MbsToWcs("a\xC3\xA9\xFF", -1, nullptr, KV_COUNT_ONLY), 3u);
  wchar_t wout[4];
  KV_MbsToWcs("a\xC3\xA9\xFF", -1, wout, 3);
  EXPECT_STREQ(wout, L"a\u00E9?");
  KV_MbsToWcs("a\xC3\xA9", 2, wout, 3);
  EXPECT_STREQ(wout, L"a?");
}

}  // namespace
