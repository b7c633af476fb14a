// Searching, extracting, editing, comparing, copying out and formatting.

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <map>

#include "base/kv_string.h"

namespace {

std::string CapturedFailures(void (*action)()) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

// Find and ReverseFind take a start index. In "abcab", Find(L'b', 2) skips index 1 and finds 4. A
// start equal to the length (5) or a negative start gives -1. For ReverseFind, -1 means "from the
// end", so ReverseFind(L'a', -1) is 3 and a start of 2 finds 0. An empty or null pattern, or an
// empty FindOneOf set, gives -1 rather than a match.
TEST(StringOps, Searches) {
  const CKvStringW s(L"abcab");
  struct Case {
    int found, expected;
  };
  // Every search runs while the list is built; each Case pairs the index found with the one
  // expected.
  for (Case c : {Case{s.Find(L'b', 0), 1},
                 Case{s.Find(L'b', 2), 4},
                 Case{s.Find(L'b', 5), -1},
                 Case{s.Find(L'b', -1), -1},
                 Case{s.ReverseFind(L'a', -1), 3},
                 Case{s.ReverseFind(L'a', 2), 0},
                 Case{s.ReverseFind(L'a', 5), -1},
                 Case{s.Find(L"ab", 1), 3},
                 Case{s.Find(L"", 0), -1},
                 Case{s.Find(static_cast<const wchar_t*>(nullptr), 0), -1},
                 Case{s.Find(L"abx", 0), -1},
                 Case{s.Find(L"b", 4), 4},
                 Case{s.FindOneOf(L"xc", 0), 2},
                 Case{s.FindOneOf(L"", 0), -1},
                 Case{s.FindOneOf(L"a", 9), -1},
                 Case{CKvStringW(L"xxab").FindNoCase(L"AB", 0), 2},
                 Case{CKvStringW(L"xAB").FindNoCase(L'b', 0), 2},
                 Case{CKvStringW(L"AxA").ReverseFindNoCase(L'a', -1), 2},
                 Case{CKvStringA("File.ND2").FindNoCase(".nd2", 0), 4},
                 Case{CKvStringA("abcab").ReverseFind('c', -1), 2}}) {
    EXPECT_EQ(c.found, c.expected);
  }
  // Case-insensitive search of non-ASCII letters does not need the process
  // locale.
  std::setlocale(LC_ALL, "C");
  // É matches é and T matches t, so the pattern "ét" is found at index 1 even under the "C"
  // locale.
  EXPECT_EQ(CKvStringW(L"x\u00C9T\u00C9").FindNoCase(L"\u00E9t", 0), 1);
}

// A count of -1, or a count past the end, takes the rest of the string. Mid(1, INT32_MAX) must
// clamp without overflowing start plus count. Left(-1) gives the whole string but Right(-1) gives
// an empty one. A Mid start equal to the length gives an empty string.
TEST(StringOps, Extracting) {
  const CKvStringW s(L"Hello");
  struct Case {
    CKvStringW got;
    const wchar_t* expected;
  };
  for (const Case& c :
       {Case{s.Mid(1, 3), L"ell"}, Case{s.Mid(1, -1), L"ello"}, Case{s.Mid(1, 99), L"ello"},
        Case{s.Mid(1, INT32_MAX), L"ello"}, Case{s.Mid(5, 1), L""}, Case{s.Mid(1, 0), L""},
        Case{s.Left(2), L"He"}, Case{s.Left(-1), L"Hello"}, Case{s.Left(9), L"Hello"},
        Case{s.Right(3), L"llo"}, Case{s.Right(-1), L""}, Case{s.Right(0), L""},
        Case{s.Right(9), L"Hello"}}) {
    EXPECT_STREQ(c.got.GetString(), c.expected);
  }
  EXPECT_EQ(s.Left(9).GetString(), s.GetString());  // shares the body
}

// A negative start is refused, not treated as "from the end". Each refused Mid or Delete prints
// one "\nFailure!". Mid then returns an empty string and Delete leaves the text as it was, even
// with INT32_MIN and a count of -1.
TEST(StringOps, NegativeStartOrPositionIsRefused) {
  EXPECT_EQ(CapturedFailures([] {
              const CKvStringW s(L"Hello");
              EXPECT_STREQ(s.Mid(-1, 2).GetString(), L"");
              EXPECT_STREQ(s.Mid(INT32_MIN, -1).GetString(), L"");
            }),
            "\nFailure!\nFailure!");
  EXPECT_EQ(CapturedFailures([] {
              CKvStringA s("Hello");
              s.Delete(-1, 2);
              s.Delete(INT32_MIN, -1);
              EXPECT_STREQ(s.GetString(), "Hello");
            }),
            "\nFailure!\nFailure!");
}

// A count of -1 or past the end deletes to the end, and Delete(4, INT32_MAX) must not overflow. A
// count of 0 changes nothing.
TEST(StringOps, Deleting) {
  struct Case {
    int pos, count;
    const char* expected;
  };
  for (Case c : {Case{1, 2, "Hlo"}, Case{3, 9, "Hel"}, Case{3, -1, "Hel"}, Case{5, 1, ""},
                 Case{0, 4, "o"}, Case{4, INT32_MAX, "Hell"}, Case{2, 0, "Hello"}}) {
    CKvStringA s("Hello");
    s.Delete(c.pos, c.count);
    EXPECT_STREQ(s.GetString(), c.expected) << c.pos << "," << c.count;
  }
}

// Insert(text, pos, count) inserts the first count characters of text, or all of them for -1. A
// position equal to the length appends.
TEST(StringOps, InsertingAndReplacingRanges) {
  CKvStringW s(L"Hello");
  s.Insert(L"XY", 5, -1);
  EXPECT_STREQ(s.GetString(), L"HelloXY");
  s = L"Hello";
  s.Insert(L"XY", 0, 1);
  EXPECT_STREQ(s.GetString(), L"XHello");
  // The source points into the block being edited: "Hello" from index 1 of "XHello", count 2. The
  // result "XHeHello" shows the two characters are read correctly while the string grows around
  // them.
  s.Insert(s.GetString() + 1, 1, 2);  // text from the string's own block
  EXPECT_STREQ(s.GetString(), L"XHeHello");

  s = L"Hello";
  // Replace(pos, count, text) swaps the count characters at pos for all of text, and an empty text
  // just deletes them.
  s.Replace(1, 2, L"EL");
  EXPECT_STREQ(s.GetString(), L"HELlo");
  s = L"Hello";
  s.Replace(1, 2, L"");
  EXPECT_STREQ(s.GetString(), L"Hlo");
  s = L"Hello";
  // The source "llo" starts inside the string. Replacing the "H" at index 0 with it gives "llo" +
  // "ello".
  s.Replace(0, 1, s.GetString() + 2);  // overlapping the replaced range
  EXPECT_STREQ(s.GetString(), L"lloello");

  // Five refused edits print five failures and leave "Hello" unchanged: a position past the
  // length, a negative position, a range 4..6 past the end, a zero-length range and an INT32_MAX
  // range. A zero-count Replace is refused, while Delete(2, 0) is accepted.
  EXPECT_EQ(CapturedFailures([] {
              CKvStringW t(L"Hello");
              t.Insert(L"XY", 6, -1);
              t.Insert(L"XY", -1, -1);
              t.Replace(4, 2, L"ab");
              t.Replace(0, 0, L"ab");
              t.Replace(INT32_MAX, INT32_MAX, L"ab");
              EXPECT_STREQ(t.GetString(), L"Hello");
            }),
            "\nFailure!\nFailure!\nFailure!\nFailure!\nFailure!");
}

// Replace(from, to) replaces every occurrence and returns how many it replaced; it ignores case,
// so "B" matches "b". ReplaceMatchCase does not ignore case. An empty pattern replaces nothing,
// and a null replacement deletes the matches. In "aaaa", "aa" matches twice without overlap and
// the inserted "a"s are not searched again, giving "aa".
TEST(StringOps, ReplacingEveryOccurrence) {
  CKvStringW s(L"a.b.c");
  EXPECT_EQ(s.Replace(L".", L"::"), 2);
  EXPECT_STREQ(s.GetString(), L"a::b::c");
  s = L"a.b.c";
  EXPECT_EQ(s.Replace(L"B", L"x"), 1);
  EXPECT_STREQ(s.GetString(), L"a.x.c");
  s = L"a.b.c";
  EXPECT_EQ(s.ReplaceMatchCase(L"B", L"x"), 0);
  EXPECT_EQ(s.Replace(L"", L"x"), 0);
  EXPECT_EQ(s.ReplaceMatchCase(L".", nullptr), 2);
  EXPECT_STREQ(s.GetString(), L"abc");
  s = L"aaaa";
  EXPECT_EQ(s.ReplaceMatchCase(L"aa", L"a"), 2);
  EXPECT_STREQ(s.GetString(), L"aa");
  CKvStringA n("X-x-X");
  EXPECT_EQ(n.Replace("x", "yy"), 3);
  EXPECT_STREQ(n.GetString(), "yy-yy-yy");
}

TEST(StringOps, SmallEdits) {
  CKvStringW s(L"abc");
  // Writing a zero character cuts the string: GetLength drops to 1. SetAt returns 0 on success and
  // -6 for an index equal to the length or a negative one.
  EXPECT_EQ(s.SetAt(1, 0), 0);
  EXPECT_STREQ(s.GetString(), L"a");
  EXPECT_EQ(s.GetLength(), 1);
  s = L"abc";
  EXPECT_EQ(s.SetAt(3, L'x'), -6);
  EXPECT_EQ(s.SetAt(-1, L'x'), -6);

  s = L"  ab ";
  // A null set trims leading white space. A set trims every leading character found in it, and an
  // empty set trims nothing.
  s.TrimLeft(nullptr);
  EXPECT_STREQ(s.GetString(), L"ab ");
  s = L"abba";
  s.TrimLeft(L"ab");
  EXPECT_STREQ(s.GetString(), L"");
  s = L"abba";
  s.TrimLeft(L"");
  EXPECT_STREQ(s.GetString(), L"abba");

  s = L"Hello";
  EXPECT_EQ(s.Remove(L'l'), 2);
  EXPECT_STREQ(s.GetString(), L"Heo");
  EXPECT_EQ(s.Remove(L'z'), 0);

  s = L"C:";
  // A backslash is added only when the text does not already end with one; an empty string gets
  // one.
  s.AddBackslash();
  EXPECT_STREQ(s.GetString(), L"C:\\");
  s.AddBackslash();
  EXPECT_STREQ(s.GetString(), L"C:\\");
  s.Empty();
  s.AddBackslash();
  EXPECT_STREQ(s.GetString(), L"\\");

  std::setlocale(LC_ALL, "C");
  s = L"\u00E9a\u00C9";
  // Wide case mapping changes É and é even under the "C" locale.
  s.MakeUpper();
  EXPECT_STREQ(s.GetString(), L"\u00C9A\u00C9");
  s.MakeLower();
  EXPECT_STREQ(s.GetString(), L"\u00E9a\u00E9");
  CKvStringA n("aB\xC3\xA9");
  n.MakeUpper();
  EXPECT_STREQ(n.GetString(), "AB\xC3\xA9");  // bytes above 7F are left alone
}

TEST(StringOps, Comparing) {
  // The results seen are -1, 0 and 1. A null argument compares as less than "abc", so Compare
  // returns 1.
  EXPECT_EQ(CKvStringW(L"abd").CompareNoCase(L"ABC"), 1);
  EXPECT_EQ(CKvStringW(L"abc").Compare(L"abc"), 0);
  EXPECT_EQ(CKvStringW(L"abc").Compare(nullptr), 1);
  EXPECT_EQ(CKvStringA("ABC").CompareNoCase("abd"), -1);
  EXPECT_EQ(KV_WcsICmp(L"\u00C9", L"\u00E9"), 0);
  // Narrow text orders by unsigned byte, wide by code point.
  EXPECT_LT(CKvStringA("a"), CKvStringA("\xC3\xA9"));
  EXPECT_LT(CKvStringW(L"z"), CKvStringW(L"\u00E9"));
  const CKvStringW a(L"a");
  EXPECT_TRUE(a == L"a");
  EXPECT_TRUE(L"a" == a);
  EXPECT_TRUE(a != L"b");
  EXPECT_TRUE(L"b" > a);
  EXPECT_TRUE(a <= a);
  EXPECT_TRUE(a == "a");
  // The narrow bytes C3 A9 compare equal to U+00E9, so a mixed-width comparison reads the narrow
  // side as UTF-8.
  EXPECT_TRUE(CKvStringA("\xC3\xA9") == L"\u00E9");
  // std::map ordering relies on operator<, so "a" comes first.
  std::map<CKvStringW, int> byName{{L"b", 2}, {L"a", 1}};
  EXPECT_EQ(byName.begin()->second, 1);
}

TEST(StringOps, Concatenating) {
  const CKvStringW a(L"ab");
  EXPECT_STREQ((a + a).GetString(), L"abab");
  EXPECT_STREQ((a + L"c").GetString(), L"abc");
  EXPECT_STREQ((L"c" + a).GetString(), L"cab");
  EXPECT_STREQ((a + L'x').GetString(), L"abx");
  EXPECT_STREQ((L'x' + a).GetString(), L"xab");
  // Appending a zero character or a null pointer adds nothing.
  EXPECT_STREQ((a + L'\0').GetString(), L"ab");
  EXPECT_STREQ((a + static_cast<const wchar_t*>(nullptr)).GetString(), L"ab");
  EXPECT_STREQ((CKvStringA("x") + "y" + 'z').GetString(), "xyz");
}

TEST(StringOps, CopyingOut) {
  wchar_t w[8];
  char n[8];
  const CKvStringW hello(L"Hello");
  // The size counts the terminator: size 3 copies two characters, writes the zero and returns 2.
  // This holds in either width direction.
  EXPECT_EQ(hello.CopyToBuffer(w, 3), 2u);
  EXPECT_STREQ(w, L"He");
  EXPECT_EQ(hello.CopyToBuffer(n, 3), 2u);
  EXPECT_STREQ(n, "He");
  EXPECT_EQ(CKvStringA("Hello").CopyToBuffer(n, 3), 2u);
  EXPECT_EQ(CKvStringA("Hello").CopyToBuffer(w, 3), 2u);
  EXPECT_STREQ(w, L"He");
  // Size 0 writes nothing at all.
  std::memset(n, 'z', sizeof n);
  EXPECT_EQ(hello.CopyToBuffer(n, 0), 0u);
  EXPECT_EQ(hello.CopyToBuffer(w, 0), 0u);
  EXPECT_EQ(n[0], 'z');
  // A null buffer returns 0.
  EXPECT_EQ(hello.CopyToBuffer(static_cast<char*>(nullptr), 5), 0u);
  // Narrow output stops before a UTF-8 sequence that does not fit whole.
  const CKvStringW accented(L"a\u00E9\u20AC");  // 61 C3 A9 E2 82 AC
  struct Case {
    uint32_t size, copied;
    const char* text;
  };
  // Size 3 leaves room for two bytes: "a" fits, but "a" plus the two-byte é needs three, so only 1
  // byte is copied. Size 6 leaves five bytes: "aé" uses three and the three-byte euro would need
  // six, so 3 are copied. Size 7 fits all six bytes.
  for (Case c : {Case{2, 1, "a"}, Case{3, 1, "a"}, Case{4, 3, "a\xC3\xA9"}, Case{5, 3, "a\xC3\xA9"},
                 Case{6, 3, "a\xC3\xA9"}, Case{7, 6, "a\xC3\xA9\xE2\x82\xAC"}}) {
    EXPECT_EQ(accented.CopyToBuffer(n, c.size), c.copied) << c.size;
    EXPECT_STREQ(n, c.text);
    // A narrow copy built from the wide text gives the same cut points.
    EXPECT_EQ(CKvStringA(accented.GetString()).CopyToBuffer(n, c.size), c.copied) << c.size;
    EXPECT_STREQ(n, c.text);
  }
}

TEST(StringOps, Formatting) {
  CKvStringW w;
  // A wide format takes wide arguments for %s, and positional %1$s is accepted.
  w.Format(L"%s=%d", L"x", 3);
  EXPECT_STREQ(w.GetString(), L"x=3");
  // Every %s takes a wide string, whatever its flags and width; %% stays.
  w.Format(L"[%5s|%-4s|%.2s|%%s|%ls|%c]", L"ab", L"c", L"xyz", L"w", L'q');
  EXPECT_STREQ(w.GetString(), L"[   ab|c   |xy|%s|w|q]");
  w.Format(L"%1$s-%2$s", L"a", L"b");
  EXPECT_STREQ(w.GetString(), L"a-b");
  w = L"n";
  w.AppendInt(-5);
  EXPECT_STREQ(w.GetString(), L"n-5");
  w.Empty();
  // The first argument is the digit count, so 2.5 with 3 gives "2.500". With -1, 1.0 gives
  // "1.000000", six digits.
  w.AppendDouble(3, 2.5);
  EXPECT_STREQ(w.GetString(), L"2.500");
  // Output far beyond any first guess.
  CKvStringW big(L"x");
  // Format replaces the old "x". %3000s pads "y" to 3000 characters and "|7" adds two more, so the
  // length is 3002 and "y|7" starts at index 2999.
  big.Format(L"%3000s|%d", L"y", 7);
  EXPECT_EQ(big.GetLength(), 3002);
  EXPECT_STREQ(big.GetString() + 2999, L"y|7");
  CKvStringA n;
  // %ls writes é as the UTF-8 bytes C3 A9, and the C library prints 0.25 with %.1f as "0.2".
  n.Format("%s=%ls=%.1f", "k", L"\u00E9", 0.25);
  EXPECT_STREQ(n.GetString(), "k=\xC3\xA9=0.2");
  n.Format("%900d", 1);
  EXPECT_EQ(n.GetLength(), 900);
  n = "v";
  // INT32_MIN appends "-2147483648", then 1.0 with -1 digits appends "1.000000".
  n.AppendInt(INT32_MIN);
  n.AppendDouble(-1, 1.0);
  EXPECT_STREQ(n.GetString(), "v-21474836481.000000");
}

// A conversion the C library cannot do ends with "\nFailure!" and nothing
// appended, after one pass, not an endless retry.
TEST(StringOps, FormattingErrorsEnd) {
  // Each failing conversion prints one failure. AppendFormat keeps "keep" untouched, but Format
  // leaves the string empty.
  EXPECT_EQ(CapturedFailures([] {
              CKvStringW w(L"keep");
              w.AppendFormat(L"%c", 0xFF);
              EXPECT_STREQ(w.GetString(), L"keep");
              const wchar_t surrogate[] = {0xD800, 0};
              CKvStringA n("keep");
              n.AppendFormat("%ls", surrogate);
              EXPECT_STREQ(n.GetString(), "keep");
              n.Format("%ls", surrogate);
              EXPECT_STREQ(n.GetString(), "");
            }),
            "\nFailure!\nFailure!\nFailure!");
}

}  // namespace
